/*
 * Checks the devpath command line without starting a process: a test passes an argument list, and
 * sometimes standard input, to Command and judges the exit status and the two output streams it
 * gets back. Plain conversions and their errors sit in tables that a loop walks, while JSON
 * output, help and round trips have tests of their own. Files are written below Directory, which
 * empties a folder named after the running test, so the tests share no state and can run in any
 * order. Status 0 means success, 1 input that cannot be read or converted, and 2 a wrong command
 * line.
 */
#include <sstream>
#include <string>
#include <vector>

#include "devpath_runner.h"

namespace {

using devpath::Bytes;

// Bytes is the expected output in upper-case hex, end node included. For Pci(0x1,0x2) that is type
// 01, sub-type 01, length 0600 (little-endian 6), function 02, device 01, then 7FFF0400. Inside
// the struct the member name hides the type devpath::Bytes.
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
    // Lower-case GUIDs and decimal numbers, as people type them.
    {"HD(1,GPT,5c1c8a41-1b2e-4d4a-9c0e-4a2f7e1b3d55,2048,1048576)",
     "04012A00010000000008000000000000000010000000000"
     "0418A1C5C2E1B4A4D9C0E4A2F7E1B3D550202"
     "7FFF0400"},
    {"PciRoot(0)/Pci(28,0)/Sata(0,65535,0)",
     "02010C00D041030A00000000"
     "01010600001C"
     "03120A000000FFFF0000"
     "7FFF0400"},
};

// The output has to match to the last character: the hex digits and one newline, with no
// separators.
TEST_F(DevpathTest, ToBinaryBuildsWholePaths) {
  for (const TextCase &Case : kWholePaths) {
    Outcome Result = Command({"to-binary", Case.Text});
    EXPECT_EQ(Result.Status, 0) << Case.Text << ": " << Result.Err;
    EXPECT_EQ(Result.Out, std::string(Case.Bytes) + "\n") << Case.Text;
  }
}

// Message is a part of the expected error text, not the whole of it. The table of damaged byte
// inputs uses this struct too, and there Text holds hex digits.
struct TextErrorCase {
  const char *Text;
  const char *Message;
};

// Characters count from 1. An unclosed parenthesis is reported where it opens, so "Pci(0x1,0x2"
// gives 4. After a trailing comma the empty node is at 14, one past the 13 characters of the text,
// because that is where the node would have started.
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
    // A failed conversion must leave standard output empty, so that a script never takes half a
    // path for a result.
    EXPECT_EQ(Result.Out, "") << Case.Text;
  }
}

TEST_F(DevpathTest, ToBinaryReadsStandardInputAndWritesRawBytes) {
  std::string File = Directory("files") + "/out.bin";
  // "-" takes the path text from standard input, and the newline that ends it is not part of the
  // path. With -o the file receives raw bytes instead of hex digits, which the to-text call below
  // confirms by reading them back.
  Outcome Result = Command({"to-binary", "-o", File, "-"}, "Pci(0x1,0x2)\n");
  ASSERT_EQ(Result.Status, 0) << Result.Err;
  Outcome Back = Command({"to-text", "--file", File});
  EXPECT_EQ(Back.Out, "Pci(0x1,0x2)\n");
}

// The reverse of TextCase: Bytes is the argument and Text the expected output without its newline.
struct BinaryCase {
  const char *Bytes;
  const char *Text;
};

// In the last row the length 5 leaves one data byte after the 4-byte header, while Pci needs two.
// The node is still printed, in the generic form with type, sub-type and the raw data, so nothing
// is lost.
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

// Offsets into the path count bytes from 0, but positions in the hex input count characters from
// 1, so the "G" in "0101G6" is character 5. In the third row the node at offset 6 claims 8 bytes
// where 4 are left. An empty argument counts as a path of 0 bytes, not as a missing argument.
constexpr TextErrorCase kBinaryErrors[] = {
    {"010100000201"
     "7FFF0400",
     "node 1 at byte offset 0 (0x0): length 0 is below 4"},
    {"010106000201"
     "0101",
     "node 2 at byte offset 6 (0x6): 2 bytes left, a node header needs 4"},
    {"010106000201"
     "01010800",
     "node 2 at byte offset 6 (0x6): length 8 runs past the end (4 bytes left)"},
    {"010106000201", "the path has no end node: 1 nodes in 6 bytes"},
    {"", "the path has no end node: 0 nodes in 0 bytes"},
    {"0101G6", "byte input: character 5: \"G\" is not a hexadecimal digit"},
    {"01010", "character 5: odd number of hexadecimal digits"},
};

