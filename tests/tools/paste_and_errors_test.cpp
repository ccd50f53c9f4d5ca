// What people paste into devpath and the errors that help them: File(NAME),
// several paths in one paste, the nearest keyword, the line and column of a
// bad character, and bytes that are no path but a variable or a boot entry.
#include <string>
#include <vector>

#include "devpath_runner.h"

namespace {

using devpath::Bytes;

// One command run and all it must produce. Status, Out and Err are compared whole, so an empty Err
// also proves that the run gave no warning.
struct RunCase {
  const char *Name;
  std::vector<std::string> Arguments;
  std::string Input;
  int Status;
  std::string Out;
  std::string Err;
};

class PasteTest : public DevpathTest {
 protected:
  // Runs the cases in order, each under a trace with its name, so a failure says which row it
  // comes from. The checks are EXPECT and not ASSERT: a mismatch in one row still lets the later
  // ones run.
  void Expect(std::initializer_list<RunCase> Runs) {
    for (const RunCase &Each : Runs) {
      SCOPED_TRACE(Each.Name);
      Outcome Result = Command(Each.Arguments, Each.Input);
      EXPECT_EQ(Result.Status, Each.Status);
      EXPECT_EQ(Result.Out, Each.Out);
      EXPECT_EQ(Result.Err, Each.Err);
    }
  }
};

// 04 04 34 00 opens a file path node whose little-endian length is 0x34, or 52: 4 bytes of header
// and 24 UTF-16 units, the path's 23 characters and a null. 7F FF 04 00 ends the path.
const std::string kGrub =
    "040434005C004500460049005C00640065006200690061006E005C0067007200750062007800360034002E0065"
    "006600690000007FFF0400";
// The part of the note that does not depend on position; the cases put "character 1: " before it.
const std::string kFileNote =
    "\"File(\\EFI\\debian\\grubx64.efi)\" is read as the file path \"\\EFI\\debian\\grubx64.efi\", "
    "whose standard text is the bare path\n";

TEST_F(PasteTest, FileFormIsTheBarePathWithANote) {
  // The note goes to standard error and leaves the bytes alone, so both spellings must give kGrub;
  // --strict turns the same note into status 1 and withholds the bytes. The character number
  // counts from 1 in the whole text: the 60 characters of HD(...)/ put File at 61, the 14 of
  // Pci(0x1F,0x2)/ put it at 15.
  Expect({
      {"bare", {"to-binary", "\\EFI\\debian\\grubx64.efi"}, "", 0, kGrub + "\n", ""},
      {"File(...)",
       {"to-binary", "File(\\EFI\\debian\\grubx64.efi)"},
       "",
       0,
       kGrub + "\n",
       "devpath: warning: character 1: " + kFileNote},
      {"--strict counts the note",
       {"to-binary", "--strict", "File(\\EFI\\debian\\grubx64.efi)"},
       "",
       1,
       "",
       "devpath: warning: character 1: " + kFileNote + "devpath: --strict: 1 warning\n"},
      {"a listing's path, lower case and decimal",
       {"to-binary", "HD(1,GPT,5c1c8a41-1b2e-4d4a-9c0e-4a2f7e1b3d55,2048,1048576)/File(\\EFI\\x)"},
       "",
       0,
       "04012A000100000000080000000000000000100000000000418A1C5C2E1B4A4D9C0E4A2F7E1B3D550202"
       "040412005C004500460049005C00780000007FFF0400\n",
       "devpath: warning: character 61: \"File(\\EFI\\x)\" is read as the file path \"\\EFI\\x\", whose "
       "standard text is the bare path\n"},
      {"a boot entry's path",
       {"make-load-option", "-d", "debian", "-p", "Pci(0x1F,0x2)/File(\\EFI\\x)"},
       "",
       0,
       "010000001C00640065006200690061006E0000000101060002"
       "1F040412005C004500460049005C00780000007FFF0400\n",
       "devpath: warning: path \"Pci(0x1F,0x2)/File(\\EFI\\x)\": character 15: \"File(\\EFI\\x)\" is read as "
       "the file path \"\\EFI\\x\", whose standard text is the bare path\n"},
  });
}

TEST_F(PasteTest, UnknownKeywordsSuggestTheNearest) {
  // Keywords match by case, so "pci" is unknown although its suggestion differs in nothing else.
  // "PciRoot(0)/" takes 11 characters, which puts that error at 12. "Nope" must get no suggestion
  // at all.
  Expect({
      {"an extra letter",
       {"to-binary", "Pcii(0x1,0x0)"},
       "",
       1,
       "",
       "devpath: character 1: unknown keyword \"Pcii\" (did you mean \"Pci\"?)\n"},
      {"case",
       {"to-binary", "PciRoot(0)/pci(0x1,0x0)"},
       "",
       1,
       "",
       "devpath: character 12: unknown keyword \"pci\" (did you mean \"Pci\"?)\n"},
      {"nothing near",
       {"to-binary", "Nope(1)"},
       "",
       1,
       "",
       "devpath: character 1: unknown keyword \"Nope\"\n"},
  });
}

TEST_F(PasteTest, SeveralPathsInOnePasteGiveOneResultEach) {
  // The second dp line ends in "0g" between two good ones, so one text shows both the error and
  // that reading goes on after it. The Boot lines hold path text too, which must not give results
  // of its own.
  const std::string Listing =
      "Boot0001* Disk\tPci(0x1,0x2)\n"
      "      dp: 01 01 06 00 02 01 / 7f ff 04 00\n"
      "Boot0002* Other\tPci(0x3,0x0)\n"
      "      dp: 01 01 06 00 00 03 / 7f ff 04 0g\n"
      "Boot0003* Third\tPci(0x4,0x0)\n"
      "      dp: 01 01 06 00 00 04 / 7f ff 04 00\n";
  Expect({
      {"dp lines",
       {"to-text", "-"},
       Listing,
       1,
       "Pci(0x1,0x2)\n\nPci(0x4,0x0)\n",
       "devpath: line 4: byte input: line 4, column 41 (character 140): \"g\" is not a hexadecimal digit\n"},
      {"one dp line",
       {"to-text", "-"},
       "      dp: 01 01 06 00 02 01 / 7f ff 04 00\n",
       0,
       "Pci(0x1,0x2)\n",
       ""},
      {"lines of text",
       {"to-binary", "-"},
       "Pci(0x1,0x2)\n\n# a comment\r\n\\EFI\\x\nNope(1)\n",
       1,
       "0101060002017FFF0400\n040412005C004500460049005C00780000007FFF0400\n\n",
       "devpath: line 5: character 1: unknown keyword \"Nope\"\n"},
      {"lines of text with -o",
       {"to-binary", "-o", "-", "-"},
       "Pci(0x1,0x2)\nPci(0x3,0x0)\n",
       1,
       "",
       "devpath: -o writes one path, and the text holds 2 lines of paths: without -o each prints on its own "
       "line\n"},
      {"one line and blanks", {"to-binary", "-"}, "Pci(0x1,0x2)\n\n", 0, "0101060002017FFF0400\n", ""},
      {"one path among comments",
       {"to-binary", "-o", "-", "-"},
       "# the disk\n\nPci(0x1,0x2)\n",
       0,
       std::string("\x01\x01\x06\x00\x02\x01\x7F\xFF\x04\x00", 10),
       ""},
      {"only comments",
       {"to-binary", "# one\n# two"},
       "",
       1,
       "",
       "devpath: the text holds no path: each of its lines is blank or a comment\n"},
      {"a dp line is no text",
       {"to-binary", "  dp: 01 01 06 00 02 01 / 7f ff 04 00"},
       "",
       1,
       "",
       "devpath: a \"dp:\" line holds the bytes of a path, not its text: to-text reads it\n"},
      {"a file named like a dp line of no path",
       {"to-binary", "dp: 00"},
       "",
       0,
       "04041200640070003A0020003000300000007FFF0400\n",
       ""},
      {"a bad character in a dump",
       {"to-text", "-"},
       "01 01 06 00\n02 01 7f ff\n04 0q\n",
       1,
       "",
       "devpath: byte input: line 3, column 5 (character 29): \"q\" is not a hexadecimal digit\n"},
  });
  // With --json the failed path keeps its element, with a null path and an error, where the text
  // output has an empty line.
  Outcome Json = Command({"to-text", "--json", "-"}, Listing);
  nlohmann::json Paths = Json.Json();
  // ASSERT, because the indexing below needs all three elements.
  ASSERT_EQ(Paths.size(), 3u);
  // The dp lines' places in the listing, counted from 1; the Boot lines between them make the
  // gaps.
  const int Lines[] = {2, 4, 6};
  for (size_t Index = 0; Index < 3; Index++) {
    EXPECT_EQ(Paths[Index]["line"], Lines[Index]);
  }
  EXPECT_EQ(Paths[0]["input"], "      dp: 01 01 06 00 02 01 / 7f ff 04 00");
  EXPECT_EQ(Paths[0]["path"]["hex"], "0101060002017FFF0400");
  EXPECT_TRUE(Paths[1]["path"].is_null());
  // Counted from 0, so one less than character 140 in the text message.
  EXPECT_EQ(Paths[1]["error"]["offset"], 139);
  EXPECT_EQ(Paths[2]["path"]["text"], "Pci(0x4,0x0)");
}

TEST_F(PasteTest, BytesThatAreNoPathSayWhatTheyAre) {
  std::string Files = Directory("variables");
  // The entry opens with its attributes 01 00 00 00. Read as a path node, their last two bytes are
  // a length of 0, so a bare entry fails just as a variable does, and with --efivarfs the same
  // error moves to offset 4.
  const Bytes Entry = LoadOption(1, u"x", Hex("0101060002017FFF0400"), {});
  // The attribute prefix of an efivarfs file, little-endian. As a path node it would be type 7,
  // subtype 0, length 0.
  Bytes Variable = {7, 0, 0, 0};
  Bytes EntryVariable = Variable;
  EntryVariable.insert(EntryVariable.end(), Entry.begin(), Entry.end());
  Bytes PathVariable = Variable;
  for (uint8_t Byte : Hex("0101060002017FFF0400")) {
    PathVariable.push_back(Byte);
  }
  WriteFile(Files + "/entry.efivar", EntryVariable);
  WriteFile(Files + "/entry.bin", Entry);
  WriteFile(Files + "/path.efivar", PathVariable);
  // Here the length field is FF FF, or 65535, against 4 bytes in the file. The case expects the
  // plain error, with no hint at another format.
  WriteFile(Files + "/junk", Hex("0000FFFF"));
  const std::string Efivarfs = "devpath: node 1 at byte offset 0 (0x0): length 0 is below 4\n";
  Expect({
      {"a path variable",
       {"to-text", "--file", Files + "/path.efivar"},
       "",
       1,
       "",
       Efivarfs + "  the bytes read as an efivarfs variable: --efivarfs skips its 4-byte attribute prefix\n"},
      {"a boot entry variable",
       {"to-text", "--file", Files + "/entry.efivar"},
       "",
       1,
       "",
       Efivarfs + "  the bytes read as an efivarfs variable of a boot entry (load option): the load-option "
                  "command decodes it\n"},
      {"a boot entry variable with --efivarfs",
       {"to-text", "--efivarfs", "--file", Files + "/entry.efivar"},
       "",
       1,
       "",
       "devpath: node 1 at byte offset 4 (0x4): length 0 is below 4\n"
       "  the bytes read as an efivarfs variable of a boot entry (load option): the load-option command "
       "decodes "
       "it\n"},
      {"a bare boot entry",
       {"to-text", "--file", Files + "/entry.bin"},
       "",
       1,
       "",
       "devpath: node 1 at byte offset 0 (0x0): length 0 is below 4\n"
       "  the bytes read as a boot entry (load option): the load-option command decodes it\n"},
      {"nothing else",
       {"to-text", "--file", Files + "/junk"},
       "",
       1,
       "",
       "devpath: node 1 at byte offset 0 (0x0): length 65535 runs past the end (4 bytes left)\n"},
      {"the variable read right",
       {"to-text", "--efivarfs", "--file", Files + "/path.efivar"},
       "",
       0,
       "Pci(0x1,0x2)\n",
       ""},
  });
}

}  // namespace
