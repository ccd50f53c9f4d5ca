// What devpath says when a conversion would lose something: warnings on
// standard error naming the node, the parameter and what became of it,
// --strict to refuse, --lossless and --check for binary paths, and text
// output that never carries a control character raw.
#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "devpath_runner.h"

namespace {

// One text that converts with a loss. The text test runs each row twice, once plainly and once
// with --strict, so a row has to describe input that still builds.
struct LossCase {
  // A std::string rather than a literal because some rows are assembled at run time, up to about
  // 200000 characters long.
  std::string Text;
  // Hexadecimal, compared as a prefix of the output, so a long node can be pinned by its header
  // alone: the Uri row gives just 0318FFFF, where FFFF is the length 65535, 4 header bytes plus
  // the 65531 characters kept.
  const char *Bytes;    // what the library builds
  const char *Warning;  // the part of the warning that says what was lost
};

// Each row must cause exactly one warning, because the strict run looks for a count of 1; several
// losses in one row pass only if they merge into one run. The bytes show what was stored in place
// of the lost value: Pci(0x1C,0x100) builds 01010600001C, a header of type 1, subtype 1 and length
// 6 (low byte first), then the second parameter as 00 and the first as 1C. A value too big for its
// field keeps its low bits, so 0x100 becomes 0x0 and 257 becomes 0x1.
const LossCase kTextLosses[] = {
    {"Pci(zz,0)", "0101060000007FFF0400",
     "character 1: node \"Pci(zz,0)\", parameter 1 \"zz\": not understood, stored as \"0x0\""},
    {"Pci(-1,0)", "0101060000007FFF0400", "parameter 1 \"-1\": not understood, stored as \"0x0\""},
    {"Pci(0x1C,0x100)", "01010600001C7FFF0400",
     "node \"Pci(0x1C,0x100)\", parameter 2 \"0x100\": does not fit its field, stored as \"0x0\""},
    {"Ctrl(0x100000000)", "01050800000000007FFF0400",
     "parameter 1 \"0x100000000\": does not fit its field, stored as \"0x0\""},
    {"Ctrl(18446744073709551616)",
     "01050800FFFFFFFF"
     "7FFF0400",
     "parameter 1 \"18446744073709551616\": does not fit 64 bits"},
    {"Pci(0x1C,0x0,0x3)", "01010600001C7FFF0400", "parameter 3 \"0x3\": ignored: \"Pci\" reads 2 parameters"},
    {"Path(1,2,ABC)", "01020500AB7FFF0400", "parameter 3 \"ABC\": an odd number of digits, stored as \"AB\""},
    {"Path(1,2,XY)",
     "0102050000"
     "7FFF0400",
     "parameter 3 \"XY\": not hexadecimal, stored as \"00\""},
    {"HardwarePath(2,abc)", "01020500AB7FFF0400", "parameter 2 \"abc\": an odd number of digits"},
    {"Path(257,1,)",
     "01010400"
     "7FFF0400",
     "parameter 1 \"257\": does not fit its field, stored as \"0x1\""},
    {"Pci(0x1,0x2)/Pci(0x0,0x1FF)",
     "010106000201"
     "01010600FF00"
     "7FFF0400",
     "character 14: node \"Pci(0x0,0x1FF)\", parameter 2 \"0x1FF\""},
    {"Uri(" + std::string(70000, 'a') + ")", "0318FFFF",
     "(70000 characters): cut short: only its first 65531 of 70000 characters are stored"},
    {"Pci(" + std::string(100000, '(') + std::string(100000, ')') + ",0)", "0101060000007FFF0400",
     "parameter 1 \"((((((((((((((((((((((((((((((((((((((((...\" (200000 characters): not understood"},
    // A value cut to its field whatever its digits.
    {"Pci(0x1C,0x0)/MAC(00112233445566,0x1)", "01010600001C030B2500001122334455",
     "character 15: node \"MAC(00112233445566,0x1)\", parameter 1 \"00112233445566\": cut short: only its "
     "first 12 of 14 characters are stored"},
    {"Bluetooth(00112233445566)", "031B0A00001122334455", "parameter 1 \"00112233445566\": cut short"},
    {"BluetoothLE(00112233445566,0x0)", "031E0B0000112233445500",
     "parameter 1 \"00112233445566\": cut short"},
    // A parameter left out and stored as zero; a wildcard default is meant.
    {"HD(1,GPT,5C1C8A41-1B2E-4D4A-9C0E-4A2F7E1B3D55)", "04012A0001000000",
     "parameters 4 to 5 (2): missing, stored as \"0x0\""},
    {"Pci(0x1)", "0101060000017FFF0400", "node \"Pci(0x1)\", parameter 2: missing, stored as \"0x0\""},
    // An end-of-path node hides what follows it from every reader.
    {"Path(0x7F,0xFF,)/Pci(0,0)", "7FFF0400010106000000",
     "node \"Path(0x7F,0xFF,)\": an end-of-path node, where every reader stops: 1 node after it is never "
     "read"},
    {"Pci(1,2)/Path(0x7F,0xFF,)", "0101060002017FFF04007FFF0400",
     "the path's own end node after it is never read"},
    // A run of parameters that lose the same way is one warning.
    {"AcpiAdr(zz,yy,xx,ww)", "0203140000000000",
     "node \"AcpiAdr(zz,yy,xx,ww)\", parameters 1 to 4 (4, the first \"zz\"): not understood, stored as "
     "\"0x0\""},
};

TEST_F(DevpathTest, TextThatLosesInformationWarnsAndStrictRefuses) {
  for (const LossCase &Case : kTextLosses) {
    // Labels the failure messages; cut to 40 characters so that the huge rows don't flood the log.
    std::string Name = Case.Text.substr(0, 40);
    Outcome Result = Command({"to-binary", Case.Text});
    EXPECT_EQ(Result.Status, 0) << Name << ": " << Result.Err;
    // If the output is shorter than the expected bytes, substr returns all of it and the
    // comparison fails, so a truncated result can't pass as a prefix.
    EXPECT_EQ(Result.Out.substr(0, std::string(Case.Bytes).size()), Case.Bytes) << Name;
    EXPECT_TRUE(Contains(Result.Err, std::string("devpath: warning: ") + "")) << Name;
    EXPECT_TRUE(Contains(Result.Err, Case.Warning)) << Name << " gave: " << Result.Err;

    // Strict mode still prints the warning that explains the refusal, but standard output must
    // stay empty so that nothing lossy reaches a pipe.
    Outcome Strict = Command({"to-binary", "--strict", Case.Text});
    EXPECT_EQ(Strict.Status, 1) << Name;
    EXPECT_EQ(Strict.Out, "") << Name;
    EXPECT_TRUE(Contains(Strict.Err, Case.Warning)) << Name;
    EXPECT_TRUE(Contains(Strict.Err, "devpath: --strict: 1 warning")) << Name << " gave: " << Strict.Err;
  }
}

TEST_F(DevpathTest, TextThatKeepsEverythingDoesNotWarn) {
  // Near neighbours of the lossy rows, which fix where warnings begin. Ctrl(0xFFFFFFFF) is the
  // largest value that fits where 0x100000000 does not, and Pci(0x1,) with an empty second
  // parameter is accepted while Pci(0x1) with none is reported as missing. Decimal numbers, spaces
  // and lower-case digits are no loss either.
  for (const char *Text :
       {"Pci(0x1C,0x0)", "Pci(28,0)", "Pci( 0x1c , 0 )", "Pci(0x1,)", "Ctrl(0xFFFFFFFF)", "Path(0x1,0x2,ab)",
        "Path(1,2,)", "Pci(0x1,0x2)/\\EFI\\BOOT", "VenHw(8BE4DF61-93CA-11D2-AA0D-00E098032B8C)",
        "UsbDiagnostic(0x1234,0x1,0x1)", "Dns(::1,::2)"}) {
    // With --strict a stray warning changes the exit status as well as standard error.
    Outcome Result = Command({"to-binary", "--strict", Text});
    EXPECT_EQ(Result.Status, 0) << Text << ": " << Result.Err;
    EXPECT_EQ(Result.Err, "") << Text;
  }
}

// Every keyword of the corpus, in the text given and the text printed: no
// warning either way, and none for the bytes they build.
TEST_F(DevpathTest, TheCorpusConvertsWithoutAWarning) {
  std::ifstream Corpus(std::string(FWT_SOURCE_DIR) + "/examples/paths.txt");
  std::string Lines;
  for (std::string Line; std::getline(Corpus, Line);) {
    if (Line.empty() || Line[0] == '#') {
      continue;
    }
    // A corpus line may hold two spellings as "given => printed", and both become input lines.
    // Without an arrow, find returns npos and substr(0, npos) takes the whole line. The 4 added to
    // Arrow below is the length of the separator.
    size_t Arrow = Line.find(" => ");
    Lines += Line.substr(0, Arrow) + "\n";
    if (Arrow != std::string::npos) {
      Lines += Line.substr(Arrow + 4) + "\n";
    }
  }
  // A corpus that can't be opened reads as no lines at all, and the checks below would then have
  // nothing to convert. This stops the test instead.
  ASSERT_GT(Lines.size(), 1000u);
  Outcome Built = Command({"to-binary", "--lines", "--strict", "-"}, Lines);
  EXPECT_EQ(Built.Status, 0);
  EXPECT_EQ(Built.Err, "");
  // The first command's output, one path in hexadecimal per line, is the second command's input,
  // so the printing direction is tested on the bytes just built.
  Outcome Printed = Command({"to-text", "--lines", "--strict", "-"}, Built.Out);
  EXPECT_EQ(Printed.Status, 0);
  EXPECT_EQ(Printed.Err, "");
}

// Many parameters that lose information give a bounded number of warnings:
// one per run of the same loss, at most eight a node and one that counts the
// rest.
TEST_F(DevpathTest, ManyLossesAreReportedInRunsAndBounded) {
  // Pci reads two parameters, so the 20000 appended ones are numbers 3 to 20002. All are ignored
  // for the same reason, which makes them one run and one line of output.
  std::string Extras = "Pci(0,0";
  for (int Index = 0; Index < 20000; Index++) {
    Extras += ",0";
  }
  Outcome Ignored = Command({"to-binary", "-"}, Extras + ")");
  EXPECT_EQ(Ignored.Status, 0);
  EXPECT_EQ(std::count(Ignored.Err.begin(), Ignored.Err.end(), '\n'), 1) << Ignored.Err.substr(0, 400);
  EXPECT_TRUE(
      Contains(Ignored.Err, "parameters 3 to 20002 (20000, the first \"0\"): ignored: \"Pci\" reads 2"))
      << Ignored.Err.substr(0, 400);

  // Neighbouring parameters lose in different ways, one not understood and the next too big for
  // its field, so no two join into a run. The 5000 runs of one give 8 warnings and a ninth line
  // counting the other 5000 - 8 = 4992. The closing 1 is stored whole and isn't counted.
  std::string Mixed = "AcpiAdr(";
  for (int Index = 0; Index < 5000; Index++) {
    Mixed += Index % 2 ? "0x100000001," : "zz,";
  }
  Outcome Bounded = Command({"to-binary", "-"}, Mixed + "1)");
  EXPECT_EQ(Bounded.Status, 0);
  EXPECT_EQ(std::count(Bounded.Err.begin(), Bounded.Err.end(), '\n'), 9) << Bounded.Err.substr(0, 400);
  EXPECT_TRUE(Contains(Bounded.Err, "and 4992 more parameters that lose information")) << Bounded.Err;
}

TEST_F(DevpathTest, LinesAndLoadOptionPathsWarnToo) {
  // With --lines the message names the input line, and the character position restarts at 1 on
  // each line.
  Outcome Lines = Command({"to-binary", "--lines", "-"}, "Pci(0x1,0x2)\nPci(0x1C,0x100)\n");
  EXPECT_EQ(Lines.Status, 0);
  EXPECT_TRUE(Contains(Lines.Err, "devpath: line 2: warning: character 1: node \"Pci(0x1C,0x100)\""))
      << Lines.Err;
  Outcome Strict = Command({"to-binary", "--lines", "--strict", "-"}, "Pci(0x1,0x2)\nPci(0x1C,0x100)\n");
  EXPECT_EQ(Strict.Status, 1);
  // The refused line leaves an empty line behind, so output line N still belongs to input line N.
  EXPECT_EQ(Strict.Out, "0101060002017FFF0400\n\n");

  // The warning quotes the path as well as the node, since the text comes from an option and not
  // from the command's main input.
  Outcome Make = Command({"make-load-option", "-d", "x", "-p", "Pci(0x1C,0x100)"});
  EXPECT_EQ(Make.Status, 0);
  EXPECT_TRUE(Contains(Make.Err, "warning: path \"Pci(0x1C,0x100)\": character 1: node \"Pci(0x1C,0x100)\""))
      << Make.Err;
  Outcome MakeStrict = Command({"make-load-option", "--strict", "-d", "x", "-p", "Pci(0x1C,0x100)"});
  EXPECT_EQ(MakeStrict.Status, 1);
  EXPECT_EQ(MakeStrict.Out, "");
}

TEST_F(DevpathTest, TextThatCannotBeBuiltIsAnError) {
  // The texts with a NUL are built with an explicit length, because a std::string made from a
  // plain literal would end at the NUL. Positions count from 1: seven characters precede the NUL
  // in the first text, so it is character 8. The Path row is one byte over the limit: the 16-bit
  // length field holds at most 65535, and the header takes 4 of that. Two digits make a byte,
  // hence the doubled counts.
  const std::pair<std::string, const char *> Cases[] = {
      {std::string("Pci(0x1\0garbage,0x2)", 20), "character 8: a NUL character"},
      {std::string("Pci(0x1,0x2)\0", 13), "character 13: a NUL character"},
      {"Path(1,2," + std::string(size_t{2} * 65532, 'A') + ")",
       "its data of 65532 bytes is too long: a node holds at most 65531 bytes of data"},
      {"HardwarePath(2," + std::string(size_t{2} * 70000, 'A') + ")", "its data of 70000 bytes is too long"},
      {std::string(100000, '('), "character 1: \"(\" is never closed"},
  };
  for (const auto &[Text, Message] : Cases) {
    Outcome Result = Command({"to-binary", "-"}, Text);
    EXPECT_EQ(Result.Status, 1) << Message;
    EXPECT_TRUE(Contains(Result.Err, Message)) << Result.Err.substr(0, 200);
    // The refusal has to come from checking the text, not from an allocation that happened to
    // fail.
    EXPECT_FALSE(Contains(Result.Err, "out of memory")) << Message;
  }
  // The largest generic node still builds.
  Outcome Largest = Command({"to-binary", "-"}, "Path(1,2," + std::string(size_t{2} * 65531, 'A') + ")");
  EXPECT_EQ(Largest.Status, 0) << Largest.Err;
}

TEST_F(DevpathTest, BinaryThatLosesInformationWarnsAndLosslessKeepsIt) {
  // A binary path with bytes that the usual text form of a node has no place for.
  struct Case {
    const char *Bytes;
    const char *Text;      // the printed text
    // Only the node that loses something changes to the generic form; in the second row the first
    // Pci keeps its name.
    const char *Lossless;  // with --lossless
    const char *Warning;
  };
  // PcCard's text covers the 4 header bytes and one more, 5 of the 8, so 112233 is left out. The
  // second row's long Pci has one byte, FF, beyond the 6 that its text covers, and it starts at
  // offset 6, after the first node.
  const Case Cases[] = {
      {"01020800AF112233"
       "7FFF0400",
       "PcCard(0xAF)", "Path(0x1,0x2,AF112233)",
       "node 1 at byte offset 0 (0x0): \"PcCard(0xAF)\" leaves out 3 of its 8 bytes (those after the first "
       "5)"},
      {"010106000201"
       "010107000201FF"
       "7FFF0400",
       "Pci(0x1,0x2)/Pci(0x1,0x2)", "Pci(0x1,0x2)/Path(0x1,0x1,0201FF)",
       "node 2 at byte offset 6 (0x6): \"Pci(0x1,0x2)\" leaves out 1 of its 7 bytes"},
  };
  for (const Case &Each : Cases) {
    Outcome Plain = Command({"to-text", Each.Bytes});
    EXPECT_EQ(Plain.Status, 0) << Each.Bytes;
    EXPECT_EQ(Plain.Out, std::string(Each.Text) + "\n");
    EXPECT_TRUE(Contains(Plain.Err, std::string("devpath: warning: ") + Each.Warning)) << Plain.Err;
    EXPECT_TRUE(Contains(Plain.Err, "devpath: note: --lossless prints each such node in the generic form"))
        << Plain.Err;
    EXPECT_EQ(Command({"to-text", "--strict", Each.Bytes}).Status, 1);
    // --check alone also fails here, because the shortened text builds different bytes.
    EXPECT_EQ(Command({"to-text", "--check", Each.Bytes}).Status, 1);

    Outcome Lossless = Command({"to-text", "--lossless", "--check", Each.Bytes});
    EXPECT_EQ(Lossless.Status, 0) << Lossless.Err;
    EXPECT_EQ(Lossless.Out, std::string(Each.Lossless) + "\n");
    EXPECT_TRUE(Contains(Lossless.Err, "round trip: the bytes survive")) << Lossless.Err;
    // Converts the expected text back independently, so the result doesn't rest on the tool's own
    // --check.
    Outcome Back = Command({"to-binary", Each.Lossless});
    EXPECT_EQ(Back.Out, std::string(Each.Bytes) + "\n");
  }

  // A path of just its end node prints as empty text. That counts as a warning, so --strict
  // refuses it.
  Outcome Empty = Command({"to-text", "7FFF0400"});
  EXPECT_EQ(Empty.Status, 0);
  EXPECT_TRUE(Contains(Empty.Err, "warning: the path is empty: its text is empty")) << Empty.Err;
  EXPECT_EQ(Command({"to-text", "--strict", "7FFF0400"}).Status, 1);
  // An end-instance node with nothing before it.
  Outcome Lone = Command({"to-text",
                          "7F010400"
                          "7FFF0400"});
  EXPECT_TRUE(Contains(Lone.Err, "warning: the path's text does not convert back to its bytes")) << Lone.Err;
  // No text carries an end node's length, not even the generic form of the
  // nodes around it.
  for (const char *Long : {"01020800AF112233"
                           "7FFF060000FF",
                           "010106000201"
                           "7F01050000"
                           "010106000201"
                           "7FFF0400"}) {
    // The end nodes here have lengths 6 and 5, where text can only give back 4. Both are node 2
    // but at different offsets, 8 and 6, so the match stops before the number. --lossless can't
    // help, and --check must therefore fail.
    Outcome Lossless = Command({"to-text", "--lossless", "--check", Long});
    EXPECT_TRUE(Contains(Lossless.Err, "warning: node 2 at byte offset "));
    EXPECT_TRUE(Contains(Lossless.Err, "bytes long, which its text gives back as the standard 4"))
        << Lossless.Err;
    EXPECT_EQ(Lossless.Status, 1) << Lossless.Err;
    EXPECT_EQ(Command({"to-text", "--strict", Long}).Status, 1);
  }

  std::string Dir = Directory("entry");
  // Two paths in one load option. Offsets count from the start of the entry: 4 bytes of
  // attributes, 2 of path list length and 4 for "x" with its terminator make 10, and the first
  // path takes 10 more, so the second starts at 20.
  WriteFile(Dir + "/entry", LoadOption(1, u"x",
                                       Hex("010106000201"
                                           "7FFF0400"
                                           "01020800AF112233"
                                           "7FFF0400"),
                                       {}));
  Outcome Option = Command({"load-option", Dir + "/entry"});
  EXPECT_EQ(Option.Status, 0);
  EXPECT_TRUE(Contains(
      Option.Err,
      "warning: path 2: node 1 at byte offset 20 (0x14): \"PcCard(0xAF)\" leaves out 3 of its 8 bytes "
      "(those after the first 5)\n"))
      << Option.Err;
  EXPECT_EQ(Command({"load-option", "--strict", Dir + "/entry"}).Status, 1);

  Outcome Sound = Command({"to-text", "--strict", "--check", "0101060002017FFF0400"});
  EXPECT_EQ(Sound.Status, 0);
  // The round-trip line is a note on standard error, not a warning, so it passes under --strict.
  EXPECT_EQ(Sound.Err, "round trip: the bytes survive\n");
}

// A file-path node, as UTF-16LE with its terminator.
std::string FilePathHex(const std::u16string &Path) {
  // The length covers the 4 header bytes and two bytes for each unit, terminator included: a path
  // of 2 units gives 4 + 2 * 3 = 10. Only the low length byte is computed, so Path can have at
  // most 124 units before it wraps. The end node is left to the caller.
  devpath::Bytes Node = {0x04, 0x04, uint8_t(4 + 2 * (Path.size() + 1)), 0};
  for (char16_t Unit : Path + u'\0') {
    // Low byte first, as UTF-16LE requires.
    Node.push_back(uint8_t(Unit));
    Node.push_back(uint8_t(Unit >> 8));
  }
  return devpath::ToHex(Node);
}

TEST_F(DevpathTest, TextOutputEscapesControlCharacters) {
  // Holds an escape sequence, a line break followed by what looks like a separate line of output,
  // and 0x9B, a control character above the ASCII range. Printed raw, these could alter the
  // terminal or pass for real output.
  std::u16string Forged = u"\\EFI\x1B[2J\r\nBoot0000: fake\x9B";
  Outcome Text = Command({"to-text", FilePathHex(Forged) + "7FFF0400"});
  EXPECT_EQ(Text.Status, 0);
  EXPECT_EQ(Text.Out, "\\EFI\\x1B[2J\\x0D\\x0ABoot0000: fake\\x9B\n");
  EXPECT_TRUE(Contains(Text.Err, "its text holds control characters")) << Text.Err;
  // The generic form prints the data as hexadecimal digits, beginning with 5C00 for the backslash,
  // so no control character needs escaping.
  Outcome Lossless = Command({"to-text", "--lossless", FilePathHex(Forged) + "7FFF0400"});
  EXPECT_TRUE(Contains(Lossless.Out, "Path(0x4,0x4,5C00")) << Lossless.Out;

  std::string Dir = Directory("controls");
  // The literal is split because a hexadecimal escape takes every digit that follows: \x1Bb would
  // be the single character 0x1BB.
  devpath::Bytes Path = Hex(FilePathHex(u"\\a\x1B"
                                        u"b") +
                            "7FFF0400");
  // Puts control characters in all three places that print text: the description, the path and the
  // optional data.
  WriteFile(Dir + "/entry",
            LoadOption(1, u"evil\x1B]0;title\x07\r\nDescription: fake", Path, {'x', '\n', 'y'}));
  Outcome Option = Command({"load-option", Dir + "/entry"});
  EXPECT_EQ(Option.Status, 0) << Option.Err;
  EXPECT_TRUE(Contains(Option.Out, "Description: evil\\x1B]0;title\\x07\\x0D\\x0ADescription: fake\n"))
      << Option.Out;
  EXPECT_TRUE(Contains(Option.Out, "Path: \\a\\x1Bb\n")) << Option.Out;
  EXPECT_TRUE(Contains(Option.Out, "ASCII text: x\\x0Ay\n")) << Option.Out;
  for (char Byte : Option.Out) {
    // The newline is the one control character allowed, as it ends the printed lines. The cast
    // matters where char is signed: bytes from 0x80 up would be negative and fail the comparison.
    EXPECT_TRUE(Byte == '\n' || static_cast<unsigned char>(Byte) >= 0x20) << int(Byte);
  }
  // JSON keeps the exact text.
  Outcome Json = Command({"load-option", "--json", Dir + "/entry"});
  EXPECT_EQ(Json.Json()["description"], "evil\x1B]0;title\x07\r\nDescription: fake");
}

}  // namespace

namespace {

// Matches short fragments of the help, so the text around them can be reworded freely, but
// changing a fragment or the 16 MiB limit means changing this test too.
TEST_F(DevpathTest, HelpDescribesWarningsStrictLosslessAndTheInputLimit) {
  Outcome ToText = Command({"to-text", "--help"});
  Outcome ToBinary = Command({"to-binary", "--help"});
  for (const char *Part : {"--strict", "--lossless", "generic Path(0xT,0xS,DATA) form", "read up to 16 MiB",
                           "Warnings (standard error)", "from 1, byte offsets from 0"}) {
    EXPECT_TRUE(Contains(ToText.Out, Part)) << Part;
  }
  for (const char *Part : {"--strict", "a number too big for its field", "read up to 16 MiB", "is a note"}) {
    EXPECT_TRUE(Contains(ToBinary.Out, Part)) << Part;
  }
  EXPECT_TRUE(Contains(Command({"make-load-option", "--help"}).Out, "--strict"));
  EXPECT_TRUE(Contains(Command({"load-option", "--help"}).Out, "read up to 16 MiB"));
}

}  // namespace
