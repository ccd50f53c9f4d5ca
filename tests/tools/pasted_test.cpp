// The byte forms people paste, read by to-text and checked by the bytes of
// the path they give.
#include <string>
#include <vector>

#include "devpath_runner.h"

namespace {

// A 6-byte Pci(0x1,0x2) node and the end node, 10 bytes in all. Most rows below are this path in
// another notation.
constexpr const char *kPci = "0101060002017FFF0400";
// Path(0x3,0x20,...) holding 'A' 'B', which a dump's character column shows.
constexpr const char *kLetters = "0320060041427FFF0400";
// 52 bytes with two equal 16-byte lines in a row, which dumps fold into "*".
const std::string kZeros = "03203000" + std::string(88, '0') + "7FFF0400";

// Hex is matched against the "hex" member of the JSON output, which has upper-case digits and no
// separators, whatever the input looked like.
struct PastedCase {
  const char *Name;
  std::string Text;
  std::string Format;
  std::string Hex;
};

TEST_F(DevpathTest, ToTextReadsWhatPeoplePaste) {
  // "AB" in a dump's character column is also valid hex, so a reader that ran past the byte
  // columns would add a byte to kLetters. In the "*" rows the line at 0x20 is missing: it repeats
  // the one at 0x10, and the next offset, 0x30, tells how far. A dump may start at an offset other
  // than 0, and "0x0" with one digit is a whole byte.
  const PastedCase Cases[] = {
      {"plain", "0101060002017fff0400", "auto", kPci},
      {"blanks, lines", "01 01 06 00\n02 01 7F FF\n04 00\n", "auto", kPci},
      {"colons", "01:01:06:00:02:01:7f:ff:04:00", "auto", kPci},
      {"commas", "01,01,06,00,02,01,7f,ff,04,00", "auto", kPci},
      {"0x each", "0x01, 0x01, 0x06, 0x0, 0x02, 0x01, 0x7F, 0xFF, 0x04, 0x00", "auto", kPci},
      {"0x once", "0x0101060002017FFF0400", "auto", kPci},
      {"dp lines", "Boot0001* Disk\tPci(0x1,0x2)\n      dp: 01 01 06 00 02 01 / 7f ff 04 00\n", "auto", kPci},
      {"xxd", "00000000: 0320 0600 4142 7fff 0400                 . ..AB....\n", "auto", kLetters},
      {"hexdump -C", "00000000  03 20 06 00 41 42 7f ff  04 00                    |. ..AB....|\n0000000a\n",
       "auto", kLetters},
      {"hexdump -C with *",
       "00000000  03 20 30 00 00 00 00 00  00 00 00 00 00 00 00 00  |. 0.............|\n"
       "00000010  00 00 00 00 00 00 00 00  00 00 00 00 00 00 00 00  |................|\n"
       "*\n"
       "00000030  7f ff 04 00                                       |....|\n"
       "00000034\n",
       "auto", kZeros},
      {"xxd with *",
       "00000000: 0320 3000 0000 0000 0000 0000 0000 0000  . 0.............\n"
       "00000010: 0000 0000 0000 0000 0000 0000 0000 0000  ................\n"
       "*\n"
       "00000030: 7fff 0400                                ....\n",
       "xxd", kZeros},
      {"xxd from an offset", "00000100: 0101 0600 0201 7fff 0400  ..........\n", "auto", kPci},
      {"base64", "AQEGAAIBf/8EAA==\n", "auto", kPci},
      {"base64 chosen", "AQEGAAIBf/8EAA==", "base64", kPci},
  };
  for (const PastedCase &Case : Cases) {
    Outcome Result = Command({"to-text", "--json", "--input-format", Case.Format, "-"}, Case.Text);
    // Stops here on failure, because the next line reads the JSON that only a successful run
    // prints.
    ASSERT_EQ(Result.Status, 0) << Case.Name << ": " << Result.Err;
    EXPECT_EQ(Result.Json()["path"]["hex"], Case.Hex) << Case.Name;
  }
}

// Message is a part of the expected error. Character positions in it count from 1, blanks
// included.
struct PastedErrorCase {
  const char *Name;
  std::string Text;
  std::string Format;
  std::string Message;
};

TEST_F(DevpathTest, PastedBytesNameWhatIsWrong) {
  // In "01 0G" the G is character 5. "AQE" is neither hex nor whole base64 groups, so "auto"
  // complains about the first character that is not hex, while "base64" complains about the
  // unfinished group. In the broken dump, line one holds 4 bytes from offset 0, so a line at 0x10
  // without a "*" before it leaves a gap.
  const PastedErrorCase Cases[] = {
      {"bad digit", "01 0G", "auto", "character 5: \"G\" is not a hexadecimal digit"},
      {"odd digits", "01 010", "hex", "character 6: odd number of hexadecimal digits"},
      {"bare 0x", "01 0x", "hex", "character 4: \"0x\" without digits"},
      {"neither hex nor base64", "AQE", "auto", "character 2: \"Q\" is not a hexadecimal digit"},
      {"short base64", "AQE", "base64", "ends inside a group of four"},
      {"data after padding", "AQ==AQ==", "base64", "character 5: \"A\" does not belong in base64"},
      {"no dp line", "01 02", "dp", "no \"dp:\" line"},
      {"dump line lost", "00000000: 0101 0600\n00000010: 0201 7fff\n", "xxd", "does not follow the 4 bytes"},
      {"not a dump", "hello\n", "hexdump", "character 1: a dump line starts with its offset"},
  };
  for (const PastedErrorCase &Case : Cases) {
    Outcome Result = Command({"to-text", "--input-format", Case.Format, "-"}, Case.Text);
    EXPECT_EQ(Result.Status, 1) << Case.Name;
    EXPECT_TRUE(Contains(Result.Err, Case.Message)) << Case.Name << " gave: " << Result.Err;
  }
}

// Text made only of hex digits reads as hex unless base64 is asked for.
TEST_F(DevpathTest, HexWinsOverBase64UnlessChosen) {
  // As hex, four digits are two bytes. In base64 each A stands for six zero bits, and 24 zero bits
  // are three zero bytes.
  EXPECT_EQ(devpath::ReadPastedBytes("AAAA").Value, (devpath::Bytes{0xAA, 0xAA}));
  EXPECT_EQ(devpath::ReadPastedBytes("AAAA", devpath::PastedFormat::Base64).Value, (devpath::Bytes{0, 0, 0}));
}

}  // namespace
