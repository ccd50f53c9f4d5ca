#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "commands.h"
#include "common/sim_fixture.h"
#include "devpath.h"

namespace {

using devpath::Bytes;

struct Outcome {
  int Status;
  std::string Out;
  std::string Err;
};

class DevpathTest : public SimFirmwareTest {
 protected:
  Outcome Command(const std::vector<std::string> &Arguments, const std::string &Input = "") {
    std::istringstream In(Input);
    std::ostringstream Out, Err;
    int Status = devpath::RunCommand(Arguments, In, Out, Err);
    return {Status, Out.str(), Err.str()};
  }
};

Bytes Hex(const std::string &Text) {
  return devpath::ParseHex(Text).Value;
}

// A bare EFI_LOAD_OPTION: attributes, file-path-list length, description, paths, optional data.
Bytes LoadOption(uint32_t Attributes, const std::u16string &Description, const Bytes &Paths,
                 const Bytes &Optional) {
  Bytes Data = {uint8_t(Attributes),       uint8_t(Attributes >> 8), uint8_t(Attributes >> 16),
                uint8_t(Attributes >> 24), uint8_t(Paths.size()),    uint8_t(Paths.size() >> 8)};
  for (char16_t Unit : Description + u'\0') {
    Data.push_back(uint8_t(Unit));
    Data.push_back(uint8_t(Unit >> 8));
  }
  Data.insert(Data.end(), Paths.begin(), Paths.end());
  Data.insert(Data.end(), Optional.begin(), Optional.end());
  return Data;
}

struct TextCase {
  const char *Text;
  const char *Bytes;
};

// Whole paths: splitting into instances and nodes, parentheses that protect
// "/" and ",", file-path nodes.
constexpr TextCase kWholePaths[] = {
    {"Pci(0x1,0x2)", "0101060002017FFF0400"},
    {"Pci(0x1,0x2)/Pci(0x0,0x0)",
     "010106000201010106000000"
     "7FFF0400"},
    {"Pci(0x1,0x2),Pci(0x3,0x0)",
     "010106000201"
     "7F010400"
     "010106000003"
     "7FFF0400"},
    {"\\EFI\\BOOT",
     "040418005C00450046004900"
     "5C0042004F004F0054000000"
     "7FFF0400"},
    {"MediaPath(4,00/0)",
     "040406000000"
     "7FFF0400"},  // the "/" stays inside its node
    {"Path(0x7F,0x1,)",
     "7F010400"
     "7FFF0400"},
};

TEST_F(DevpathTest, ToBinaryBuildsWholePaths) {
  for (const TextCase &Case : kWholePaths) {
    Outcome Result = Command({"to-binary", Case.Text});
    EXPECT_EQ(Result.Status, 0) << Case.Text << ": " << Result.Err;
    EXPECT_EQ(Result.Out, std::string(Case.Bytes) + "\n") << Case.Text;
  }
}

struct TextErrorCase {
  const char *Text;
  const char *Message;
};

constexpr TextErrorCase kTextErrors[] = {
    {"Pci(0x1,0x2", "character 4: \"(\" is never closed"},
    {"Pci(0x1,0x2))", "character 13: \")\" without a matching \"(\""},
    {"Pci(0x1,0x2)//Pci(0x0,0x0)", "character 14: empty node"},
    {"Pci(0x1,0x2),", "character 14: empty node"},
    {"Pci(0x1,0x2)x", "character 13: text after the closing parenthesis"},
    {"Pci(0x1)(0x2)", "character 9: text after the closing parenthesis"},
    {"Pci(0x1,0x2)/Nope(1)", "character 14: unknown keyword \"Nope\""},
    {"pci(0x1,0x2)", "character 1: unknown keyword \"pci\""},
    {"", "empty path text"},
};

TEST_F(DevpathTest, ToBinaryNamesTheBadCharacter) {
  for (const TextErrorCase &Case : kTextErrors) {
    Outcome Result = Command({"to-binary", Case.Text});
    EXPECT_EQ(Result.Status, 1) << Case.Text;
    EXPECT_NE(Result.Err.find(Case.Message), std::string::npos) << Case.Text << " gave: " << Result.Err;
    EXPECT_EQ(Result.Out, "") << Case.Text;
  }
}

TEST_F(DevpathTest, ToBinaryReadsStandardInputAndWritesRawBytes) {
  std::string File = ::testing::TempDir() + "/devpath-out.bin";
  Outcome Result = Command({"to-binary", "-o", File, "-"}, "Pci(0x1,0x2)\n");
  ASSERT_EQ(Result.Status, 0) << Result.Err;
  Outcome Back = Command({"to-text", "--file", File});
  EXPECT_EQ(Back.Out, "Pci(0x1,0x2)\n");
}

struct BinaryCase {
  const char *Bytes;
  const char *Text;
};

constexpr BinaryCase kBinaryPaths[] = {
    {"0101060002017FFF0400", "Pci(0x1,0x2)"},
    {"010106000201"
     "7F010400"
     "010106000003"
     "7FFF0400",
     "Pci(0x1,0x2),Pci(0x3,0x0)"},
    // No printer row: the generic form, which the "Path" parser reads back.
    {"0320060012AB"
     "7FFF0400",
     "Path(0x3,0x20,12AB)"},
    // Too short for the layout of its printer.
    {"0101050002"
     "7FFF0400",
     "Path(0x1,0x1,02)"},
};

TEST_F(DevpathTest, ToTextWalksNodeByNode) {
  for (const BinaryCase &Case : kBinaryPaths) {
    Outcome Result = Command({"to-text", Case.Bytes});
    EXPECT_EQ(Result.Status, 0) << Case.Bytes << ": " << Result.Err;
    EXPECT_EQ(Result.Out, std::string(Case.Text) + "\n") << Case.Bytes;
  }
}

constexpr TextErrorCase kBinaryErrors[] = {
    {"010100000201"
     "7FFF0400",
     "node 0 at byte offset 0 (0x0): length 0 is below 4"},
    {"010106000201"
     "0101",
     "node 1 at byte offset 6 (0x6): 2 bytes left, a node header needs 4"},
    {"010106000201"
     "01010800",
     "node 1 at byte offset 6 (0x6): length 8 runs past the end (4 bytes left)"},
    {"010106000201", "the path has no end node: 1 nodes in 6 bytes"},
    {"", "the path has no end node: 0 nodes in 0 bytes"},
    {"0101G6", "hexadecimal input: character 5 is not a hexadecimal digit"},
    {"01010", "odd number of hexadecimal digits"},
};

TEST_F(DevpathTest, ToTextRefusesDamagedPaths) {
  for (const TextErrorCase &Case : kBinaryErrors) {
    Outcome Result = Command({"to-text", Case.Text});
    EXPECT_EQ(Result.Status, 1) << Case.Text;
    EXPECT_NE(Result.Err.find(Case.Message), std::string::npos) << Case.Text << " gave: " << Result.Err;
  }
}

TEST_F(DevpathTest, ToTextEndsAtALegacyEndNodeWithAWarning) {
  Outcome Result = Command({"to-text",
                            "010106000201"
                            "FFFF0400"});
  EXPECT_EQ(Result.Status, 0);
  EXPECT_EQ(Result.Out, "Pci(0x1,0x2)\n");
  EXPECT_NE(Result.Err.find("warning: node 1 at byte offset 6 (0x6): legacy end node"), std::string::npos);
}

TEST_F(DevpathTest, ToTextWarnsAboutBytesAfterTheEnd) {
  Outcome Result = Command({"to-text",
                            "7FFF0400"
                            "AABB"});
  EXPECT_EQ(Result.Status, 0);
  EXPECT_NE(Result.Err.find("2 bytes after the end-of-path node at byte offset 4 are ignored"),
            std::string::npos);
}

TEST_F(DevpathTest, ToTextSkipsTheEfivarfsPrefix) {
  Outcome Result = Command({"to-text", "--efivarfs",
                            "07000000"
                            "0101060002017FFF0400"});
  EXPECT_EQ(Result.Status, 0) << Result.Err;
  EXPECT_EQ(Result.Out, "Pci(0x1,0x2)\n");
  EXPECT_EQ(Command({"to-text", "--efivarfs", "0700"}).Status, 1);
}

TEST_F(DevpathTest, CheckReportsWhereTheRoundTripDiffers) {
  Outcome Survives = Command({"to-binary", "--check", "Pci(0x1,0x2)"});
  EXPECT_EQ(Survives.Status, 0);
  EXPECT_NE(Survives.Err.find("round trip: the text survives"), std::string::npos);

  // Decimal in, hexadecimal out.
  Outcome Differs = Command({"to-binary", "--check", "Pci(1,2)"});
  EXPECT_EQ(Differs.Status, 1);
  EXPECT_NE(Differs.Err.find("differs from character 5"), std::string::npos) << Differs.Err;

  Outcome BytesSurvive = Command({"to-text", "--check", "0101060002017FFF0400"});
  EXPECT_EQ(BytesSurvive.Status, 0);
  EXPECT_NE(BytesSurvive.Err.find("round trip: the bytes survive"), std::string::npos);
}

TEST_F(DevpathTest, LoadOptionDecodesEveryPathAndKeepsOptionalDataApart) {
  Bytes Paths =
      Hex("0101060002017FFF0400"
          "0101060000037FFF0400");
  Bytes Optional = {'a', 0, 'b', 0, 0, 0};
  std::string File = ::testing::TempDir() + "/devpath-boot.bin";
  Bytes Option = LoadOption(0x00000109, u"Disk", Paths, Optional);
  for (bool Efivarfs : {false, true}) {
    Bytes Stored = Option;
    if (Efivarfs) {
      Stored.insert(Stored.begin(), {7, 0, 0, 0});
    }
    std::ofstream(File, std::ios::binary)
        .write(reinterpret_cast<const char *>(Stored.data()), std::streamsize(Stored.size()));
    Outcome Result = Command({"load-option", File});
    ASSERT_EQ(Result.Status, 0) << Result.Err;
    std::string Expected =
        "Description: Disk\n"
        "Attributes: 0x00000109 (active, hidden, category app)\n" +
        std::string(
            Efivarfs ? "Variable attributes: 0x00000007 (non-volatile, boot-service access, runtime access)\n"
                     : "") +
        "Path 1: Pci(0x1,0x2)\n"
        "Path 2: Pci(0x3,0x0)\n"
        "Optional data: 6 bytes: 610062000000\n"
        "Optional data as UTF-16: \"ab\"\n";
    EXPECT_EQ(Result.Out, Expected);
  }
}

TEST_F(DevpathTest, LoadOptionAsJson) {
  std::string File = ::testing::TempDir() + "/devpath-json.bin";
  Bytes Option = LoadOption(1, u"Quote \"q\"", Hex("0101060002017FFF0400"), {0x01, 0x02, 0x03});
  std::ofstream(File, std::ios::binary)
      .write(reinterpret_cast<const char *>(Option.data()), std::streamsize(Option.size()));
  Outcome Result = Command({"load-option", "--json", File});
  ASSERT_EQ(Result.Status, 0) << Result.Err;
  EXPECT_EQ(Result.Out,
            "{\n"
            "  \"description\": \"Quote \\\"q\\\"\",\n"
            "  \"attributes\": 1,\n"
            "  \"attributes_text\": \"active, category boot\",\n"
            "  \"variable_attributes\": null,\n"
            "  \"paths\": [\"Pci(0x1,0x2)\"],\n"
            "  \"optional_data\": \"010203\",\n"
            "  \"optional_data_utf16\": null,\n"
            "  \"warnings\": []\n"
            "}\n");
}

struct OptionErrorCase {
  const char *Name;
  Bytes Data;
  const char *Message;
};

TEST_F(DevpathTest, LoadOptionRefusesLengthsThatDisagree) {
  Bytes Path = Hex("0101060002017FFF0400");
  Bytes TooLong = LoadOption(1, u"x", Path, {});
  TooLong[4] = 11;
  Bytes Unended = LoadOption(1, u"x", Hex("010106000201"), {});
  Bytes NoTerminator = {1, 0, 0, 0, 10, 0, 'x', 0};
  const OptionErrorCase Cases[] = {
      {"header", {1, 0, 0}, "shorter than its 6-byte header"},
      {"list past end", TooLong, "file-path-list length 11 at byte offset 4 runs past the end"},
      {"path without end", Unended, "path 1 of the file-path list: the path has no end node"},
      {"description", NoTerminator, "description at byte offset 6 has no terminator"},
      {"empty list", LoadOption(1, u"x", {}, {}), "file-path-list length at byte offset 4 is 0"},
  };
  std::string File = ::testing::TempDir() + "/devpath-bad.bin";
  for (const OptionErrorCase &Case : Cases) {
    std::ofstream(File, std::ios::binary)
        .write(reinterpret_cast<const char *>(Case.Data.data()), std::streamsize(Case.Data.size()));
    Outcome Result = Command({"load-option", "--bare", File});
    EXPECT_EQ(Result.Status, 1) << Case.Name;
    EXPECT_NE(Result.Err.find(Case.Message), std::string::npos) << Case.Name << " gave: " << Result.Err;
  }
  EXPECT_EQ(Command({"load-option", "/nonexistent/boot"}).Status, 1);
}

TEST_F(DevpathTest, UsageErrorsAndHelp) {
  EXPECT_EQ(Command({}).Status, 2);
  EXPECT_EQ(Command({"frobnicate"}).Status, 2);
  EXPECT_EQ(Command({"to-binary"}).Status, 2);
  EXPECT_EQ(Command({"to-binary", "--bogus", "Pci(0,0)"}).Status, 2);
  EXPECT_EQ(Command({"to-text", "-o", "x", "00"}).Status, 2);
  EXPECT_EQ(Command({"load-option"}).Status, 2);
  for (const char *Name : {"to-binary", "to-text", "load-option"}) {
    Outcome Help = Command({Name, "--help"});
    EXPECT_EQ(Help.Status, 0);
    EXPECT_NE(Help.Out.find(std::string("usage: devpath ") + Name), std::string::npos);
  }
  EXPECT_EQ(Command({"--help"}).Status, 0);
}

}  // namespace