TEST_F(DevpathTest, ToTextRefusesDamagedPaths) {
  for (const TextErrorCase &Case : kBinaryErrors) {
    Outcome Result = Command({"to-text", Case.Text});
    EXPECT_EQ(Result.Status, 1) << Case.Text;
    EXPECT_NE(Result.Err.find(Case.Message), std::string::npos) << Case.Text << " gave: " << Result.Err;
  }
}

// The legacy end node has type 0xFF in place of 0x7F. It closes the path like the usual one, so
// the text is complete and the exit status stays 0, with just a warning on standard error.
TEST_F(DevpathTest, ToTextEndsAtALegacyEndNodeWithAWarning) {
  Outcome Result = Command({"to-text",
                            "010106000201"
                            "FFFF0400"});
  EXPECT_EQ(Result.Status, 0);
  EXPECT_EQ(Result.Out, "Pci(0x1,0x2)\n");
  EXPECT_NE(Result.Err.find("warning: node 2 at byte offset 6 (0x6): legacy end node"), std::string::npos);
}

TEST_F(DevpathTest, ToTextWarnsAboutBytesAfterTheEnd) {
  Outcome Result = Command({"to-text",
                            "7FFF0400"
                            "AABB"});
  EXPECT_EQ(Result.Status, 0);
  // The end node takes bytes 0 to 3, so offset 4 is where the ignored bytes begin, not where the
  // end node lies.
  EXPECT_NE(Result.Err.find("2 bytes after the end-of-path node at byte offset 4 are ignored"),
            std::string::npos);
}

TEST_F(DevpathTest, ToTextSkipsTheEfivarfsPrefix) {
  Outcome Result = Command({"to-text", "--efivarfs",
                            "07000000"
                            "0101060002017FFF0400"});
  EXPECT_EQ(Result.Status, 0) << Result.Err;
  EXPECT_EQ(Result.Out, "Pci(0x1,0x2)\n");
  // Two bytes cannot hold the 4-byte prefix, which makes this malformed input (1) rather than
  // wrong usage (2).
  EXPECT_EQ(Command({"to-text", "--efivarfs", "0700"}).Status, 1);
}

TEST_F(DevpathTest, CheckReportsWhereTheRoundTripDiffers) {
  Outcome Survives = Command({"to-binary", "--check", "Pci(0x1,0x2)"});
  EXPECT_EQ(Survives.Status, 0);
  // The report goes to standard error, so --check leaves the converted output on its own. The
  // comparison is exact because this text is already in the printed form and must not draw the
  // note that the loop below expects.
  EXPECT_EQ(Survives.Err, "round trip: the bytes survive\n");

  // Decimal in, hexadecimal out: the same bytes, the other text only noted.
  for (const char *Text : {"Pci(1,2)", "Pci(0x1c,0x0)", "Pci(28,0)"}) {
    Outcome Differs = Command({"to-binary", "--check", Text});
    EXPECT_EQ(Differs.Status, 0) << Text << ": " << Differs.Err;
    EXPECT_TRUE(Contains(Differs.Err, "round trip: note: the bytes print as Pci(")) << Differs.Err;
    EXPECT_TRUE(Contains(Differs.Err, "round trip: the bytes survive")) << Differs.Err;
  }
  // An end-of-instance node given as a generic node prints as a lone ",".
  Outcome Fails = Command({"to-binary", "--check", "Path(0x7F,0x1,)"});
  // A lone "," has an empty node on both sides, which to-binary refuses, so the printed text
  // cannot be turned back into bytes. The same argument converts without trouble when --check is
  // absent.
  EXPECT_EQ(Fails.Status, 1);
  EXPECT_TRUE(Contains(Fails.Err, "round trip: the bytes print as a text that does not convert back"))
      << Fails.Err;

  Outcome BytesSurvive = Command({"to-text", "--check", "0101060002017FFF0400"});
  EXPECT_EQ(BytesSurvive.Status, 0);
  EXPECT_NE(BytesSurvive.Err.find("round trip: the bytes survive"), std::string::npos);
}

