// What people paste and type into the host library: the File(NAME) form of a
// file path, the "dp:" lines of a listing as one path each, the nearest
// keyword for an unknown one, the line and column of a place in a text of
// several lines, and what a broken load option holds before its break.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "devpath_core.h"

namespace {

// The result is not checked for an error, so callers must pass valid hexadecimal.
devpath::Bytes Hex(std::string_view Text) {
  return devpath::ParseHex(Text).Value;
}

// A file-path node of Name, then the end-of-path node.
std::string FilePathHex(std::u16string_view Name) {
  // Type 4, subtype 4, then the length, low byte first: a 4-byte header plus two bytes for each
  // character and the terminator. "\EFI\x" has 6 characters, so 4 + 2 * 7 = 18. The high byte is
  // fixed at 0, so Name may have at most 124 characters (4 + 2 * 125 = 254).
  devpath::Bytes Node = {0x04, 0x04, uint8_t(4 + 2 * (Name.size() + 1)), 0};
  // Adding u'\0' puts a real terminator into the string, so the loop writes it like the other
  // characters.
  for (char16_t Unit : std::u16string(Name) + u'\0') {
    // Each UTF-16 unit is stored low byte first.
    Node.push_back(uint8_t(Unit));
    Node.push_back(uint8_t(Unit >> 8));
  }
  return devpath::ToHex(Node) + "7FFF0400";
}

// Hex is the whole expected path with its end node. Warnings is compared as a whole, so an empty
// list means that the text must convert without a note.
struct FileFormCase {
  const char16_t *Text;
  std::string Hex;
  std::vector<std::string> Warnings;
};

TEST(DevpathInputForms, FileFormBuildsTheBarePathsNodeWithANote) {
  // Places in the notes count characters from 1: "Pci(0x1,0x0)/" takes 13, so the File form after
  // it is at 14. In the bytes of a Pci node the second parameter comes first, so Pci(0x1,0x0) ends
  // in 00 01.
  const FileFormCase Cases[] = {
      {u"File(\\EFI\\debian\\grubx64.efi)",
       FilePathHex(u"\\EFI\\debian\\grubx64.efi"),
       {"character 1: \"File(\\EFI\\debian\\grubx64.efi)\" is read as the file path "
        "\"\\EFI\\debian\\grubx64.efi\", whose standard text is the bare path"}},
      {u"Pci(0x1,0x0)/File(\\EFI\\x)",
       "010106000001" + FilePathHex(u"\\EFI\\x"),
       {"character 14: \"File(\\EFI\\x)\" is read as the file path \"\\EFI\\x\", whose standard text is the "
        "bare path"}},
      // The name runs to the closing parenthesis: commas, slashes and
      // balanced parentheses are part of it, as in any file name.
      {u"File(a,b/c(1))",
       FilePathHex(u"a,b/c(1)"),
       {"character 1: \"File(a,b/c(1))\" is read as the file path \"a,b/c(1)\", whose standard text is the "
        "bare path"}},
      // Only the outer form goes: a file literally named File(x).
      {u"File(File(x))",
       FilePathHex(u"File(x)"),
       {"character 1: \"File(File(x))\" is read as the file path \"File(x)\", whose standard text is "
        "the bare path"}},
      {u"\\EFI\\x", FilePathHex(u"\\EFI\\x"), {}},
  };
  for (const FileFormCase &Case : Cases) {
    devpath::Result<devpath::DevicePath> Path = devpath::TextToPath(std::u16string_view(Case.Text));
    ASSERT_TRUE(Path.Ok()) << Path.Error->Message;
    EXPECT_EQ(devpath::ToHex(Path.Value.Data), Case.Hex);
    EXPECT_EQ(Path.Warnings, Case.Warnings);
  }
}

TEST(DevpathInputForms, FileFormEdgesAndTheFileNamedLikeIt) {
  // In "File()" the place is the closing parenthesis, where a name should have begun. In the
  // second text it is the unmatched "(" itself, after 9 characters of "Pci(0,0)/" and 4 of "File".
  // Keywords are case-sensitive, so "file" is unknown and not another spelling of the form.
  const std::pair<const char16_t *, const char *> Errors[] = {
      {u"File()", "character 6: empty node"},
      {u"Pci(0,0)/File(", "character 14: \"(\" is never closed"},
      {u"file(x)", "character 1: unknown keyword \"file\" (did you mean \"File\"?)"},
  };
  for (const auto &[Text, Message] : Errors) {
    devpath::Result<devpath::DevicePath> Path = devpath::TextToPath(std::u16string_view(Text));
    ASSERT_FALSE(Path.Ok());
    EXPECT_EQ(Path.Error->Message, Message);
  }
  // A node's length is a 16-bit field. With 32765 characters it would be 4 + 2 * 32766 = 65536,
  // one more than the field can hold.
  std::u16string Long = u"File(" + std::u16string(32765, u'a') + u")";
  EXPECT_EQ(devpath::TextToPath(std::u16string_view(Long)).Error->Message,
            "character 6: file path of 32765 characters does not fit a node");
  // The cut keeps the 5 characters of "File(" and 32764 of the name. That gives 4 + 2 * 32765 =
  // 65534 bytes, the longest file path that fits, since the length grows in steps of 2.
  EXPECT_TRUE(devpath::TextToPath(std::u16string_view(Long.substr(0, 32769) + u")")).Ok());
  // A file named File(x) prints as File(x), which reads back as the file x:
  // its text does not convert back, and says so.
  devpath::Result<devpath::DevicePath> Named = devpath::RenderPath(Hex(FilePathHex(u"File(x)")));
  ASSERT_TRUE(Named.Ok());
  EXPECT_EQ(Named.Value.Utf8Text(), "File(x)");
  EXPECT_TRUE(Named.Value.Nodes[0].TextLoses);
  ASSERT_EQ(Named.Warnings.size(), 1u);
  // The first 16 digits are the 8 bytes of the node for "x" (4 of header, 2 of name, 2 of
  // terminator), without the end-of-path node that FilePathHex appends.
  EXPECT_NE(
      Named.Warnings[0].find("\"File(x)\" reads back as other bytes: " + FilePathHex(u"x").substr(0, 16)),
      std::string::npos)
      << Named.Warnings[0];
}

TEST(DevpathInputForms, UnknownKeywordsNameTheNearestOnes) {
  // "Uni" is one edit away from both "Unit" (a letter added) and "Uri" (a letter changed), so both
  // are named. "PicRoot" has two neighbouring letters swapped. In the Boot0000 line the keyword is
  // what stands before the parenthesis, spaces and tab included, and the message shows the tab as
  // \x09. With nothing near enough, the message ends without a question.
  const std::pair<const char16_t *, const char *> Cases[] = {
      {u"Pcii(0x1,0x0)", "character 1: unknown keyword \"Pcii\" (did you mean \"Pci\"?)"},
      {u"pci(0x1,0x0)", "character 1: unknown keyword \"pci\" (did you mean \"Pci\"?)"},
      {u"Pci(0,0)/PCIROOT(0)", "character 10: unknown keyword \"PCIROOT\" (did you mean \"PciRoot\"?)"},
      {u"UsbHid(1,2,3,4)", "character 1: unknown keyword \"UsbHid\" (did you mean \"UsbHID\"?)"},
      // Case ranks before an edit: "Acpi" is a keyword, "ACPI" is not.
      {u"ACPI(1,2)", "character 1: unknown keyword \"ACPI\" (did you mean \"Acpi\"?)"},
      {u"Wifi(x)", "character 1: unknown keyword \"Wifi\" (did you mean \"Wi-Fi\"?)"},
      {u"PicRoot(0)", "character 1: unknown keyword \"PicRoot\" (did you mean \"PciRoot\"?)"},
      {u"Uni(1)", "character 1: unknown keyword \"Uni\" (did you mean \"Unit\" or \"Uri\"?)"},
      {u"Nope(1)", "character 1: unknown keyword \"Nope\""},
      {u"Boot0000* debian\tHD(1)", "character 1: unknown keyword \"Boot0000* debian\\x09HD\""},
      {u"(1)", "character 1: unknown keyword \"\""},
  };
  for (const auto &[Text, Message] : Cases) {
    devpath::Result<devpath::DevicePath> Path = devpath::TextToPath(std::u16string_view(Text));
    ASSERT_FALSE(Path.Ok()) << Message;
    EXPECT_EQ(Path.Error->Message, Message);
  }
  // A keyword far longer than any costs no comparisons and gets no guess.
  EXPECT_TRUE(devpath::NearestKeywords(std::u16string(100000, u'P')).empty());
}

TEST(DevpathInputForms, PlacesInATextOfSeveralLinesHaveLineAndColumn) {
  const std::pair<const char16_t *, const char *> TextErrors[] = {
      {u"Pci(0,0)/Nope(1)", "character 10: unknown keyword \"Nope\""},
      {u"Pci(0,0)x\n", "character 9: text after the closing parenthesis"},
      // A line break inside a path belongs to the node text it starts.
      {u"Pci(0,0),\r\nNope(1)", "line 1, column 10 (character 10): unknown keyword \"\\x0D\\x0ANope\""},
      {u"\\EFI\\a\n\\EFI\\b)", "line 2, column 7 (character 14): \")\" without a matching \"(\""},
      {u"\\a\r\nb/Nope(1)", "line 2, column 3 (character 7): unknown keyword \"Nope\""},
      {u"Pci(0,0)x\nPci(1,0)", "line 1, column 9 (character 9): text after the closing parenthesis"},
  };
  for (const auto &[Text, Message] : TextErrors) {
    devpath::Result<devpath::DevicePath> Path = devpath::TextToPath(std::u16string_view(Text));
    ASSERT_FALSE(Path.Ok()) << Message;
    EXPECT_EQ(Path.Error->Message, Message);
  }
  // Warnings give their place in the same way as errors. "\a", the break and "b/" take 5
  // characters, so Pci is character 6 and column 3 of the second line.
  devpath::Result<devpath::DevicePath> Warned = devpath::TextToPath(std::u16string_view(u"\\a\nb/Pci(zz,0)"));
  ASSERT_TRUE(Warned.Ok());
  ASSERT_EQ(Warned.Warnings.size(), 1u);
  EXPECT_EQ(Warned.Warnings[0].rfind("line 2, column 3 (character 6): node \"Pci(zz,0)\", ", 0), 0u)
      << Warned.Warnings[0];

  // Places refer to the text as pasted, not to the digits alone. In the last case "x" and its line
  // break take 2 characters, so column 36 of the dp line is character 38. The odd digit is
  // reported where it stands, not at the end of the text.
  const std::pair<const char *, const char *> BytesErrors[] = {
      {"01 0g", "character 5: \"g\" is not a hexadecimal digit"},
      {"01 0g\n", "character 5: \"g\" is not a hexadecimal digit"},
      {"01 02\n03 0g\n", "line 2, column 5 (character 11): \"g\" is not a hexadecimal digit"},
      {"x\n  dp: 01 01 06 00 02 01 / 7f ff 04 0\n",
       "line 2, column 36 (character 38): odd number of hexadecimal digits: this digit has no pair"},
  };
  for (const auto &[Text, Message] : BytesErrors) {
    devpath::Result<devpath::Bytes> Read = devpath::ReadPastedBytes(Text);
    ASSERT_FALSE(Read.Ok()) << Message;
    EXPECT_EQ(Read.Error->Message, Message);
  }
}

TEST(DevpathInputForms, EachDpLineOfAListingIsAPathOfItsOwn) {
  const std::string Listing =
      "Boot0001* Disk\tPci(0x1,0x2)\n"
      "      dp: 01 01 06 00 02 01 / 7f ff 04 00\n"
      "Boot0002* Other\tPci(0x3,0x0)\n"
      "      dp: 01 01 06 00 00 03 / 7f ff 04 0g\n"
      "      dp: 01 01 06 00 00 04 / 7f ff 04 00\n";
  std::vector<devpath::PastedPath> Paths = devpath::ReadPastedPaths(Listing);
  ASSERT_EQ(Paths.size(), 3u);
  EXPECT_EQ(Paths[0].Line, 2u);
  // Text keeps the indentation of the line and leaves out its line break.
  EXPECT_EQ(Paths[0].Text, "      dp: 01 01 06 00 02 01 / 7f ff 04 00");
  EXPECT_EQ(devpath::ToHex(Paths[0].Read.Value), "0101060002017FFF0400");
  EXPECT_EQ(Paths[1].Line, 4u);
  // The error counts from the start of the listing: the three lines before hold 28, 42 and 29
  // characters with their breaks, and 99 + 41 = 140.
  ASSERT_FALSE(Paths[1].Read.Ok());
  EXPECT_EQ(Paths[1].Read.Error->Message,
            "line 4, column 41 (character 140): \"g\" is not a hexadecimal digit");
  EXPECT_EQ(Paths[2].Line, 5u);
  EXPECT_EQ(devpath::ToHex(Paths[2].Read.Value), "0101060000047FFF0400");
  // Read as one, the lines still run together, as before.
  EXPECT_FALSE(devpath::ReadPastedBytes(Listing).Ok());

  // Any other form is one path.
  std::vector<devpath::PastedPath> One = devpath::ReadPastedPaths("01 01 06 00\n02 01 7F FF 04 00\n");
  ASSERT_EQ(One.size(), 1u);
  EXPECT_EQ(One[0].Line, 1u);
  EXPECT_EQ(devpath::ToHex(One[0].Read.Value), "0101060002017FFF0400");
  // Asking for the Dp form explicitly does not yield an empty list when no such line exists: there
  // is one entry, and it carries the error.
  std::vector<devpath::PastedPath> NoDp = devpath::ReadPastedPaths("no dp line", devpath::PastedFormat::Dp);
  ASSERT_EQ(NoDp.size(), 1u);
  EXPECT_EQ(NoDp[0].Read.Error->Message, "no \"dp:\" line");
}

// Name is more than a label: the test expects a full decode for the case named "whole" and a
// failure for the others.
struct PartialCase {
  const char *Name;
  std::string Hex;
  devpath::VariableFraming Framing;
  // What decodes, as Summary gives it.
  const char *Expected;
};

// "variable 7, attributes 1, "Net", paths [...], broken "..." from 14,
// data 0, breaks at 20", each part left out when it is not there.
std::string Summary(const devpath::PartialLoadOption &Partial) {
  std::string Text;
  // The separator goes in front of a part, and only when something is already there, so a missing
  // first part leaves no stray comma.
  auto Add = [&Text](const std::string &Part) { Text += (Text.empty() ? "" : ", ") + Part; };
  if (Partial.VariableAttributes) {
    Add("variable " + std::to_string(*Partial.VariableAttributes));
  }
  if (Partial.Attributes) {
    Add("attributes " + std::to_string(*Partial.Attributes));
  }
  if (Partial.Description) {
    Add("\"" + devpath::Utf16ToUtf8(*Partial.Description) + "\"");
  }
  std::string Paths;
  for (const devpath::DevicePath &Path : Partial.Paths) {
    Paths += (Paths.empty() ? "" : " ") + Path.Utf8Text();
  }
  // The brackets are printed even when no path decoded, which keeps an empty list visible in the
  // expected text.
  Add("paths [" + Paths + "]");
  if (const std::optional<devpath::DevicePath> &Broken = Partial.BrokenPath) {
    // The broken path should hold just the nodes before the break, with no end node supplied for
    // it. all_of is true for an empty list, so a break at the first node passes too.
    bool NodesOnly =
        std::all_of(Broken->Nodes.begin(), Broken->Nodes.end(),
                    [](const devpath::PathNode &Node) { return Node.Role == devpath::NodeRole::Node; });
    // BaseOffset is where the path starts in the whole input, and the size counts its decoded
    // bytes. Their sum is the place of the break: 14 + 6 = 20.
    Add("broken \"" + Broken->Utf8Text() + "\" from " + std::to_string(Broken->BaseOffset) + " of " +
        std::to_string(Broken->Data.size()) + " bytes" + (NodesOnly ? "" : " with an end node"));
  }
  if (Partial.OptionalDataLength) {
    Add("data " + std::to_string(*Partial.OptionalDataLength));
  }
  // 0 stands both for a whole option and for a break in the header at the very start, so this part
  // alone does not tell the two apart.
  Add("breaks at " + std::to_string(Partial.BreaksAt));
  return Text;
}

// Attributes 1, then the list length, then "Net" and its terminator.
std::string Header(const char *ListLength) {
  // ListLength is four hexadecimal digits, low byte first. The header takes 4 + 2 + 6 + 2 = 14
  // bytes, so the path list starts at offset 14, or at 18 behind an attribute prefix.
  return std::string("01000000") + ListLength + "4E0065007400" + "0000";
}

TEST(DevpathInputForms, ABrokenLoadOptionShowsWhatDecodesBeforeTheBreak) {
  using devpath::VariableFraming;
  // This node has 6 bytes and the end node 4, so one whole path gives a list length of 10, written
  // 0A00.
  const std::string Pci = "010106000019";
  const std::string End = "7FFF0400";
  // "030B3000" is a node header claiming 0x30 = 48 bytes with 4 left in the list, so it breaks at
  // its own start. A list length of 255 breaks at 4, where the length field stands. In "automatic"
  // the bare reading takes 07000000 as attributes, 0100 as a list length of 1 and the next 0000 as
  // an empty description; the list starts at 8, and 28 - 9 = 19 bytes are left as data.
  const PartialCase Cases[] = {
      {"whole", Header("0A00") + Pci + End + "AABB", VariableFraming::Bare,
       "attributes 1, \"Net\", paths [Pci(0x19,0x0)], data 2, breaks at 0"},
      {"short header", "010000", VariableFraming::Bare, "paths [], breaks at 0"},
      {"unterminated description", "010000000A004E00", VariableFraming::Bare,
       "attributes 1, paths [], breaks at 6"},
      {"list past the end", Header("FF00") + Pci + End, VariableFraming::Bare,
       "attributes 1, \"Net\", paths [], breaks at 4"},
      {"second node runs past", Header("0A00") + Pci + "030B3000", VariableFraming::Bare,
       "attributes 1, \"Net\", paths [], broken \"Pci(0x19,0x0)\" from 14 of 6 bytes, data 0, breaks at 20"},
      {"first node of length 0", Header("0400") + "01010000", VariableFraming::Bare,
       "attributes 1, \"Net\", paths [], broken \"\" from 14 of 0 bytes, data 0, breaks at 14"},
      {"second path without an end", Header("1000") + Pci + End + Pci, VariableFraming::Bare,
       "attributes 1, \"Net\", paths [Pci(0x19,0x0)], broken \"Pci(0x19,0x0)\" from 24 of 6 bytes, data 0, "
       "breaks at 30"},
      {"efivarfs", "07000000" + Header("0A00") + Pci + "030B3000" + "EE", VariableFraming::Efivarfs,
       "variable 7, attributes 1, \"Net\", paths [], broken \"Pci(0x19,0x0)\" from 18 of 6 bytes, data 1, "
       "breaks at 24"},
      // Neither reading decodes: the automatic framing gives the bare one's,
      // whose one-byte list has no room for a node header.
      {"automatic", "07000000" + Header("0C00") + Pci + "030B3000", VariableFraming::Automatic,
       "attributes 7, \"\", paths [], broken \"\" from 8 of 0 bytes, data 19, breaks at 8"},
  };
  for (const PartialCase &Case : Cases) {
    SCOPED_TRACE(Case.Name);
    devpath::Bytes Data = Hex(Case.Hex);
    devpath::PartialLoadOption Partial = devpath::DecodeLoadOptionPartly(Data, Case.Framing);
    EXPECT_EQ(Summary(Partial), Case.Expected);
    devpath::Result<devpath::LoadOption> Decoded = devpath::DecodeLoadOption(Data, Case.Framing);
    EXPECT_EQ(Decoded.Ok(), std::string_view(Case.Name) == "whole");
    if (!Decoded.Ok()) {
      // The strict decoder stops where the partial one does, so a caller can show both results
      // side by side.
      EXPECT_EQ(Partial.BreaksAt, Decoded.Error->Position);
    }
  }
}

}  // namespace
