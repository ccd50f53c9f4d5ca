// The ACPI family's tests: round trips of the ten keywords, the EISA ids, the
// expanded printer's modes and its strings read no further than the node, the
// _ADR list, and the texts too long for a node.
#include "devicepath/layout/acpi.h"

#include "common/sim_fixture.h"
#include "node_helpers.h"

namespace {

using devpath_test::Bytes;
using devpath_test::CheckRoundTrips;
using devpath_test::HexBytes;
using devpath_test::HexString;
using devpath_test::ParseNodeText;
using devpath_test::PrintNode;
using devpath_test::RoundTrip;

class AcpiNodes : public SimFirmwareTest {};

struct EisaCase {
  const char16_t *Text;
  UINT32 Id;
};

const EisaCase kEisaIds[] = {
    {u"PNP0A03", 0x0A0341D0},
    {u"pnp0a03", 0x0A0341D0},
    {u"PNP0x0A03", 0x0A0341D0},
    {u"PNP", 0x000041D0},
    {u"PNP  0A03", 0x0A0341D0},
    {u"ABC1234", 0x12340443},
    // Only the low 16 bits of the number reach the id; overflow reads as all ones.
    {u"PNP12345", 0x234541D0},
    {u"PNP99999999999999999999", 0xFFFF41D0},
    {u"PNPxyz", 0x000041D0},
    // Letter codes past "Z" and below "A" keep their five bits.
    {u"@[_0001", 0x0001037F},
    // Fewer than three characters: no id at all, and nothing past the text is read.
    {u"", 0},
    {u"0", 0},
    {u"PN", 0},
};

TEST_F(AcpiNodes, EisaIdsFromText) {
  for (const EisaCase &Case : kEisaIds) {
    // The text is copied to a buffer of its exact length, terminator included,
    // so that a read past it shows under the address sanitizer.
    std::u16string Text(Case.Text);
    std::vector<CHAR16> Exact(Text.begin(), Text.end());
    Exact.push_back(0);
    EXPECT_EQ(EisaIdFromText(Exact.data()), Case.Id) << Printable(Case.Text);
  }
}

const RoundTrip kAcpi[] = {
    {u"Acpi(PNP0A03,0)", "02 01 0C 00 D0 41 03 0A 00 00 00 00", u"PciRoot(0x0)"},
    {u"Acpi(pnp0a03,0)", "02 01 0C 00 D0 41 03 0A 00 00 00 00", u"PciRoot(0x0)"},
    {u"Acpi(PNP0A08,0x1)", "02 01 0C 00 D0 41 08 0A 01 00 00 00", u"PcieRoot(0x1)"},
    {u"Acpi(PNP0604,2)", "02 01 0C 00 D0 41 04 06 02 00 00 00", u"Floppy(0x2)"},
    {u"Acpi(PNP0301,0)", "02 01 0C 00 D0 41 01 03 00 00 00 00", u"Keyboard(0x0)"},
    {u"Acpi(PNP0501,1)", "02 01 0C 00 D0 41 01 05 01 00 00 00", u"Serial(0x1)"},
    {u"Acpi(PNP0401,0)", "02 01 0C 00 D0 41 01 04 00 00 00 00", u"ParallelPort(0x0)"},
    // Other PNP products keep "Acpi" and print their number in upper case.
    {u"Acpi(PNP0c09,0x2)", "02 01 0C 00 D0 41 09 0C 02 00 00 00", u"Acpi(PNP0C09,0x2)"},
    // The UID keeps its low 32 bits.
    {u"Acpi(PNP0C09,0x1FFFFFFFF)", "02 01 0C 00 D0 41 09 0C FF FF FF FF", u"Acpi(PNP0C09,0xFFFFFFFF)"},
    // A HID that is no PNP id prints as a number, which the parser would take
    // for letters.
    {u"Acpi(ABC1234,0)", "02 01 0C 00 43 04 34 12 00 00 00 00", u"Acpi(0x12340443,0x0)", nullptr, false},
    {u"Acpi()", "02 01 0C 00 00 00 00 00 00 00 00 00", u"Acpi(0x00000000,0x0)", nullptr, false},
};

const RoundTrip kShortcuts[] = {
    {u"PciRoot(0)", "02 01 0C 00 D0 41 03 0A 00 00 00 00", u"PciRoot(0x0)"},
    {u"PcieRoot(0x10)", "02 01 0C 00 D0 41 08 0A 10 00 00 00", u"PcieRoot(0x10)"},
    {u"Floppy(1)", "02 01 0C 00 D0 41 04 06 01 00 00 00", u"Floppy(0x1)"},
    {u"Keyboard()", "02 01 0C 00 D0 41 01 03 00 00 00 00", u"Keyboard(0x0)"},
    // Only the first parameter is read.
    {u"Serial(1,2)", "02 01 0C 00 D0 41 01 05 01 00 00 00", u"Serial(0x1)"},
    {u"ParallelPort(4294967297)", "02 01 0C 00 D0 41 01 04 01 00 00 00", u"ParallelPort(0x1)"},
};

// ShortText is the DisplayOnly form here: no ACPI printer reads AllowShortcuts.
const RoundTrip kAcpiEx[] = {
    {u"AcpiEx(HWP0002,PNP0A03,0x5,MyHid,MyCid,MyUid)",
     "02 02 22 00  F0 22 02 00  05 00 00 00  D0 41 03 0A  4D 79 48 69 64 00  4D 79 55 69 64 00  4D 79 43 69 "
     "64 00",
     u"AcpiEx(HWP0002,PNP0A03,0x5,MyHid,MyCid,MyUid)", u"PciRoot(0x5)"},
    // A CID of PNP0A03 makes a PciRoot unless the HID is a PcieRoot; the
    // vendor letters play no part.
    {u"AcpiEx(ABC0A08,XYZ0A03,0,h,c,u)",
     "02 02 16 00  43 04 08 0A  00 00 00 00  3A 63 03 0A  68 00 75 00 63 00",
     u"AcpiEx(ABC0A08,XYZ0A03,0x0,h,c,u)", u"PcieRoot(u)"},
    {u"AcpiEx(HWP0002,PNP0A08,0,h,,u)", "02 02 15 00  F0 22 02 00  00 00 00 00  D0 41 08 0A  68 00 75 00 00",
     u"AcpiEx(HWP0002,PNP0A08,0x0,h,,u)", u"PcieRoot(u)"},
    // No root bridge: the display form shows a string for a zero id or UID.
    {u"AcpiEx(@@@0000,ACME0001,0,MyHid,,7)",
     "02 02 19 00  00 00 00 00  00 00 00 00  6D 04 01 00  4D 79 48 69 64 00  37 00 00",
     u"AcpiEx(@@@0000,ACM0001,0x0,MyHid,,7)", u"AcpiEx(MyHid,ACM0001,7)"},
    {u"AcpiEx(ACM0001,ACM0002,0x9,,c,)", "02 02 14 00  6D 04 01 00  09 00 00 00  6D 04 02 00  00 00 63 00",
     u"AcpiEx(ACM0001,ACM0002,0x9,,c,)", u"AcpiEx(ACM0001,ACM0002,0x9)"},
    // Empty HIDSTR and CIDSTR with a UIDSTR print in the "AcpiExp" form,
    // which drops the UID.
    {u"AcpiEx(PNP0A03,@@@0000,0x5,,,abc)",
     "02 02 16 00  D0 41 03 0A  05 00 00 00  00 00 00 00  00 61 62 63 00 00", u"AcpiExp(PNP0A03,0,abc)",
     u"PciRoot(0x5)", false},
    {u"AcpiEx(PNP0A03,@@@0000,0x0,,,)", "02 02 13 00  D0 41 03 0A  00 00 00 00  00 00 00 00  00 00 00",
     u"AcpiEx(PNP0A03,@@@0000,0x0,,,)", u"PciRoot()"},
    // A CID text shorter than three characters is no id.
    {u"AcpiEx(ACM0001,0,0,,,)", "02 02 13 00  6D 04 01 00  00 00 00 00  00 00 00 00  00 00 00",
     u"AcpiEx(ACM0001,@@@0000,0x0,,,)", u"AcpiEx(ACM0001,,)"},
    // Strings keep the low byte of each code unit.
    {u"AcpiEx(ACM0001,ACM0002,1,\u0141x,,\u00E9)",
     "02 02 16 00  6D 04 01 00  01 00 00 00  6D 04 02 00  41 78 00 E9 00 00",
     u"AcpiEx(ACM0001,ACM0002,0x1,Ax,,\u00E9)", u"AcpiEx(ACM0001,ACM0002,0x1)"},
    {u"AcpiEx()", "02 02 13 00  00 00 00 00  00 00 00 00  00 00 00 00  00 00 00",
     u"AcpiEx(@@@0000,@@@0000,0x0,,,)", u"AcpiEx(,,)"},
};

const RoundTrip kAcpiExp[] = {
    {u"AcpiExp(PNP0A03,0,ABC)", "02 02 16 00  D0 41 03 0A  00 00 00 00  00 00 00 00  00 41 42 43 00 00",
     u"AcpiExp(PNP0A03,0,ABC)", u"PciRoot(ABC)"},
    {u"AcpiExp(PNP0A08,PNP0A03,ECAM)",
     "02 02 17 00  D0 41 08 0A  00 00 00 00  D0 41 03 0A  00 45 43 41 4D 00 00",
     u"AcpiExp(PNP0A08,PNP0A03,ECAM)", u"PcieRoot(ECAM)"},
    {u"AcpiExp(ACM0001,ACM0002,x)", "02 02 14 00  6D 04 01 00  00 00 00 00  6D 04 02 00  00 78 00 00",
     u"AcpiExp(ACM0001,ACM0002,x)"},
    // A CID text that starts with "0" is no CID.
    {u"AcpiExp(PNP0A03,0ABC,X)", "02 02 14 00  D0 41 03 0A  00 00 00 00  00 00 00 00  00 58 00 00",
     u"AcpiExp(PNP0A03,0,X)", u"PciRoot(X)"},
    // Without a UIDSTR the node takes the full form.
    {u"AcpiExp(ACM0001,,)", "02 02 13 00  6D 04 01 00  00 00 00 00  00 00 00 00  00 00 00",
     u"AcpiEx(ACM0001,@@@0000,0x0,,,)", u"AcpiEx(ACM0001,,)"},
};

const RoundTrip kAcpiAdr[] = {
    {u"AcpiAdr()", "02 03 08 00  00 00 00 00", u"AcpiAdr(0x0)"},
    {u"AcpiAdr(0x80010100)", "02 03 08 00  00 01 01 80", u"AcpiAdr(0x80010100)"},
    {u"AcpiAdr(1,2,3)", "02 03 10 00  01 00 00 00  02 00 00 00  03 00 00 00", u"AcpiAdr(0x1,0x2,0x3)"},
    // The first empty parameter ends the list.
    {u"AcpiAdr(1,,3)", "02 03 08 00  01 00 00 00", u"AcpiAdr(0x1)"},
    {u"AcpiAdr(,5)", "02 03 08 00  00 00 00 00", u"AcpiAdr(0x0)"},
    {u"AcpiAdr(0x100000002,7,)", "02 03 0C 00  02 00 00 00  07 00 00 00", u"AcpiAdr(0x2,0x7)"},
};

TEST_F(AcpiNodes, AcpiRoundTrips) {
  CheckRoundTrips(kAcpi);
}
TEST_F(AcpiNodes, ShortcutRoundTrips) {
  CheckRoundTrips(kShortcuts);
}
TEST_F(AcpiNodes, AcpiExRoundTrips) {
  CheckRoundTrips(kAcpiEx);
}
TEST_F(AcpiNodes, AcpiExpRoundTrips) {
  CheckRoundTrips(kAcpiExp);
}
TEST_F(AcpiNodes, AcpiAdrRoundTrips) {
  CheckRoundTrips(kAcpiAdr);
}

// The forms that deliberately print another node.
// A fresh accumulator grows as the two appends of one value make it grow.
TEST_F(AcpiNodes, AdrGrowsAsItsAppends) {
  devpath_test::Bytes Node = devpath_test::HexBytes("02 03 08 00  00 01 01 80");
  EXPECT_EQ(devpath_test::SizeAfterPrinting(Node), devpath_test::SizeAfterAppends({18, 1}));
}

TEST_F(AcpiNodes, DisplayFormsParseIntoOtherNodes) {
  // PciRoot(ABC) is an ACPI node (sub-type 1) with UID 0, not the expanded one.
  std::optional<Bytes> Node = ParseNodeText(u"PciRoot(ABC)");
  ASSERT_TRUE(Node.has_value());
  EXPECT_EQ(HexString(*Node), "02 01 0C 00 D0 41 03 0A 00 00 00 00");
  // The AcpiExp form drops the UID of 5.
  Node = ParseNodeText(u"AcpiExp(PNP0A03,0,abc)");
  ASSERT_TRUE(Node.has_value());
  EXPECT_EQ(HexString(*Node), "02 02 16 00 D0 41 03 0A 00 00 00 00 00 00 00 00 00 61 62 63 00 00");
}

struct StringReadCase {
  const char *Node;  // an expanded node whose strings the length cuts short
  const char16_t *Text;
  const char16_t *DisplayText;
};

// The printer reads no string past the node's length: a string the node does
// not terminate ends with it, one that starts past it is empty.
const StringReadCase kUnterminatedStrings[] = {
    {"02 02 13 00  00 00 00 00  05 00 00 00  00 00 00 00  41 42 43", u"AcpiEx(@@@0000,@@@0000,0x5,ABC,,)",
     u"AcpiEx(ABC,,0x5)"},
    {"02 02 14 00  00 00 00 00  00 00 00 00  00 00 00 00  41 00 42 43", u"AcpiEx(@@@0000,@@@0000,0x0,A,,BC)",
     u"AcpiEx(A,,BC)"},
    {"02 02 13 00  D0 41 03 0A  00 00 00 00  00 00 00 00  00 55 49", u"AcpiExp(PNP0A03,0,UI)",
     u"PciRoot(UI)"},
    {"02 02 15 00  D0 41 01 05  00 00 00 00  00 00 00 00  00 00 43 49 44",
     u"AcpiEx(PNP0501,@@@0000,0x0,,CID,)", u"AcpiEx(PNP0501,CID,)"},
};

TEST_F(AcpiNodes, ExpandedPrinterReadsNoStringPastTheNode) {
  for (const StringReadCase &Case : kUnterminatedStrings) {
    SCOPED_TRACE(Case.Node);
    // PrintNode hands the printer the vector's own buffer, exactly as long
    // as the node: a read past it shows under the address sanitizer.
    Bytes Node = HexBytes(Case.Node);
    EXPECT_EQ(Printable(PrintNode(Node, FALSE, FALSE)), Printable(Case.Text));
    EXPECT_EQ(Printable(PrintNode(Node, TRUE, FALSE)), Printable(Case.DisplayText));
  }
}

// Nodes shorter than a row's layout take the generic form in the host walk.
TEST_F(AcpiNodes, NodesShorterThanTheirLayoutPrintGenerically) {
  const std::pair<const char *, const char16_t *> Cases[] = {
      {"02 01 0B 00  D0 41 03 0A  00 00 00", u"Path(0x2,0x1,D041030A000000)"},
      {"02 02 12 00  D0 41 03 0A  00 00 00 00  00 00 00 00  00 00",
       u"Path(0x2,0x2,D041030A00000000000000000000)"},
      {"02 03 07 00  01 02 03", u"Path(0x2,0x3,010203)"},
  };
  for (const auto &[Hex, Text] : Cases) {
    EXPECT_EQ(Printable(devpath::RenderNode(HexBytes(Hex), {}).value()), Printable(Text)) << Hex;
  }
}

// The _ADR printer takes its count from the length; a remainder of fewer
// than four bytes is dropped.
TEST_F(AcpiNodes, AdrPrinterCountsValuesFromTheLength) {
  EXPECT_EQ(Printable(PrintNode(HexBytes("02 03 0B 00  01 00 00 00  02 00 00"), FALSE, FALSE)),
            "AcpiAdr(0x1)");
  EXPECT_EQ(Printable(PrintNode(HexBytes("02 03 0F 00  01 00 00 00  02 00 00 00  03 00 00"), FALSE, FALSE)),
            "AcpiAdr(0x1,0x2)");
}

// The node is made for one value and grown once to its final length, however
// many values follow; a failed growth releases the node.
TEST_F(AcpiNodes, AdrNodeGrowsOnce) {
  size_t Runs = RunWithEachAllocationFailing([&] {
    std::u16string Text = u"1,2,3";
    EFI_DEVICE_PATH_PROTOCOL *Node = ParseAcpiAdrNode(Text.data());
    if (!Pool().FailureArmed()) {
      EXPECT_EQ(Node, nullptr);
    }
    if (Node != nullptr) {
      EXPECT_EQ(HexString(devpath_test::NodeBytes(Node)), "02 03 10 00 01 00 00 00 02 00 00 00 03 00 00 00");
      FreeBootPool(Node);
    }
  });
  EXPECT_EQ(Runs, 3u) << "one allocation for the node and one for its growth";
}

std::u16string Repeated(char16_t Unit, size_t Count) {
  return std::u16string(Count, Unit);
}

// Texts that fill the 16-bit length exactly build their node; one character
// or value more gives null rather than a node whose length lies.
TEST_F(AcpiNodes, TextsTooLongForTheLengthGiveNull) {
  const size_t Most = MaximumAcpiExtendedStringBytes;
  const NodeParserRow *AcpiEx = devpath_test::FindParserRow(u"AcpiEx");
  const NodeParserRow *AcpiExp = devpath_test::FindParserRow(u"AcpiExp");
  ASSERT_NE(AcpiEx, nullptr);
  ASSERT_NE(AcpiExp, nullptr);
  std::u16string Strings = Repeated(u'h', Most - 2) + u",c,u";
  std::optional<Bytes> Node = devpath::ParseNodeWith(AcpiEx->Parser, u"PNP0A03,0,0," + Strings);
  ASSERT_TRUE(Node.has_value());
  EXPECT_EQ(Node->size(), 0xFFFFu);
  EXPECT_EQ(NodeLength(reinterpret_cast<const EFI_DEVICE_PATH_PROTOCOL *>(Node->data())), 0xFFFF);
  EXPECT_FALSE(devpath::ParseNodeWith(AcpiEx->Parser, u"PNP0A03,0,0," + Strings + u"u").has_value());
  EXPECT_FALSE(devpath::ParseNodeWith(AcpiEx->Parser,
                                      u"PNP0A03,0,0," + Repeated(u'h', 40000) + u"," + Repeated(u'c', 40000))
                   .has_value());

  Node = devpath::ParseNodeWith(AcpiExp->Parser, u"PNP0A03,0," + Repeated(u'u', Most));
  ASSERT_TRUE(Node.has_value());
  EXPECT_EQ(Node->size(), 0xFFFFu);
  EXPECT_FALSE(devpath::ParseNodeWith(AcpiExp->Parser, u"PNP0A03,0," + Repeated(u'u', Most + 1)).has_value());

  std::u16string Values = u"1";
  for (size_t Index = 1; Index < MaximumAdrValues; Index++) {
    Values += u",1";
  }
  Node = devpath::ParseNodeWith(ParseAcpiAdrNode, Values);
  ASSERT_TRUE(Node.has_value());
  EXPECT_EQ(Node->size(), 4 + 4 * MaximumAdrValues);
  EXPECT_EQ(NodeLength(reinterpret_cast<const EFI_DEVICE_PATH_PROTOCOL *>(Node->data())), Node->size());
  EXPECT_FALSE(devpath::ParseNodeWith(ParseAcpiAdrNode, Values + u",2").has_value());
}

}  // namespace