TEST_F(DevpathTest, LoadOptionDecodesEveryPathAndKeepsOptionalDataApart) {
  Bytes Paths =
      Hex("0101060002017FFF0400"
          "0101060000037FFF0400");
  // UTF-16 "ab" with its terminator. The size in the output counts all 6 bytes, while the text
  // shown leaves the terminator out.
  Bytes Optional = {'a', 0, 'b', 0, 0, 0};
  std::string File = Directory("files") + "/boot.bin";
  // 0x109 is active (0x1), hidden (0x8) and category app (0x100).
  Bytes Option = LoadOption(0x00000109, u"Disk", Paths, Optional);
  // Runs the same option as a bare file and with the efivarfs prefix. No flag tells the command
  // which one it gets, so it has to find out from the contents, and the output may differ in just
  // the "Variable attributes" line.
  for (bool Efivarfs : {false, true}) {
    Bytes Stored = Option;
    if (Efivarfs) {
      Stored.insert(Stored.begin(), {7, 0, 0, 0});
    }
    WriteFile(File, Stored);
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
        "Optional data: 6 bytes, UTF-16 text: ab\n";
    EXPECT_EQ(Result.Out, Expected);
  }
}

TEST_F(DevpathTest, LoadOptionAsJson) {
  std::string File = Directory("files") + "/json.bin";
  // The quotes in the description check that the JSON output escapes them. The file has no prefix,
  // so variable_attributes is null below and offsets count from the option header.
  WriteFile(File, LoadOption(1, u"Quote \"q\"", Hex("0101060002017FFF0400"), {0x01, 0x02, 0x03}));
  Outcome Result = Command({"load-option", "--json", File});
  ASSERT_EQ(Result.Status, 0) << Result.Err;
  nlohmann::json Option = Result.Json();
  EXPECT_EQ(Option["description"], "Quote \"q\"");
  EXPECT_EQ(Option["attributes"], 1);
  EXPECT_EQ(Option["attribute_names"], nlohmann::json({"active", "category boot"}));
  EXPECT_EQ(Option["active"], true);
  EXPECT_TRUE(Option["variable_attributes"].is_null());
  ASSERT_EQ(Option["paths"].size(), 1u);
  const nlohmann::json &Path = Option["paths"][0];
  EXPECT_EQ(Path["text"], "Pci(0x1,0x2)");
  EXPECT_EQ(Path["hex"], "0101060002017FFF0400");
  EXPECT_EQ(Path["offset"], 26);  // 6-byte header, 10 code units of description
  EXPECT_EQ(Path["length"], 10);
  // The end node is listed as a node as well, with an "end" field that says what it closes. It
  // lies at 26 + 6 = 32.
  ASSERT_EQ(Path["nodes"].size(), 2u);
  EXPECT_EQ(Path["nodes"][0]["type"], 1);
  EXPECT_EQ(Path["nodes"][0]["sub_type"], 1);
  EXPECT_EQ(Path["nodes"][0]["length"], 6);
  EXPECT_EQ(Path["nodes"][0]["offset"], 26);
  EXPECT_EQ(Path["nodes"][0]["text"], "Pci(0x1,0x2)");
  EXPECT_EQ(Path["nodes"][1]["end"], "path");
  EXPECT_EQ(Path["nodes"][1]["offset"], 32);
  EXPECT_EQ(Option["optional_data"]["hex"], "010203");
  EXPECT_EQ(Option["optional_data"]["encoding"], "hex");
  EXPECT_TRUE(Option["optional_data"]["text"].is_null());
  EXPECT_EQ(Option["warnings"], nlohmann::json::array());
}

struct OptionErrorCase {
  const char *Name;
  Bytes Data;
  const char *Message;
};

