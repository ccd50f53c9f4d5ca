// devpath boot on efivarfs directories the tests build.
#include <map>
#include <string>
#include <vector>

#include "devpath_runner.h"

namespace {

using devpath::Bytes;

// Appended to a variable name, this gives the file name efivarfs uses, so "BootNext" becomes
// "BootNext-8be4df61-...". The dash is part of the constant, and the GUID is the one UEFI defines
// for its global variables.
constexpr const char *kGlobal = "-8be4df61-93ca-11d2-aa0d-00e098032b8c";

// Puts the four attribute bytes that start an efivarfs file in front of the value. Read as
// little-endian they are 7: non-volatile, boot-service and runtime access. The byte offsets the
// tests expect count from the start of the file, so these four bytes are part of them.
Bytes Variable(const Bytes &Value) {
  Bytes Data = {0x07, 0, 0, 0};
  Data.insert(Data.end(), Value.begin(), Value.end());
  return Data;
}

// Splits each code unit into its low byte, then its high byte, and adds no terminator. The 13
// units of "initrd=\efi\x" thus become the 26 bytes that the verbose listing is expected to count.
Bytes Utf16(const std::u16string &Text) {
  Bytes Data;
  for (char16_t Unit : Text) {
    Data.push_back(uint8_t(Unit));
    Data.push_back(uint8_t(Unit >> 8));
  }
  return Data;
}

// Put and Snapshot both work on Dir, so a test has to assign Dir, itself or through BuildMachine,
// before it calls either.
class BootTest : public DevpathTest {
 protected:
  // Opening the file for writing truncates it, so a second Put of the same name replaces the
  // variable instead of adding to it. SoundMachineExitsZeroAndMissingDirectoryOne depends on this
  // for BootOrder.
  void Put(const std::string &Name, const Bytes &Value) {
    WriteFile(Dir + "/" + Name + kGlobal, Variable(Value));
  }

  // Maps file names to whole contents, so comparing two snapshots reveals a file that was added,
  // removed or changed. The map sorts by name, which keeps the order of directory iteration out of
  // the comparison.
  std::map<std::string, Bytes> Snapshot() {
    std::map<std::string, Bytes> Files;
    for (const auto &Entry : std::filesystem::directory_iterator(Dir)) {
      Files[Entry.path().filename().string()] = ReadFile(Entry.path().string());
    }
    return Files;
  }

  // Boot0000 and Boot0001 in BootOrder with Boot0007, which is missing;
  // Boot0003 broken; Boot0004 outside BootOrder; consoles, one broken.
  void BuildMachine() {
    Dir = Directory("efivars");
    // Little-endian 16-bit numbers, so these bytes mean 1, 0, 7. The order differs from the
    // numeric one, which shows whether the listing follows BootOrder or the names.
    Put("BootOrder", {0x01, 0x00, 0x00, 0x00, 0x07, 0x00});
    Put("BootCurrent", {0x01, 0x00});
    Put("BootNext", {0x04, 0x00});
    Put("Timeout", {0x03, 0x00});
    Put("Boot0000", LoadOption(0x1, u"Disk", Hex("0101060002017FFF0400"), Utf16(u"initrd=\\efi\\x")));
    // 0x108 is hidden (0x8) plus category app (0x100) with the active bit 0x1 clear. The list
    // holds two paths of 10 bytes, each a 6-byte node and a 4-byte end node.
    Put("Boot0001", LoadOption(0x108, u"Tools",
                               Hex("0101060000037FFF0400"
                                   "0101060000047FFF0400"),
                               {'a', 'b', 'c'}));
    // The third and fourth bytes of a node are its length, here 0, less than the header itself.
    // The node starts at byte 14: 4 of prefix, 6 of header, 4 for "x" and its terminator.
    Put("Boot0003", LoadOption(0x1, u"x", Hex("0101000002017FFF0400"), {}));
    Put("Boot0004", LoadOption(0x1, u"Net", Hex("0320060012AB7FFF0400"), {0x01, 0xFE}));
    Put("DriverOrder", {0x00, 0x00});
    Put("Driver0000", LoadOption(0x1, u"Driver", Hex("0101060000057FFF0400"), {}));
    // 7F010400 ends one instance and 7FFF0400 ends the path, so this is one path with two
    // instances. ConIn below stops after its node with no end node at all.
    Put("ConOut", Hex("0101060000027F010400"
                      "01010600001F7FFF0400"));
    Put("ConIn", Hex("010106000002"));
    // The options in this file and the Boot000a one are well formed, so it must be their file
    // names that keep them out of the listing: this one carries a GUID other than kGlobal, the
    // other a lower-case digit where Boot#### names use upper case.
    WriteFile(Dir + "/Boot0009-11111111-2222-3333-4444-555555555555",
              Variable(LoadOption(1, u"o", Hex("7FFF0400"), {})));
    WriteFile(Dir + "/Boot000a" + kGlobal, Variable(LoadOption(1, u"o", Hex("7FFF0400"), {})));
  }

