// Runs devpath commands in-process for the tools tests, and builds the byte
// fixtures they feed them.
#pragma once

#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "commands.h"
#include "common/sim_fixture.h"
#include "devpath_core.h"

struct Outcome {
  int Status;
  std::string Out;
  std::string Err;

  // Parses standard output alone. Output that is not JSON makes parse throw, which GoogleTest
  // reports as a failure of the test.
  nlohmann::json Json() const { return nlohmann::json::parse(Out); }
};

class DevpathTest : public SimFirmwareTest {
 protected:
  // Arguments start with the subcommand, without a program name. Input stands in for standard
  // input and is empty unless given.
  Outcome Command(const std::vector<std::string> &Arguments, const std::string &Input = "") {
    std::istringstream In(Input);
    std::ostringstream Out, Err;
    int Status = devpath::RunCommand(Arguments, In, Out, Err);
    return {Status, Out.str(), Err.str()};
  }

  // Where the test's directory Name lies, apart from every other test's and
  // every other run's (ctest runs tests in parallel, and builds side by side).
  static std::string DirectoryPath(const std::string &Name) {
    const ::testing::TestInfo *Test = ::testing::UnitTest::GetInstance()->current_test_info();
    return ::testing::TempDir() + "/devpath-" + std::to_string(getpid()) + "-" + Test->test_suite_name() +
           "." + Test->name() + "-" + Name;
  }

  // A fresh directory for the test's files.
  std::string Directory(const std::string &Name) {
    std::string Path = DirectoryPath(Name);
    std::filesystem::remove_all(Path);
    std::filesystem::create_directories(Path);
    return Path;
  }
};

// Takes just the value from ParseHex, so Text must be well-formed hex.
inline devpath::Bytes Hex(const std::string &Text) {
  return devpath::ParseHex(Text).Value;
}

// Replaces an existing file. The temporary stream closes at the end of the statement, so the data
// is written out before a command reads it.
inline void WriteFile(const std::string &Path, const devpath::Bytes &Data) {
  std::ofstream(Path, std::ios::binary)
      .write(reinterpret_cast<const char *>(Data.data()), std::streamsize(Data.size()));
}

inline devpath::Bytes ReadFile(const std::string &Path) {
  std::ifstream File(Path, std::ios::binary);
  // Stream-buffer iterators keep whitespace bytes, which formatted reading would skip.
  return devpath::Bytes(std::istreambuf_iterator<char>(File), std::istreambuf_iterator<char>());
}

inline bool Contains(const std::string &Text, const std::string &Part) {
  return Text.find(Part) != std::string::npos;
}

// A bare EFI_LOAD_OPTION: attributes, file-path-list length, description, paths, optional data.
inline devpath::Bytes LoadOption(uint32_t Attributes, const std::u16string &Description,
                                 const devpath::Bytes &Paths, const devpath::Bytes &Optional) {
  // Numbers go in low byte first, and the list length keeps 16 bits: attributes 1 with a 10-byte
  // list gives 01 00 00 00 0A 00.
  devpath::Bytes Data = {uint8_t(Attributes),       uint8_t(Attributes >> 8), uint8_t(Attributes >> 16),
                         uint8_t(Attributes >> 24), uint8_t(Paths.size()),    uint8_t(Paths.size() >> 8)};
  // Appending u'\0' makes the loop write the terminator as well, so an empty description still
  // takes two bytes.
  for (char16_t Unit : Description + u'\0') {
    Data.push_back(uint8_t(Unit));
    Data.push_back(uint8_t(Unit >> 8));
  }
  Data.insert(Data.end(), Paths.begin(), Paths.end());
  Data.insert(Data.end(), Optional.begin(), Optional.end());
  return Data;
}