TEST_F(DevpathTest, LoadOptionRefusesLengthsThatDisagree) {
  Bytes Path = Hex("0101060002017FFF0400");
  Bytes TooLong = LoadOption(1, u"x", Path, {});
  // Byte 4 is the low byte of the list length. Raising it from 10 to 11 claims one byte more than
  // the file has, since no optional data follows the path.
  TooLong[4] = 11;
  // Here the list length agrees with the 6 bytes present, so the missing end node is the one thing
  // left to complain about.
  Bytes Unended = LoadOption(1, u"x", Hex("010106000201"), {});
  // The file ends after the unit "x", before a zero unit closes the description. The description
  // starts at 6 because the option has no prefix.
  Bytes NoTerminator = {1, 0, 0, 0, 10, 0, 'x', 0};
  const OptionErrorCase Cases[] = {
      {"header", {1, 0, 0}, "shorter than its 6-byte header"},
      {"list past end", TooLong, "file-path-list length 11 at byte offset 4 runs past the end"},
      {"path without end", Unended, "path 1 of the file-path list: the path has no end node"},
      {"description", NoTerminator, "description at byte offset 6 has no terminator"},
      {"empty list", LoadOption(1, u"x", {}, {}), "file-path-list length at byte offset 4 is 0"},
  };
  std::string File = Directory("files") + "/bad.bin";
  for (const OptionErrorCase &Case : Cases) {
    WriteFile(File, Case.Data);
    // With --bare the file is read as an option without a prefix. This fixes the offsets in the
    // messages, which would otherwise depend on how the command judges such damaged contents.
    Outcome Result = Command({"load-option", "--bare", File});
    EXPECT_EQ(Result.Status, 1) << Case.Name;
    EXPECT_NE(Result.Err.find(Case.Message), std::string::npos) << Case.Name << " gave: " << Result.Err;
  }
  EXPECT_EQ(Command({"load-option", "/nonexistent/boot"}).Status, 1);
}

struct UsageCase {
  std::vector<std::string> Arguments;
  int Status;
};

