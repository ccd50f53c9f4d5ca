#include <sys/statfs.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>

#include "tool.h"

namespace devpath {

namespace {

constexpr long kEfivarfsMagic = 0xde5e81e4;

bool OnEfivarfs(const std::string &Path) {
  std::filesystem::path Directory = std::filesystem::absolute(Path).parent_path();
  struct statfs Info {};
  return statfs(Directory.c_str(), &Info) == 0 && long(Info.f_type) == kEfivarfsMagic;
}

}  // namespace

std::string ReadAll(std::istream &In) {
  return std::string(std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>());
}

std::optional<Bytes> ReadBytes(Streams &Io, const std::string &Path, std::string &Error) {
  if (Path == "-") {
    return Bytes(std::istreambuf_iterator<char>(Io.In), std::istreambuf_iterator<char>());
  }
  std::error_code Ignored;
  if (std::filesystem::is_directory(Path, Ignored)) {
    Error = Path + " is a directory";
    return std::nullopt;
  }
  std::ifstream File(Path, std::ios::binary);
  if (!File) {
    Error = "cannot open " + Path + ": " + std::strerror(errno);
    return std::nullopt;
  }
  Bytes Data((std::istreambuf_iterator<char>(File)), std::istreambuf_iterator<char>());
  if (File.bad()) {
    Error = "cannot read " + Path;
    return std::nullopt;
  }
  return Data;
}

bool WriteBytes(const std::string &Path, const Bytes &Data, std::string &Error) {
  if (OnEfivarfs(Path)) {
    Error = "will not write " + Path + ": it is on efivarfs; install the file with the system's tools";
    return false;
  }
  std::ofstream File(Path, std::ios::binary | std::ios::trunc);
  File.write(reinterpret_cast<const char *>(Data.data()), std::streamsize(Data.size()));
  File.close();
  if (!File) {
    Error = "cannot write " + Path;
    return false;
  }
  return true;
}

int Malformed(Streams &Io, const std::string &Message) {
  Io.Err << "devpath: " << Message << "\n";
  return kMalformedInput;
}

void PrintWarnings(Streams &Io, const std::vector<std::string> &Warnings) {
  for (const std::string &Warning : Warnings) {
    Io.Err << "devpath: warning: " << Warning << "\n";
  }
}

}  // namespace devpath
