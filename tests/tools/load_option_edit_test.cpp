// make-load-option and edit-load-option: built entries decode to what was
// asked for, and an edit changes its one field and keeps every other byte.
#include <string>
#include <vector>

#include "devpath_runner.h"

namespace {

using devpath::Bytes;

// Each constant is a complete path with its closing 7F FF 04 00 node, so joining several gives a
// valid file-path list. This one is Pci(0x1,0x2): the function byte 02 comes before the device
// byte 01.
const Bytes kPci1 = Hex("0101060002017FFF0400");
const Bytes kPci2 = Hex("0101060000037FFF0400");
const Bytes kPci7 = Hex("0101060000077FFF0400");
// Type 03, subtype 20, length 6 and the two data bytes 12 AB. The edit tests use it as a node that
// must survive unchanged.
const Bytes kGeneric = Hex("0320060012AB7FFF0400");

// Appends the parts in the order given, with nothing between them; an empty part adds nothing.
Bytes Join(std::initializer_list<Bytes> Parts) {
  Bytes Out;
  for (const Bytes &Part : Parts) {
    Out.insert(Out.end(), Part.begin(), Part.end());
  }
  return Out;
}

TEST_F(DevpathTest, MakeLoadOptionBuildsWhatLoadOptionDecodes) {
  std::string File = Directory("make") + "/entry";
  // The three names add up to the expected attributes: active 0x1, hidden 0x8 and app 0x100 give
  // 0x109. Giving -p and --path once each shows that both forms add a path, in command-line order.
  Outcome Made =
      Command({"make-load-option", "-d", "Tools", "-p", "Pci(0x1,0x2)", "--path=Pci(0x3,0x0)", "--attributes",
               "active,hidden,app", "--data-text", "initrd=\\efi\\x", "-o", File, "--check"});
  ASSERT_EQ(Made.Status, 0) << Made.Err;
  // With -o the option goes to the file alone, and the check reports on standard error.
  EXPECT_EQ(Made.Out, "");
  EXPECT_EQ(Made.Err, "check: the option reads back as built\n");
  Bytes Text;
  // Widens each ASCII character to UTF-16 by adding a zero byte. The 13 characters and the
  // terminator after the loop make 28 bytes.
  for (char Character : std::string("initrd=\\efi\\x")) {
    Text.insert(Text.end(), {uint8_t(Character), 0});
  }
  Text.insert(Text.end(), {0, 0});
  EXPECT_EQ(ReadFile(File), LoadOption(0x109, u"Tools", Join({kPci1, kPci2}), Text));

  nlohmann::json Option = Command({"load-option", "--json", File}).Json();
  EXPECT_EQ(Option["description"], "Tools");
  EXPECT_EQ(Option["attribute_names"], nlohmann::json({"active", "hidden", "category app"}));
  EXPECT_EQ(Option["paths"][1]["text"], "Pci(0x3,0x0)");
  EXPECT_EQ(Option["optional_data"]["encoding"], "utf-16");
  // The terminator is stored in the file but does not appear in the decoded text.
  EXPECT_EQ(Option["optional_data"]["text"], "initrd=\\efi\\x");
}

struct MakeCase {
  const char *Name;
  std::vector<std::string> Arguments;  // after the description and path
  Bytes Expected;
};

TEST_F(DevpathTest, MakeLoadOptionFramingAttributesAndData) {
  std::string DataFile = Directory("make-data") + "/data";
  WriteFile(DataFile, {0xDE, 0xAD});
  // The efivarfs prefix defaults to 7 and becomes 3 when only non-volatile (1) and boot-service
  // (2) are named. Relative attributes start from the default, active: 0x1 plus force-reconnect
  // 0x2 gives 0x3. The base64 text AQI= decodes to the same 01 02 as the hex case.
  const MakeCase Cases[] = {
      {"defaults", {}, LoadOption(0x1, u"E", kPci1, {})},
      {"efivarfs", {"--efivarfs"}, Join({{7, 0, 0, 0}, LoadOption(0x1, u"E", kPci1, {})})},
      {"variable attributes",
       {"--efivarfs", "--variable-attributes", "non-volatile,boot-service"},
       Join({{3, 0, 0, 0}, LoadOption(0x1, u"E", kPci1, {})})},
      {"relative attributes", {"--attributes=+force-reconnect"}, LoadOption(0x3, u"E", kPci1, {})},
      {"no attributes", {"--attributes", "none"}, LoadOption(0x0, u"E", kPci1, {})},
      {"numeric attributes", {"--attributes", "0x80000000,active"}, LoadOption(0x80000001, u"E", kPci1, {})},
      {"hex data", {"--data-hex", "0x01, 0x02"}, LoadOption(0x1, u"E", kPci1, {1, 2})},
      {"base64 data",
       {"--data-hex", "AQI=", "--input-format", "base64"},
       LoadOption(0x1, u"E", kPci1, {1, 2})},
      {"file data", {"--data-file", DataFile}, LoadOption(0x1, u"E", kPci1, {0xDE, 0xAD})},
  };
  for (const MakeCase &Case : Cases) {
    std::vector<std::string> Arguments = {"make-load-option", "-d", "E", "-p", "Pci(0x1,0x2)", "--check"};
    Arguments.insert(Arguments.end(), Case.Arguments.begin(), Case.Arguments.end());
    Outcome Result = Command(Arguments);
    ASSERT_EQ(Result.Status, 0) << Case.Name << ": " << Result.Err;
    // Without -o the result is one line of hexadecimal. Comparing it exactly also shows that
    // --check adds nothing to standard output.
    EXPECT_EQ(Result.Out, devpath::ToHex(Case.Expected) + "\n") << Case.Name;
  }
}

TEST_F(DevpathTest, MakeLoadOptionAsJson) {
  Outcome Result = Command({"make-load-option", "--json", "--check", "-d", "E", "-p", "Pci(0x1,0x2)"});
  ASSERT_EQ(Result.Status, 0) << Result.Err;
  nlohmann::json Doc = Result.Json();
  EXPECT_TRUE(Doc["file"].is_null());
  EXPECT_EQ(Doc["hex"], devpath::ToHex(LoadOption(0x1, u"E", kPci1, {})));
  // Six bytes for the attributes (4) and the path-list length (2), four for "E" and its terminator
  // in UTF-16, and ten for the path.
  EXPECT_EQ(Doc["length"], 6 + 4 + 10);
  EXPECT_EQ(Doc["option"]["paths"][0]["hex"], devpath::ToHex(kPci1));
  EXPECT_EQ(Doc["check"]["survives"], true);
}

struct EditCase {
  const char *Name;
  std::vector<std::string> Arguments;
  Bytes Expected;  // the bare option after the edit
};

// The entry carries what a rebuild could lose: unknown attribute bits, a node
// without a printer, binary optional data, the efivarfs prefix.
TEST_F(DevpathTest, EditLoadOptionChangesOneFieldAndKeepsEveryOtherByte) {
  // Not valid as UTF-16 text because its length is odd, so it has to be carried through as plain
  // bytes.
  const Bytes Data = {0x01, 0xFE, 0x00};
  // Differs from the default prefix of 7, so an edit that wrote a fresh prefix would be caught.
  const Bytes Prefix = {0x27, 0, 0, 0};
  std::string Dir = Directory("edit");
  WriteFile(Dir + "/entry", Join({Prefix, LoadOption(0x80000109, u"Old", Join({kGeneric, kPci2}), Data)}));
  // Relative items change only the bits they name: 0x80000109 with 0x2 added and 0x100 removed is
  // 0x8000000B. An absolute list replaces the whole value, so "hidden" leaves 0x8 and drops even
  // the unknown top bit. Path numbers count from 1, so 2 replaces kPci2 and leaves kGeneric alone.
  const EditCase Cases[] = {
      {"nothing", {}, LoadOption(0x80000109, u"Old", Join({kGeneric, kPci2}), Data)},
      {"description", {"-d", "Débian"}, LoadOption(0x80000109, u"Débian", Join({kGeneric, kPci2}), Data)},
      {"deactivate", {"--attributes=-active"}, LoadOption(0x80000108, u"Old", Join({kGeneric, kPci2}), Data)},
      {"relative",
       {"--attributes=+force-reconnect,-app"},
       LoadOption(0x8000000B, u"Old", Join({kGeneric, kPci2}), Data)},
      {"absolute", {"-a", "hidden"}, LoadOption(0x8, u"Old", Join({kGeneric, kPci2}), Data)},
      {"path 2", {"-p", "2=Pci(0x7,0x0)"}, LoadOption(0x80000109, u"Old", Join({kGeneric, kPci7}), Data)},
      {"added path",
       {"--add-path", "Pci(0x7,0x0)"},
       LoadOption(0x80000109, u"Old", Join({kGeneric, kPci2, kPci7}), Data)},
      {"hex data", {"--data-hex", "01:02"}, LoadOption(0x80000109, u"Old", Join({kGeneric, kPci2}), {1, 2})},
      {"text data",
       {"--data-text", "a"},
       LoadOption(0x80000109, u"Old", Join({kGeneric, kPci2}), {'a', 0, 0, 0})},
      {"no data", {"--no-data"}, LoadOption(0x80000109, u"Old", Join({kGeneric, kPci2}), {})},
  };
  for (const EditCase &Case : Cases) {
    // The result goes to a second file, so each case starts from the same untouched entry.
    std::vector<std::string> Arguments = {"edit-load-option", Dir + "/entry", "-o", Dir + "/edited",
                                          "--check"};
    Arguments.insert(Arguments.end(), Case.Arguments.begin(), Case.Arguments.end());
    Outcome Result = Command(Arguments);
    ASSERT_EQ(Result.Status, 0) << Case.Name << ": " << Result.Err;
    // Compares the whole file, prefix included, so a change outside the edited field fails the
    // case.
    EXPECT_EQ(ReadFile(Dir + "/edited"), Join({Prefix, Case.Expected})) << Case.Name;
    Outcome Decoded = Command({"load-option", "--json", Dir + "/edited"});
    EXPECT_EQ(Decoded.Status, 0) << Case.Name << ": " << Decoded.Err;
    EXPECT_EQ(Decoded.Json()["variable_attributes"], 0x27) << Case.Name;
  }
  // In place, from standard input to standard output.
  Outcome InPlace = Command({"edit-load-option", Dir + "/entry", "-o", Dir + "/entry", "-d", "New"});
  // Input and output are the same file here, so the command must have read the entry in full
  // before it opens the file for writing.
  ASSERT_EQ(InPlace.Status, 0) << InPlace.Err;
  EXPECT_EQ(ReadFile(Dir + "/entry"),
            Join({Prefix, LoadOption(0x80000109, u"New", Join({kGeneric, kPci2}), Data)}));
  // A bare option has no prefix, and none may be added to the output.
  Bytes Bare = LoadOption(0x1, u"x", kPci1, {});
  Outcome Piped =
      Command({"edit-load-option", "--bare", "-", "-d", "y"}, std::string(Bare.begin(), Bare.end()));
  EXPECT_EQ(Piped.Out, devpath::ToHex(LoadOption(0x1, u"y", kPci1, {})) + "\n");
}

// Message is a part of standard error. The exit status is 1 for each case and so is not stored.
struct RefusedCase {
  const char *Name;
  std::vector<std::string> Arguments;
  const char *Message;
};

TEST_F(DevpathTest, MakeAndEditRefuseBadFieldsAndWriteNothing) {
  std::string Dir = Directory("refused");
  WriteFile(Dir + "/entry", LoadOption(0x1, u"x", kPci1, {}));
  // The six bytes hold only the attributes and a path-list length of 10. The file ends where the
  // description should begin, at offset 6.
  WriteFile(Dir + "/broken", {1, 0, 0, 0, 10, 0});
  std::vector<std::string> ManyPaths = {"make-load-option", "-d", "x", "-o", Dir + "/out"};
  // Each path takes 10 bytes, so 6554 of them make 65,540, just over the 65,535 that a 16-bit
  // length can hold; 6553 would still fit.
  for (int Index = 0; Index < 6554; Index++) {
    ManyPaths.insert(ManyPaths.end(), {"-p", "Pci(0x1,0x2)"});
  }
  const RefusedCase Cases[] = {
      {"bad path",
       {"make-load-option", "-d", "x", "-p", "Nope(1)", "-o", Dir + "/out"},
       "path \"Nope(1)\": character 1: unknown keyword \"Nope\""},
      {"bad attribute",
       {"make-load-option", "-d", "x", "-p", "Pci(0,0)", "-a", "shiny", "-o", Dir + "/out"},
       "--attributes: \"shiny\" is not one of active"},
      {"mixed attributes",
       {"make-load-option", "-d", "x", "-p", "Pci(0,0)", "-a", "active,+hidden", "-o", Dir + "/out"},
       "give every item with + or -"},
      {"bad data",
       {"make-load-option", "-d", "x", "-p", "Pci(0,0)", "--data-hex", "0G", "-o", Dir + "/out"},
       "--data-hex: character 2"},
      {"too many paths", ManyPaths, "65540 bytes does not fit its 16-bit length field"},
      {"path number",
       {"edit-load-option", Dir + "/entry", "-p", "2=Pci(0,0)", "-o", Dir + "/out"},
       "give N=TEXT with N from 1 to 1"},
      {"path text",
       {"edit-load-option", Dir + "/entry", "-p", "1=Pci(0", "-o", Dir + "/out"},
       "is never closed"},
      {"broken entry",
       {"edit-load-option", Dir + "/broken", "-d", "y", "-o", Dir + "/out"},
       "/broken: description at byte offset 6 has no terminator"},
  };
  for (const RefusedCase &Case : Cases) {
    Outcome Result = Command(Case.Arguments);
    EXPECT_EQ(Result.Status, 1) << Case.Name;
    EXPECT_TRUE(Contains(Result.Err, Case.Message)) << Case.Name << " gave: " << Result.Err;
    // All cases name the same output file, so each must leave it absent, even when the error is
    // found late, as with the oversized path list.
    EXPECT_FALSE(std::filesystem::exists(Dir + "/out")) << Case.Name;
  }
}

}  // namespace