TEST_F(DevpathTest, UsageErrorsAndHelp) {
  // Besides missing and unknown arguments, the rows cover options that do not go together, such as
  // --lines with -o, -o without raw output to write, --efivarfs with --bare, and two sources of
  // optional data.
  const UsageCase Cases[] = {
      {{}, 2},
      {{"frobnicate"}, 2},
      {{"to-binary"}, 2},
      {{"to-binary", "--bogus", "Pci(0,0)"}, 2},
      {{"to-binary", "--lines", "-o", "x"}, 2},
      {{"to-text", "-o", "x", "00"}, 2},
      {{"to-text"}, 2},
      {{"to-text", "--file", "x", "00"}, 2},
      {{"to-text", "--input-format", "octal", "00"}, 2},
      {{"load-option"}, 2},
      {{"load-option", "--efivarfs", "--bare", "x"}, 2},
      {{"make-load-option", "-d", "x"}, 2},
      {{"make-load-option", "-p", "Pci(0,0)"}, 2},
      {{"make-load-option", "-d", "x", "-p", "Pci(0,0)", "--data-text", "a", "--data-hex", "00"}, 2},
      {{"edit-load-option"}, 2},
      {{"boot", "a", "b"}, 2},
  };
  for (const UsageCase &Case : Cases) {
    Outcome Result = Command(Case.Arguments);
    EXPECT_EQ(Result.Status, Case.Status) << ::testing::PrintToString(Case.Arguments) << ": " << Result.Err;
    EXPECT_EQ(Result.Out, "") << ::testing::PrintToString(Case.Arguments);
  }
  // "Boot" shows that command names are case-sensitive. The whole message is compared, so adding
  // or renaming a command means changing this text as well.
  for (const char *Word : {"frobnicate", "Boot"}) {
    Outcome Unknown = Command({Word, "x"});
    EXPECT_EQ(Unknown.Err,
              std::string("devpath: unknown command \"") + Word +
                  "\"\nthe commands are to-binary, to-text, load-option, boot, make-load-option, "
                  "edit-load-option, keywords\nrun 'devpath --help' for what each does\n");
  }
  // Help is filled to 80 columns, so a phrase may break across lines.
  for (const char *Name : {"to-binary", "to-text", "load-option", "boot", "make-load-option",
                           "edit-load-option", "keywords", "boot create", "boot undo"}) {
    // Splits a name such as "boot create" into two arguments, since a subcommand is a word of its
    // own on the command line.
    std::vector<std::string> Arguments;
    std::istringstream Words(Name);
    for (std::string Word; Words >> Word;) {
      Arguments.push_back(Word);
    }
    Arguments.push_back("--help");
    Outcome Help = Command(Arguments);
    EXPECT_EQ(Help.Status, 0);
    // Turns each run of spaces and newlines into one space and drops those at the start, so that
    // the phrases below match wherever the help text was wrapped.
    std::string Flat;
    for (char Each : Help.Out) {
      if (Each != '\n' && Each != ' ') {
        Flat += Each;
      } else if (!Flat.empty() && Flat.back() != ' ') {
        Flat += ' ';
      }
    }
    EXPECT_TRUE(Contains(Flat, std::string("Usage: devpath ") + Name)) << Help.Out;
    EXPECT_TRUE(Contains(Flat, "Exit status: 0 success; 1 malformed input")) << Name;
    EXPECT_TRUE(Contains(Flat, "2 usage error")) << Name;
    EXPECT_TRUE(Contains(Flat, "described in /usr/share/doc/fwtools/devpath-json.md")) << Name;
    std::istringstream Lines(Help.Out);
    for (std::string Line; std::getline(Lines, Line);) {
      // Checked on the unflattened output, since the line width is lost in Flat. The size is in
      // bytes, so a character outside ASCII would count more than once.
      EXPECT_LE(Line.size(), 80u) << Name << ": " << Line;
      EXPECT_FALSE(Contains(Line, "Excludes:") || Contains(Line, "REQUIRED")) << Line;
    }
  }
  for (const std::vector<std::string> &Arguments :
       std::vector<std::vector<std::string>>{{"--help"}, {"help"}}) {
    Outcome Help = Command(Arguments);
    EXPECT_EQ(Help.Status, 0);
    EXPECT_TRUE(Contains(Help.Out, "edit-load-option")) << Help.Out;
  }
  Outcome Version = Command({"--version"});
  EXPECT_EQ(Version.Status, 0);
  // Finding the text at position 0 means that the output starts with it. The version number after
  // it is left open.
  EXPECT_EQ(Version.Out.rfind("devpath ", 0), 0u) << Version.Out;
}

// "--opt=value" and "--" work the way other programs have them.
TEST_F(DevpathTest, OptionConventions) {
  std::string File = Directory("files") + "/conventions.bin";
  ASSERT_EQ(Command({"to-binary", "--output=" + File, "Pci(0x1,0x2)"}).Status, 0);
  EXPECT_EQ(ReadFile(File), Hex("0101060002017FFF0400"));
  // After "--" the remaining words are operands, even ones that start with a dash.
  Outcome AfterDashes = Command({"to-text", "--input-format=hex", "--", "0101060002017FFF0400"});
  EXPECT_EQ(AfterDashes.Status, 0) << AfterDashes.Err;
  EXPECT_EQ(AfterDashes.Out, "Pci(0x1,0x2)\n");
}

// Input is fed to standard input as a whole, and Out has one line for each input line. A blank
// line, a comment or a bad line gives an empty output line, which keeps the two sides aligned by
// number.
struct LinesCase {
  const char *Command;
  const char *Input;
  const char *Out;
  int Status;
  // Any text contains the empty string, so an empty Message checks nothing about standard error.
  const char *Message;  // on standard error, or empty
};