  std::string Dir;
};

TEST_F(BootTest, JsonListsEveryEntryAndReportsTheBrokenOnesInPlace) {
  BuildMachine();
  std::map<std::string, Bytes> Before = Snapshot();
  Outcome Result = Command({"boot", "--json", Dir});
  EXPECT_EQ(Result.Status, 1) << "a broken entry makes the exit status 1";
  EXPECT_EQ(Snapshot(), Before) << "boot only reads";
  nlohmann::json Doc = Result.Json();
  EXPECT_EQ(Doc["boot_current"], 1);
  EXPECT_EQ(Doc["boot_next"], 4);
  EXPECT_EQ(Doc["timeout"], 3);
  EXPECT_EQ(Doc["boot_order"], nlohmann::json({1, 0, 7}));

  // Position is a JSON value so that nullptr can stand for the null expected of an entry outside
  // BootOrder. Otherwise it counts from 1.
  struct Expected {
    const char *Name;
    nlohmann::json Position;
    const char *Description;  // null when the entry has an error
    const char *Error;
  };
  // Entries named in BootOrder come first, in that order and including the missing one, followed
  // by the remaining entries by number. The indexes into Boot further down rely on this order.
  const Expected Entries[] = {
      {"Boot0001", 1, "Tools", nullptr},
      {"Boot0000", 2, "Disk", nullptr},
      {"Boot0007", 3, nullptr, "named in BootOrder, but there is no Boot0007 variable"},
      {"Boot0003", nullptr, nullptr, "node 1 at byte offset 14 (0xE): length 0 is below 4"},
      {"Boot0004", nullptr, "Net", nullptr},
  };
  const nlohmann::json &Boot = Doc["boot"];
  // Has to stop the test on a mismatch, because the loop indexes Entries by the size of Boot and
  // would run past the array if the command listed more.
  ASSERT_EQ(Boot.size(), std::size(Entries)) << Boot.dump(1);
  for (size_t Index = 0; Index < Boot.size(); Index++) {
    const Expected &Want = Entries[Index];
    SCOPED_TRACE(Want.Name);
    EXPECT_EQ(Boot[Index]["name"], Want.Name);
    EXPECT_EQ(Boot[Index]["order_position"], Want.Position);
    if (Want.Description) {
      EXPECT_EQ(Boot[Index]["option"]["description"], Want.Description);
      EXPECT_TRUE(Boot[Index]["error"].is_null());
    } else {
      EXPECT_TRUE(Boot[Index]["option"].is_null());
      EXPECT_TRUE(Contains(Boot[Index]["error"]["message"], Want.Error)) << Boot[Index]["error"];
    }
  }
  // A decoding error has a position in the file. A variable that does not exist has none, hence
  // the null for Boot0007.
  EXPECT_EQ(Boot[3]["error"]["offset"], 14);
  EXPECT_TRUE(Boot[2]["error"]["offset"].is_null());
  // The broken entry's parts that decode; every other entry has none.
  EXPECT_EQ(Boot[3]["partial"], nlohmann::json::parse(R"({
      "description": "x", "attributes": 1, "attribute_names": ["active", "category boot"], "active": true,
      "variable_attributes": 7,
      "variable_attribute_names": ["non-volatile", "boot-service access", "runtime access"],
      "paths": [],
      "broken_path": {"text": "", "hex": "", "offset": 14, "length": 0, "instances": [], "nodes": []},
      "optional_data_length": 0, "breaks_at": 14})"));
  for (size_t Index : {0, 1, 2, 4}) {
    EXPECT_TRUE(Boot[Index]["partial"].is_null()) << Index;
  }

  const nlohmann::json &Tools = Boot[0]["option"];
  EXPECT_EQ(Tools["active"], false);
  EXPECT_EQ(Tools["attribute_names"], nlohmann::json({"hidden", "category app"}));
  EXPECT_EQ(Tools["variable_attributes"], 7);
  ASSERT_EQ(Tools["paths"].size(), 2u);
  EXPECT_EQ(Tools["paths"][1]["text"], "Pci(0x4,0x0)");
  // Prefix, option header, "Tools" with its terminator (6 units of 2 bytes) and the first path add
  // up to 32.
  EXPECT_EQ(Tools["paths"][1]["offset"], 4 + 6 + 12 + 10);
  EXPECT_EQ(Tools["optional_data"]["encoding"], "ascii");
  EXPECT_EQ(Tools["optional_data"]["text"], "abc");
  EXPECT_EQ(Boot[1]["option"]["optional_data"]["encoding"], "utf-16");
  EXPECT_EQ(Boot[1]["option"]["optional_data"]["text"], "initrd=\\efi\\x");
  EXPECT_EQ(Boot[4]["option"]["optional_data"]["encoding"], "hex");

  ASSERT_EQ(Doc["driver"].size(), 1u);
  EXPECT_EQ(Doc["driver"][0]["option"]["paths"][0]["text"], "Pci(0x5,0x0)");
  EXPECT_EQ(Doc["driver_order"], nlohmann::json::array({0}));
  EXPECT_EQ(Doc["sysprep"], nlohmann::json::array());
  EXPECT_EQ(Doc["platform_recovery"], nlohmann::json::array());

  const nlohmann::json &Consoles = Doc["consoles"];
  EXPECT_EQ(Consoles["ConOut"]["path"]["instances"], nlohmann::json({"Pci(0x2,0x0)", "Pci(0x1F,0x0)"}));
  // A console variable holds a bare path with no option header, so the path begins right after the
  // 4-byte prefix.
  EXPECT_EQ(Consoles["ConOut"]["path"]["offset"], 4);
  EXPECT_TRUE(Contains(Consoles["ConIn"]["error"]["message"], "the path has no end node"));
  EXPECT_TRUE(Consoles["ErrOut"].is_null());
  // The three are the missing Boot0007, the broken Boot0003 and the broken ConIn. ErrOut, which is
  // not set, does not count as a problem.
  EXPECT_EQ(Doc["problems"].size(), 3u) << Doc["problems"];
}

TEST_F(BootTest, JsonGivesEachNumberAlsoInTheDigitsOfTheText) {
  Dir = Directory("efivars-hex");
  // 0x001A, 0x0100 and 0x001A again: the digits differ from the decimal 26 and 256, and the
  // repeated number must stay in the list. No Boot#### file is written, so the exit status is left
  // unchecked here.
  Put("BootOrder", {0x1A, 0x00, 0x00, 0x01, 0x1A, 0x00});
  Put("BootCurrent", {0x00, 0x01});
  Put("DriverOrder", {0xFF, 0xFF});
  nlohmann::json Doc = Command({"boot", "--json", Dir}).Json();
  EXPECT_EQ(Doc["boot_order"], nlohmann::json({26, 256, 26}));
  EXPECT_EQ(Doc["boot_order_hex"], nlohmann::json({"001A", "0100", "001A"}));
  EXPECT_EQ(Doc["boot_current_hex"], "0100");
  EXPECT_TRUE(Doc["boot_next_hex"].is_null());
  EXPECT_EQ(Doc["driver_order_hex"], nlohmann::json({"FFFF"}));
  EXPECT_TRUE(Doc["sysprep_order"].is_null());
  EXPECT_TRUE(Doc["sysprep_order_hex"].is_null());
  std::string Text = Command({"boot", Dir}).Out;
  EXPECT_TRUE(Contains(Text, "BootCurrent: 0100\n")) << Text;
  EXPECT_TRUE(Contains(Text, "BootOrder: 001A,0100,001A\n")) << Text;
  EXPECT_TRUE(Contains(Text, "DriverOrder: FFFF\n")) << Text;
}

TEST_F(BootTest, TextListingKeepsGoingPastProblems) {
  BuildMachine();
  Outcome Result = Command({"boot", "-v", Dir});
  EXPECT_EQ(Result.Status, 1);
  const char *Lines[] = {
      "BootCurrent: 0001\n",
      "BootNext: 0004\n",
      "Timeout: 3 seconds\n",
      "BootOrder: 0001,0000,0007\n",
      "Boot0001 (BootOrder 1)\n  Description: Tools\n",
      "  Attributes: 0x00000108 (inactive, hidden, category app)\n",
      "  Path 2: Pci(0x4,0x0)\n  Optional data: 3 bytes, ASCII text: abc\n",
      "  Optional data: 26 bytes, UTF-16 text: initrd=\\efi\\x\n",
      "Boot0007 (BootOrder 3): named in BootOrder, but there is no Boot0007 variable\n",
      "Boot0004 (not in BootOrder)\n",
      "  Optional data: 2 bytes: 01FE\n",
      "Driver0000 (DriverOrder 1)\n",
      "ConIn: broken: the path has no end node",
      "ConOut: Pci(0x2,0x0),Pci(0x1F,0x0)\n",
      "ErrOut: not set\n",
  };
  // Looks for each piece anywhere in the output, so this loop does not pin the order of the
  // sections.
  for (const char *Line : Lines) {
    EXPECT_TRUE(Contains(Result.Out, Line)) << "missing: " << Line << "\n" << Result.Out;
  }
  // The broken entry's fields that decode, under its message.
  const std::string Broken =
      "Boot0003 (not in BootOrder): broken: path 1 of the file-path list: node 1 at byte offset 14 (0xE): "
      "length 0 is below 4\n  Description: x\n  Attributes: 0x00000001 (active, category boot)\n"
      "  Variable attributes: 0x00000007 (non-volatile, boot-service access, runtime access)\n"
      "  Path: \u2026 (breaks at byte offset 14)\n  Optional data: 0 bytes\nBoot0004";
  // The expected text runs on into "Boot0004", which proves that nothing else is printed between
  // the broken entry's fields and the next entry.
  EXPECT_TRUE(Contains(Result.Out, Broken)) << Result.Out;
  EXPECT_FALSE(Contains(Result.Out, "Boot0009")) << "another vendor's variable";
  EXPECT_FALSE(Contains(Result.Out, "Boot000a"));
  EXPECT_FALSE(Contains(Result.Out, "SysPrep")) << "sections with nothing in them are left out";
  EXPECT_TRUE(Contains(Result.Err, "devpath: Boot0007: named in BootOrder"));
}

// A broken entry lists what decodes before its break, then where it breaks;
// one broken before its description is over keeps the bare message.
TEST_F(BootTest, BrokenEntriesShowWhatDecodes) {
  Dir = Directory("efivars-broken");
  Put("BootOrder", {0x00, 0x00, 0x01, 0x00, 0x02, 0x00});
  // Attributes 1, list length 10, then the single unit "N" and the end of the file. The
  // description starts at 4 + 6 = 10, the offset the message gives.
  Put("Boot0000", Hex("010000000A004E00"));
  // The first path is whole, while the second has one good node and then one of length 0. That
  // node lies at 4 + 6 + 8 + 10 + 6 = 34, the 8 being "Two" with its terminator.
  Put("Boot0001", LoadOption(0x0, u"Two",
                             Hex("0101060000037FFF0400"
                                 "010106000004"
                                 "01010000"),
                             {}));
  Put("Boot0002", LoadOption(0x1, u"x", Hex("0101000002017FFF0400"), {}));
  Outcome Result = Command({"boot", Dir});
  EXPECT_EQ(Result.Status, 1);
  // Compares the whole output, so spacing counts too. The star marks an active entry: Boot0002 has
  // attribute 1 and gets it, Boot0001 has 0 and does not.
  EXPECT_EQ(
      Result.Out,
      "BootCurrent: not set\nBootNext: not set\nTimeout: not set\nBootOrder: 0000,0001,0002\n"
      "Boot0000: broken: description at byte offset 10 has no terminator\n"
      "Boot0001  Two  Pci(0x3,0x0)  Pci(0x4,0x0)/\u2026  broken: path 2 of the file-path list: node 2 at "
      "byte offset 34 (0x22): length 0 is below 4\n"
      "Boot0002* x  \u2026  broken: path 1 of the file-path list: node 1 at byte offset 14 (0xE): length 0 "
      "is below 4\n"
      "ConIn: not set\nConOut: not set\nErrOut: not set\n");
  nlohmann::json Two = Command({"boot", "--json", Dir}).Json()["boot"][1]["partial"];
  // Only the finished path is counted here; the node decoded before the break appears under
  // broken_path instead.
  EXPECT_EQ(Two["paths"].size(), 1u);
  EXPECT_EQ(Two["broken_path"]["text"], "Pci(0x4,0x0)");
  EXPECT_EQ(Two["broken_path"]["instances"], nlohmann::json({"Pci(0x4,0x0)"}));
  EXPECT_EQ(Two["breaks_at"], 34);
  nlohmann::json Unterminated = Command({"boot", "--json", Dir}).Json()["boot"][0]["partial"];
  EXPECT_EQ(Unterminated["attributes"], 1);
  EXPECT_TRUE(Unterminated["description"].is_null());
  EXPECT_TRUE(Unterminated["broken_path"].is_null());
  EXPECT_TRUE(Unterminated["optional_data_length"].is_null());
}

TEST_F(BootTest, SoundMachineExitsZeroAndMissingDirectoryOne) {
  Dir = Directory("efivars-sound");
  Put("BootOrder", {0x00, 0x00});
  Put("Boot0000", LoadOption(0x1, u"Disk", Hex("0101060002017FFF0400"), {}));
  Outcome Sound = Command({"boot", Dir});
  EXPECT_EQ(Sound.Status, 0) << Sound.Err;
  EXPECT_EQ(Sound.Err, "");
  // Three bytes hold one number and a half. The order is then reported as null rather than as the
  // part that would decode.
  Put("BootOrder", {0x00, 0x00, 0x01});
  Outcome Odd = Command({"boot", "--json", Dir});
  EXPECT_EQ(Odd.Status, 1);
  EXPECT_TRUE(Odd.Json()["boot_order"].is_null());
  EXPECT_TRUE(Contains(Odd.Json()["problems"][0], "BootOrder: 3 bytes, not a whole number of 2-byte values"));
  Outcome Missing = Command({"boot", Dir + "/absent"});
  EXPECT_EQ(Missing.Status, 1);
  EXPECT_TRUE(Contains(Missing.Err, "cannot read the directory"));
  EXPECT_FALSE(Contains(Missing.Err, "command")) << Missing.Err;
  // A word that is no folder may be a mistyped command.
  Outcome Word = Command({"boot", "frobnicate"});
  EXPECT_EQ(Word.Status, 1);
  EXPECT_TRUE(Contains(Word.Err,
                       "frobnicate: No such file or directory (nor is it a command of devpath boot: "
                       "'devpath boot --help' lists them)"))
      << Word.Err;
}

}  // namespace
