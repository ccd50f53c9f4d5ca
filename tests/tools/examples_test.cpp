// The examples that README.md shows, and the corpus of whole paths in
// examples/paths.txt, run through the devpath commands.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "commands.h"
#include "common/sim_fixture.h"
#include "devpath_core.h"

namespace {

std::string ReadFile(const std::string &Name) {
  std::ifstream File(std::string(FWT_SOURCE_DIR) + "/examples/" + Name, std::ios::binary);
  std::ostringstream Text;
  Text << File.rdbuf();
  return Text.str();
}

std::string Example(const std::string &Name) {
  return std::string(FWT_SOURCE_DIR) + "/examples/" + Name;
}

class ExamplesTest : public SimFirmwareTest {};

struct ExampleCase {
  std::vector<std::string> Arguments;
  std::string Input;     // file whose content is standard input, or empty
  std::string Expected;  // file holding the expected standard output
  int Status = 0;
  std::string Errors;  // file holding the expected standard error, or empty for none
};

TEST_F(ExamplesTest, ReadmeExamplesPrintTheirRecordedOutput) {
  const ExampleCase Cases[] = {
      {{"load-option", Example("boot-debian.efivar")}, "", "boot-debian.txt", 0, ""},
      {{"load-option", Example("boot-sata.efivar")}, "", "boot-sata.txt", 0, ""},
      {{"to-text", "--efivarfs", "--file", Example("conout.efivar")}, "", "conout.txt", 0, ""},
      {{"to-text", "-"}, "network-path.hex", "network-path.txt", 0, ""},
      {{"boot", Example("efivars")}, "", "boot-listing.txt", 1, "boot-listing.err"},
      {{"boot", "list", "-v", Example("efivars")}, "", "boot-listing-verbose.txt", 1, "boot-listing.err"},
      {{"make-load-option", "-d", "debian", "-p", "Pci(0x1F,0x2)/\\EFI\\debian\\grubx64.efi", "--data-text",
        "root=/dev/sda2 quiet", "--efivarfs"},
       "",
       "make-load-option.hex",
       0,
       ""},
      {{"edit-load-option", Example("boot-debian.efivar"), "-d", "debian (old)", "--attributes=-active"},
       "",
       "edit-load-option.hex",
       0,
       ""},
      {{"load-option", "--input-format", "hex", "-"}, "edit-load-option.hex", "edit-load-option.txt", 0, ""},
      {{"to-text", "-"}, "pasted-dp.txt", "pasted-dp.out", 0, ""},
      {{"to-binary", "--lines", Example("lines.txt")}, "", "lines.out", 1, "lines.err"},
  };
  for (const ExampleCase &Case : Cases) {
    std::istringstream In(Case.Input.empty() ? "" : ReadFile(Case.Input));
    std::ostringstream Out, Err;
    EXPECT_EQ(devpath::RunCommand(Case.Arguments, In, Out, Err), Case.Status)
        << Case.Expected << ": " << Err.str();
    EXPECT_EQ(Out.str(), ReadFile(Case.Expected)) << Case.Expected;
    EXPECT_EQ(Err.str(), Case.Errors.empty() ? "" : ReadFile(Case.Errors)) << Case.Expected;
  }
}

// Each line converts to bytes and back to the same text; a line "TEXT =>
// PRINTED" converts to bytes that print as PRINTED, which converts to the
// same bytes. Together the lines use every keyword of the library.
TEST_F(ExamplesTest, CorpusPathsSurviveTheRoundTripAndUseEveryKeyword) {
  std::istringstream Lines(ReadFile("paths.txt"));
  std::string Corpus;
  for (std::string Line; std::getline(Lines, Line);) {
    if (Line.empty() || Line[0] == '#') {
      continue;
    }
    SCOPED_TRACE(Line);
    Corpus += "/" + Line;
    size_t Arrow = Line.find(" => ");
    std::string Input = Line.substr(0, Arrow);
    std::string Printed = Arrow == std::string::npos ? Line : Line.substr(Arrow + 4);
    devpath::Result<devpath::DevicePath> Binary = devpath::TextToPath(std::string_view(Input));
    ASSERT_TRUE(Binary.Ok()) << Binary.Error->Message;
    EXPECT_EQ(Binary.Value.Utf8Text(), Printed);
    devpath::Result<devpath::DevicePath> Back = devpath::RenderPath(Binary.Value.Data);
    ASSERT_TRUE(Back.Ok()) << Back.Error->Message;
    EXPECT_EQ(Back.Value.Utf8Text(), Printed);
    devpath::Result<devpath::DevicePath> Again = devpath::TextToPath(Back.Value.Text);
    ASSERT_TRUE(Again.Ok()) << Again.Error->Message;
    EXPECT_EQ(devpath::ToHex(Again.Value.Data), devpath::ToHex(Binary.Value.Data));
  }
  for (const NodeParserRow *Row = NodeParserTable; Row->Keyword != nullptr; Row++) {
    std::string Keyword = devpath::Utf16ToUtf8(Row->Keyword);
    bool Used = false;
    for (const char *Before : {"/", ",", "> "}) {
      Used = Used || Corpus.find(Before + Keyword + "(") != std::string::npos;
    }
    EXPECT_TRUE(Used) << Keyword << " is used by no line of examples/paths.txt";
  }
}

}  // namespace