// One result line per input line, bad lines reported by number, the rest
// converted all the same.
constexpr LinesCase kLines[] = {
    {"to-binary", "Pci(0x1,0x2)\nPci(0x3,0x0)\n", "0101060002017FFF0400\n0101060000037FFF0400\n", 0, ""},
    {"to-binary", "Pci(0x1,0x2)\nNope(1)\n\n# note\r\nPci(0x3,0x0)",
     "0101060002017FFF0400\n\n\n\n0101060000037FFF0400\n", 1,
     "line 2: character 1: unknown keyword \"Nope\""},
    {"to-text", "0101060002017FFF0400\r\n01:01:06:00:00:03:7f:ff:04:00\nAQEGAAIBf/8EAA==\n",
     "Pci(0x1,0x2)\nPci(0x3,0x0)\nPci(0x1,0x2)\n", 0, ""},
    {"to-text", "010106000201\n0101060000037FFF0400\n", "\nPci(0x3,0x0)\n", 1,
     "line 1: the path has no end node"},
};

// The rows also cover CRLF line ends, a last line without a newline, and to-text input that
// changes its notation from line to line: plain hex, hex with colons, Base64.
TEST_F(DevpathTest, LinesConvertEachLineAndReportBadOnes) {
  for (const LinesCase &Case : kLines) {
    Outcome Result = Command({Case.Command, "--lines"}, Case.Input);
    EXPECT_EQ(Result.Status, Case.Status) << Case.Input << ": " << Result.Err;
    EXPECT_EQ(Result.Out, Case.Out) << Case.Input;
    EXPECT_TRUE(Contains(Result.Err, Case.Message)) << Result.Err;
  }
  std::string File = Directory("files") + "/lines.txt";
  // The temporary stream closes at the end of the statement, so the text is on disk before the
  // command opens the file.
  std::ofstream(File) << "Pci(0x1,0x2)\n";
  EXPECT_EQ(Command({"to-binary", "--lines", File}).Out, "0101060002017FFF0400\n");
}

TEST_F(DevpathTest, LinesAsJsonCarryTheLineNumberAndError) {
  Outcome Result = Command({"to-binary", "--lines", "--json"}, "Pci(0x1,0x2)\n\nPci(0x1\n");
  EXPECT_EQ(Result.Status, 1);
  nlohmann::json Lines = Result.Json();
  // In JSON the blank line gets no record but still counts, so the two records carry line numbers
  // 1 and 3.
  ASSERT_EQ(Lines.size(), 2u);
  EXPECT_EQ(Lines[0]["line"], 1);
  EXPECT_EQ(Lines[0]["path"]["hex"], "0101060002017FFF0400");
  EXPECT_TRUE(Lines[0]["error"].is_null());
  EXPECT_EQ(Lines[1]["line"], 3);
  EXPECT_TRUE(Lines[1]["path"].is_null());
  // Offsets in JSON count from 0: the unclosed parenthesis that the text message calls character 4
  // is 3 here.
  EXPECT_EQ(Lines[1]["error"]["offset"], 3);
  EXPECT_TRUE(Contains(Lines[1]["error"]["message"], "is never closed"));
}

struct JsonCase {
  std::vector<std::string> Arguments;
  const char *Hex;   // of the path
  const char *Text;  // of the path
};

// Single conversions in JSON: the path with its hex and nodes, and --check.
TEST_F(DevpathTest, ConversionsAsJson) {
  const JsonCase Cases[] = {
      {{"to-binary", "--json", "--check", "Pci(0x1,0x2),Pci(0x3,0x0)"},
       "0101060002017F0104000101060000037FFF0400",
       "Pci(0x1,0x2),Pci(0x3,0x0)"},
      {{"to-text", "--json", "--check", "--efivarfs", "07000000 0101060002017FFF0400"},
       "0101060002017FFF0400",
       "Pci(0x1,0x2)"},
  };
  for (const JsonCase &Case : Cases) {
    Outcome Result = Command(Case.Arguments);
    ASSERT_EQ(Result.Status, 0) << Result.Err;
    nlohmann::json Doc = Result.Json();
    EXPECT_EQ(Doc["path"]["hex"], Case.Hex);
    EXPECT_EQ(Doc["path"]["text"], Case.Text);
    EXPECT_EQ(Doc["check"]["survives"], true);
    EXPECT_TRUE(Doc["error"].is_null());
  }
  nlohmann::json Two = Command(Cases[0].Arguments).Json()["path"];
  EXPECT_EQ(Two["instances"], nlohmann::json({"Pci(0x1,0x2)", "Pci(0x3,0x0)"}));
  EXPECT_EQ(Two["nodes"][1]["end"], "instance");
  // The second instance starts after a 6-byte node and the 4-byte end-of-instance node.
  EXPECT_EQ(Two["nodes"][2]["offset"], 10);
  nlohmann::json Prefixed = Command(Cases[1].Arguments).Json()["path"];
  // Offsets include the skipped prefix, although the path's own hex leaves those four bytes out.
  EXPECT_EQ(Prefixed["offset"], 4);
  EXPECT_EQ(Prefixed["nodes"][0]["offset"], 4);
}

}  // namespace

