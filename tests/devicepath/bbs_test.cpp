// The BBS (legacy BIOS boot device) family: the round-trip table of "BBS", the
// nodes whose text does not parse back to them, descriptions the node does
// not terminate, and the longest description the 16-bit length allows.
#include "devicepath/layout/bbs.h"

#include "common/sim_fixture.h"
#include "node_helpers.h"

namespace {

using devpath_test::CheckRoundTrips;
using devpath_test::HexBytes;
using devpath_test::HexString;
using devpath_test::RoundTrip;

class BbsNodes : public SimFirmwareTest {};

// DisplayOnly leaves out the status flag.
const RoundTrip kBbs[] = {
    {u"BBS(Network,PXE,1)", "05 01 0C 00  06 00  01 00  50 58 45 00", u"BBS(Network,PXE,0x1)",
     u"BBS(Network,PXE)"},
    // Blanks stay in the description.
    {u"BBS(HD,Disk 0,0)", "05 01 0F 00  02 00  00 00  44 69 73 6B 20 30 00", u"BBS(HD,Disk 0,0x0)",
     u"BBS(HD,Disk 0)"},
    {u"BBS(Floppy,A,0x10)", "05 01 0A 00  01 00  10 00  41 00", u"BBS(Floppy,A,0x10)", u"BBS(Floppy,A)"},
    {u"BBS(CDROM,c,0)", "05 01 0A 00  03 00  00 00  63 00", u"BBS(CDROM,c,0x0)", u"BBS(CDROM,c)"},
    {u"BBS(PCMCIA,p,0)", "05 01 0A 00  04 00  00 00  70 00", u"BBS(PCMCIA,p,0x0)", u"BBS(PCMCIA,p)"},
    // A number from 1 to 6 prints as its name.
    {u"BBS(5,y,0)", "05 01 0A 00  05 00  00 00  79 00", u"BBS(USB,y,0x0)", u"BBS(USB,y)"},
    {u"BBS(0x80,BEV,0)", "05 01 0C 00  80 00  00 00  42 45 56 00", u"BBS(0x80,BEV,0x0)", u"BBS(0x80,BEV)"},
    // Names are case-sensitive: "hd" reads as the number 0.
    {u"BBS(hd,x,0)", "05 01 0A 00  00 00  00 00  78 00", u"BBS(0x0,x,0x0)", u"BBS(0x0,x)"},
    {u"BBS(7,,0xFFFF)", "05 01 09 00  07 00  FF FF  00", u"BBS(0x7,,0xFFFF)", u"BBS(0x7,)"},
    // Both numbers keep their low 16 bits.
    {u"BBS(0x10006,n,65537)", "05 01 0A 00  06 00  01 00  6E 00", u"BBS(Network,n,0x1)", u"BBS(Network,n)"},
    {u"BBS(USB)", "05 01 09 00  05 00  00 00  00", u"BBS(USB,,0x0)", u"BBS(USB,)"},
    {u"BBS()", "05 01 09 00  00 00  00 00  00", u"BBS(0x0,,0x0)", u"BBS(0x0,)"},
    // The description is 8-bit: each code unit keeps its low byte, so U+0141
    // becomes "A" and U+00E9 survives.
    {u"BBS(1,\u0141\u00E9,0)", "05 01 0B 00  01 00  00 00  41 E9 00", u"BBS(Floppy,A\u00E9,0x0)",
     u"BBS(Floppy,A\u00E9)"},
    // The description ends at the next comma.
    {u"BBS(1,a,b,2)", "05 01 0A 00  01 00  00 00  61 00", u"BBS(Floppy,a,0x0)", u"BBS(Floppy,a)"},
};

TEST_F(BbsNodes, BbsRoundTrips) {
  CheckRoundTrips(kBbs);
}

struct PrintCase {
  const char *Node;  // exactly the node's bytes, so that a read past them is a read past the buffer
  BOOLEAN DisplayOnly;
  const char16_t *Text;
  const char *ParsedBack;  // the node that Text builds; null when it is Node itself
};

const PrintCase kPrinted[] = {
    // The display-only text comes back with status flag 0.
    {"05 01 0C 00  06 00  01 00  50 58 45 00", TRUE, u"BBS(Network,PXE)",
     "05 01 0C 00  06 00  00 00  50 58 45 00"},
    // A comma in the description is not escaped: the text splits there.
    {"05 01 0C 00  01 00  01 00  61 2C 62 00", FALSE, u"BBS(Floppy,a,b,0x1)",
     "05 01 0A 00  01 00  00 00  61 00"},
    // A description the node does not terminate stops at the node's end; a
    // shorter length field wins over the bytes after it.
    {"05 01 0B 00  01 00  02 00  41 42 43", FALSE, u"BBS(Floppy,ABC,0x2)",
     "05 01 0C 00  01 00  02 00  41 42 43 00"},
    {"05 01 09 00  80 00  00 00  41 42 00", FALSE, u"BBS(0x80,A,0x0)", "05 01 0A 00  80 00  00 00  41 00"},
};

// A fresh accumulator grows as the two appends one by one make it grow.
TEST_F(BbsNodes, BbsGrowsAsItsAppends) {
  devpath_test::Bytes Node = devpath_test::HexBytes("05 01 0C 00  06 00  01 00  50 58 45 00");
  EXPECT_EQ(devpath_test::SizeAfterPrinting(Node), devpath_test::SizeAfterAppends({15, 5}));
}

TEST_F(BbsNodes, PrintedTextsAndWhatTheyBuild) {
  for (const PrintCase &Case : kPrinted) {
    SCOPED_TRACE(Case.Node);
    EXPECT_EQ(Printable(devpath_test::PrintNode(HexBytes(Case.Node), Case.DisplayOnly, FALSE)),
              Printable(Case.Text));
    std::optional<devpath_test::Bytes> Back = devpath_test::ParseNodeText(Case.Text);
    ASSERT_TRUE(Back.has_value());
    EXPECT_EQ(HexString(*Back), HexString(HexBytes(Case.ParsedBack)));
  }
}

// The longest description fills the 16-bit length exactly; one more
// character would make the length lie, so the parser refuses it.
TEST_F(BbsNodes, DescriptionTooLongForTheLengthIsRefused) {
  std::u16string Longest(MaximumBbsDescriptionLength, u'D');
  std::optional<devpath_test::Bytes> Node = devpath_test::ParseNodeText(u"BBS(HD," + Longest + u",1)");
  ASSERT_TRUE(Node.has_value());
  ASSERT_EQ(Node->size(), 0xFFFFu);
  EXPECT_EQ(NodeLength(reinterpret_cast<const EFI_DEVICE_PATH_PROTOCOL *>(Node->data())), 0xFFFF);
  EXPECT_EQ(Node->back(), 0);
  EXPECT_EQ((*Node)[Node->size() - 2], 'D');
  std::u16string Printed = devpath_test::PrintNode(*Node, FALSE, FALSE);
  EXPECT_EQ(Printed, u"BBS(HD," + Longest + u",0x1)");

  const NodeParserRow *Row = devpath_test::FindParserRow(u"BBS");
  ASSERT_NE(Row, nullptr);
  for (size_t Extra : {1u, 2u, 100000u}) {
    std::u16string TooLong = u"HD," + std::u16string(MaximumBbsDescriptionLength + Extra, u'D') + u",1";
    EXPECT_FALSE(devpath_test::ParseNodeWith(Row->Parser, TooLong).has_value()) << Extra;
  }
}

}  // namespace