namespace {

// The keyword reference: one keyword as a person reads it, every keyword of
// the library in JSON, and an unknown one refused.
TEST_F(DevpathTest, KeywordReference) {
  Outcome Pci = Command({"keywords", "Pci"});
  EXPECT_EQ(Pci.Status, 0) << Pci.Err;
  EXPECT_EQ(Pci.Out,
            "Pci(device,function)\n"
            "    a PCI device function; node type 0x01 (hardware), sub-type 0x01\n"
            "    device    PCI device number, 0 to 0xFF (0 to 0x1F on a bus)\n"
            "    function  PCI function number, 0 to 0xFF (0 to 7 on a device)\n"
            "    example: Pci(0x1F,0x2)\n"
            "    bytes:   01010600021F\n");
  Outcome Generic = Command({"keywords", "Msg"});
  // The newline inside the expected text is where the reference wraps its line, so rewording the
  // description can break this check without a change in meaning.
  EXPECT_TRUE(Contains(Generic.Out, "node type 0x03\n    (messaging), sub-type: the first parameter"))
      << Generic.Out;
  EXPECT_TRUE(Contains(Generic.Out, "printed: Path(0x3,0x20,12AB)")) << Generic.Out;

  Outcome All = Command({"keywords", "--json"});
  ASSERT_EQ(All.Status, 0) << All.Err;
  nlohmann::json Document = nlohmann::json::parse(All.Out);
  std::vector<std::string> Listed;
  for (const nlohmann::json &Each : Document["keywords"]) {
    Listed.push_back(Each["keyword"]);
    // Each example, converted as a user would, gives the bytes the reference shows.
    Outcome Bytes = Command({"to-binary", Each["example"].get<std::string>()});
    // example_hex holds the node alone, while to-binary closes the path, hence the added end node.
    EXPECT_EQ(Bytes.Out, Each["example_hex"].get<std::string>() + "7FFF0400\n") << Each["keyword"];
  }
  std::vector<std::string> Table;
  // The table ends with a row whose Keyword is null. Comparing the two lists catches a keyword
  // that is missing, extra or out of order in the reference.
  for (const NodeParserRow *Row = NodeParserTable; Row->Keyword != nullptr; Row++) {
    Table.push_back(devpath::Utf16ToUtf8(Row->Keyword));
  }
  EXPECT_EQ(Listed, Table);
  EXPECT_EQ(Document["keywords"][0]["type"], nullptr);

  // A wrong case or one letter too many is close enough for a suggestion. The other two get none,
  // not even "Pci(0,0)", which starts with a valid keyword.
  const std::pair<const char *, const char *> Unknowns[] = {
      {"pci", "\"pci\" (did you mean \"Pci\"?)"},
      {"Pcii", "\"Pcii\" (did you mean \"Pci\"?)"},
      {"Frobnicate", "\"Frobnicate\"; keywords"},
      {"Pci(0,0)", "\"Pci(0,0)\"; keywords"},
  };
  for (const auto &[Unknown, Said] : Unknowns) {
    Outcome Refused = Command({"keywords", Unknown});
    EXPECT_EQ(Refused.Status, 1) << Unknown;
    EXPECT_EQ(Refused.Out, "");
    EXPECT_TRUE(Contains(Refused.Err, std::string("unknown keyword ") + Said)) << Refused.Err;
  }
  // An empty keyword is wrong usage (2), whereas an unknown one is bad input (1).
  EXPECT_EQ(Command({"keywords", ""}).Status, 2);
}

}  // namespace
