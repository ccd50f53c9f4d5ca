// The media family: one round-trip table per keyword, the nodes whose text
// deliberately does not parse back to them, the file-path printer on nodes
// with and without a terminator, and over-long parameters.
#include "devicepath/layout/media.h"

#include "common/sim_fixture.h"
#include "node_helpers.h"
#include "support/scan.h"

namespace {

using devpath_test::CheckRoundTrips;
using devpath_test::HexBytes;
using devpath_test::HexString;
using devpath_test::RoundTrip;

class MediaNodes : public SimFirmwareTest {};

const RoundTrip kHardDrive[] = {
    {u"HD(1,MBR,0xABC,0x800,0x100)",
     "04 01 2A 00  01 00 00 00  00 08 00 00 00 00 00 00  00 01 00 00 00 00 00 00"
     "  BC 0A 00 00 00 00 00 00 00 00 00 00 00 00 00 00  01 01",
     u"HD(1,MBR,0x00000ABC,0x800,0x100)"},
    {u"HD(1,GPT,5c1c8a41-1b2e-4d4a-9c0e-4a2f7e1b3d55,2048,1048576)",
     "04 01 2A 00  01 00 00 00  00 08 00 00 00 00 00 00  00 00 10 00 00 00 00 00"
     "  41 8A 1C 5C 2E 1B 4A 4D 9C 0E 4A 2F 7E 1B 3D 55  02 02",
     u"HD(1,GPT,5C1C8A41-1B2E-4D4A-9C0E-4A2F7E1B3D55,0x800,0x100000)"},
    // A signature that is not a GUID leaves the all-zero GUID.
    {u"HD(2,GPT,nonsense,0x22,0x100)",
     "04 01 2A 00  02 00 00 00  22 00 00 00 00 00 00 00  00 01 00 00 00 00 00 00"
     "  00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00  02 02",
     u"HD(2,GPT,00000000-0000-0000-0000-000000000000,0x22,0x100)"},
    // A numeric signature type: partition format 0, the signature not read.
    {u"HD(3,5,whatever,0,0)",
     "04 01 2A 00  03 00 00 00  00 00 00 00 00 00 00 00  00 00 00 00 00 00 00 00"
     "  00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00  00 05",
     u"HD(3,5,0,0x0,0x0)"},
    // "MBR" and "GPT" are case-sensitive: "mbr" reads as the number 0.
    {u"HD(1,mbr,0xABC,0,0)",
     "04 01 2A 00  01 00 00 00  00 00 00 00 00 00 00 00  00 00 00 00 00 00 00 00"
     "  00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00  00 00",
     u"HD(1,0,0,0x0,0x0)"},
    // Fields keep their low-order bits.
    {u"HD(4294967297,MBR,0x1DEADBEEF,0x800,18446744073709551616)",
     "04 01 2A 00  01 00 00 00  00 08 00 00 00 00 00 00  FF FF FF FF FF FF FF FF"
     "  EF BE AD DE 00 00 00 00 00 00 00 00 00 00 00 00  01 01",
     u"HD(1,MBR,0xDEADBEEF,0x800,0xFFFFFFFFFFFFFFFF)"},
    {u"HD(1,0x102,x,1,2)",
     "04 01 2A 00  01 00 00 00  01 00 00 00 00 00 00 00  02 00 00 00 00 00 00 00"
     "  00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00  00 02",
     u"HD(1,GPT,00000000-0000-0000-0000-000000000000,0x1,0x2)", nullptr, false},
    {u"HD()",
     "04 01 2A 00  00 00 00 00  00 00 00 00 00 00 00 00  00 00 00 00 00 00 00 00"
     "  00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00  00 00",
     u"HD(0,0,0,0x0,0x0)"},
    // The partition number prints through the signed 32-bit "%d": with its
    // top bit set it prints negative, and the readers take no sign.
    {u"HD(2147483648,MBR,1,0,0)",
     "04 01 2A 00  00 00 00 80  00 00 00 00 00 00 00 00  00 00 00 00 00 00 00 00"
     "  01 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00  01 01",
     u"HD(-2147483648,MBR,0x00000001,0x0,0x0)", nullptr, false},
    {u"HD(0xFFFFFFFF,7,0,0,0)",
     "04 01 2A 00  FF FF FF FF  00 00 00 00 00 00 00 00  00 00 00 00 00 00 00 00"
     "  00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00  00 07",
     u"HD(-1,7,0,0x0,0x0)", nullptr, false},
};

const RoundTrip kCdrom[] = {
    // The display-only form drops the partition start and size.
    {u"CDROM(0x1,0x10,0x20)", "04 02 18 00  01 00 00 00  10 00 00 00 00 00 00 00  20 00 00 00 00 00 00 00",
     u"CDROM(0x1,0x10,0x20)", u"CDROM(0x1)"},
    {u"CDROM(4294967298,0xFFFFFFFFFFFFFFFF,1)",
     "04 02 18 00  02 00 00 00  FF FF FF FF FF FF FF FF  01 00 00 00 00 00 00 00",
     u"CDROM(0x2,0xFFFFFFFFFFFFFFFF,0x1)", u"CDROM(0x2)"},
    {u"CDROM()", "04 02 18 00  00 00 00 00  00 00 00 00 00 00 00 00  00 00 00 00 00 00 00 00",
     u"CDROM(0x0,0x0,0x0)", u"CDROM(0x0)"},
};

const RoundTrip kMedia[] = {
    {u"Media(12345678-9abc-DEF0-1234-56789ABCDEF0)",
     "04 05 14 00  78 56 34 12 BC 9A F0 DE 12 34 56 78 9A BC DE F0",
     u"Media(12345678-9ABC-DEF0-1234-56789ABCDEF0)"},
    // Characters after the GUID's 36 are not read.
    {u"Media(12345678-9ABC-DEF0-1234-56789ABCDEF0}x,1)",
     "04 05 14 00  78 56 34 12 BC 9A F0 DE 12 34 56 78 9A BC DE F0",
     u"Media(12345678-9ABC-DEF0-1234-56789ABCDEF0)"},
    {u"Media()", "04 05 14 00  00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00",
     u"Media(00000000-0000-0000-0000-000000000000)"},
    {u"Media({12345678-9ABC-DEF0-1234-56789ABCDEF0})",
     "04 05 14 00  00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00",
     u"Media(00000000-0000-0000-0000-000000000000)"},
};

const RoundTrip kFv[] = {
    {u"Fv(8F3B1C2A-5D47-4E19-A6B0-2C9E7D415F83)",
     "04 07 14 00  2A 1C 3B 8F 47 5D 19 4E A6 B0 2C 9E 7D 41 5F 83",
     u"Fv(8F3B1C2A-5D47-4E19-A6B0-2C9E7D415F83)"},
    {u"Fv(x)", "04 07 14 00  00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00",
     u"Fv(00000000-0000-0000-0000-000000000000)"},
};

const RoundTrip kFvFile[] = {
    {u"FvFile(3E6D9A10-B42C-4F7E-9D15-60A8C3F2E4B7)",
     "04 06 14 00  10 9A 6D 3E 2C B4 7E 4F 9D 15 60 A8 C3 F2 E4 B7",
     u"FvFile(3E6D9A10-B42C-4F7E-9D15-60A8C3F2E4B7)"},
    {u"FvFile(1234)", "04 06 14 00  00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00",
     u"FvFile(00000000-0000-0000-0000-000000000000)"},
};

const RoundTrip kOffset[] = {
    // The reserved field stays 0.
    {u"Offset(0x200,0x3FF)", "04 08 18 00  00 00 00 00  00 02 00 00 00 00 00 00  FF 03 00 00 00 00 00 00",
     u"Offset(0x200,0x3FF)"},
    {u"Offset(512)", "04 08 18 00  00 00 00 00  00 02 00 00 00 00 00 00  00 00 00 00 00 00 00 00",
     u"Offset(0x200,0x0)"},
    {u"Offset(18446744073709551616,0x123456789ABCDEF0,9)",
     "04 08 18 00  00 00 00 00  FF FF FF FF FF FF FF FF  F0 DE BC 9A 78 56 34 12",
     u"Offset(0xFFFFFFFFFFFFFFFF,0x123456789ABCDEF0)"},
};

// The starting address lies at bytes 4 to 11 and the ending address at 12 to
// 19, neither on an 8-byte boundary. Each disk type that has a keyword prints
// in its shortcut form, so every "RamDisk" text naming one parses back through
// the shortcut.
const RoundTrip kRamDisk[] = {
    {u"RamDisk(0x100,0x1FF,0,77ab535a-45fc-624b-5560-f7b281d1f96e)",
     "04 09 26 00  00 01 00 00 00 00 00 00  FF 01 00 00 00 00 00 00"
     "  5A 53 AB 77 FC 45 4B 62 55 60 F7 B2 81 D1 F9 6E  00 00",
     u"VirtualDisk(0x100,0x1FF,0)"},
    {u"RamDisk(1,2,3,3D5ABD30-4175-87CE-6D64-D2ADE523C4BB)",
     "04 09 26 00  01 00 00 00 00 00 00 00  02 00 00 00 00 00 00 00"
     "  30 BD 5A 3D 75 41 CE 87 6D 64 D2 AD E5 23 C4 BB  03 00",
     u"VirtualCD(0x1,0x2,3)"},
    {u"RamDisk(1,2,3,5CEA02C9-4D07-69D3-269F-4496FBE096F9)",
     "04 09 26 00  01 00 00 00 00 00 00 00  02 00 00 00 00 00 00 00"
     "  C9 02 EA 5C 07 4D D3 69 26 9F 44 96 FB E0 96 F9  03 00",
     u"PersistentVirtualDisk(0x1,0x2,3)"},
    {u"RamDisk(1,2,3,08018188-42CD-BB48-100F-5387D53DED3D)",
     "04 09 26 00  01 00 00 00 00 00 00 00  02 00 00 00 00 00 00 00"
     "  88 81 01 08 CD 42 48 BB 10 0F 53 87 D5 3D ED 3D  03 00",
     u"PersistentVirtualCD(0x1,0x2,3)"},
    // Any other type, the all-zero one included, keeps the "RamDisk" form.
    {u"RamDisk(0x1000,0x1FFF,1,)",
     "04 09 26 00  00 10 00 00 00 00 00 00  FF 1F 00 00 00 00 00 00"
     "  00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00  01 00",
     u"RamDisk(0x1000,0x1FFF,1,00000000-0000-0000-0000-000000000000)"},
    {u"RamDisk(0x1122334455667788,0x99AABBCCDDEEFF00,0x1FFFF,12345678-9ABC-DEF0-1234-56789ABCDEF0)",
     "04 09 26 00  88 77 66 55 44 33 22 11  00 FF EE DD CC BB AA 99"
     "  78 56 34 12 BC 9A F0 DE 12 34 56 78 9A BC DE F0  FF FF",
     u"RamDisk(0x1122334455667788,0x99AABBCCDDEEFF00,65535,12345678-9ABC-DEF0-1234-56789ABCDEF0)"},
};

// The shortcuts read three parameters and fix the disk type; an instance
// keeps its low 16 bits and prints non-negative.
const RoundTrip kRamDiskShortcuts[] = {
    {u"VirtualDisk(0x100,0x1FF,0)",
     "04 09 26 00  00 01 00 00 00 00 00 00  FF 01 00 00 00 00 00 00"
     "  5A 53 AB 77 FC 45 4B 62 55 60 F7 B2 81 D1 F9 6E  00 00",
     u"VirtualDisk(0x100,0x1FF,0)"},
    {u"VirtualCD(1,2,65537,12345678-9ABC-DEF0-1234-56789ABCDEF0)",
     "04 09 26 00  01 00 00 00 00 00 00 00  02 00 00 00 00 00 00 00"
     "  30 BD 5A 3D 75 41 CE 87 6D 64 D2 AD E5 23 C4 BB  01 00",
     u"VirtualCD(0x1,0x2,1)"},
    {u"PersistentVirtualDisk(,,0xFFFF)",
     "04 09 26 00  00 00 00 00 00 00 00 00  00 00 00 00 00 00 00 00"
     "  C9 02 EA 5C 07 4D D3 69 26 9F 44 96 FB E0 96 F9  FF FF",
     u"PersistentVirtualDisk(0x0,0x0,65535)"},
    {u"PersistentVirtualCD()",
     "04 09 26 00  00 00 00 00 00 00 00 00  00 00 00 00 00 00 00 00"
     "  88 81 01 08 CD 42 48 BB 10 0F 53 87 D5 3D ED 3D  00 00",
     u"PersistentVirtualCD(0x0,0x0,0)"},
};

TEST_F(MediaNodes, HardDriveRoundTrips) {
  CheckRoundTrips(kHardDrive);
}
TEST_F(MediaNodes, CdromRoundTrips) {
  CheckRoundTrips(kCdrom);
}
TEST_F(MediaNodes, MediaProtocolRoundTrips) {
  CheckRoundTrips(kMedia);
}
TEST_F(MediaNodes, FvRoundTrips) {
  CheckRoundTrips(kFv);
}
TEST_F(MediaNodes, FvFileRoundTrips) {
  CheckRoundTrips(kFvFile);
}
TEST_F(MediaNodes, OffsetRoundTrips) {
  CheckRoundTrips(kOffset);
}
TEST_F(MediaNodes, RamDiskRoundTrips) {
  CheckRoundTrips(kRamDisk);
}
TEST_F(MediaNodes, RamDiskShortcutRoundTrips) {
  CheckRoundTrips(kRamDiskShortcuts);
}

struct LossyCase {
  const char *Node;  // node bytes that no text of the keyword builds
  BOOLEAN DisplayOnly;
  const char16_t *Text;
  const char *ParsedBack;  // the node that Text builds
};

// Nodes whose printed text builds another node.
const LossyCase kLossy[] = {
    // Signature type 1 with partition format 2 prints the "MBR" form, which
    // sets partition format 1.
    {"04 01 2A 00  01 00 00 00  00 00 00 00 00 00 00 00  00 00 00 00 00 00 00 00"
     "  44 33 22 11 00 00 00 00 00 00 00 00 00 00 00 00  02 01",
     FALSE, u"HD(1,MBR,0x11223344,0x0,0x0)",
     "04 01 2A 00  01 00 00 00  00 00 00 00 00 00 00 00  00 00 00 00 00 00 00 00"
     "  44 33 22 11 00 00 00 00 00 00 00 00 00 00 00 00  01 01"},
    // Another signature type prints "0" for the signature and drops the
    // partition format.
    {"04 01 2A 00  01 00 00 00  00 00 00 00 00 00 00 00  00 00 00 00 00 00 00 00"
     "  44 33 22 11 00 00 00 00 00 00 00 00 00 00 00 00  01 09",
     FALSE, u"HD(1,9,0,0x0,0x0)",
     "04 01 2A 00  01 00 00 00  00 00 00 00 00 00 00 00  00 00 00 00 00 00 00 00"
     "  00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00  00 09"},
    // The partition number with its top bit set reads back as 0.
    {"04 01 2A 00  FE FF FF FF  00 00 00 00 00 00 00 00  00 00 00 00 00 00 00 00"
     "  00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00  00 00",
     FALSE, u"HD(-2,0,0,0x0,0x0)",
     "04 01 2A 00  00 00 00 00  00 00 00 00 00 00 00 00  00 00 00 00 00 00 00 00"
     "  00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00  00 00"},
    // The display-only CD-ROM form comes back with start and size 0.
    {"04 02 18 00  01 00 00 00  10 00 00 00 00 00 00 00  20 00 00 00 00 00 00 00", TRUE, u"CDROM(0x1)",
     "04 02 18 00  01 00 00 00  00 00 00 00 00 00 00 00  00 00 00 00 00 00 00 00"},
    // The reserved field of an offset range is not printed.
    {"04 08 18 00  07 00 00 00  01 00 00 00 00 00 00 00  02 00 00 00 00 00 00 00", FALSE, u"Offset(0x1,0x2)",
     "04 08 18 00  00 00 00 00  01 00 00 00 00 00 00 00  02 00 00 00 00 00 00 00"},
};

TEST_F(MediaNodes, SomeNodesDoNotSurviveTheirText) {
  for (const LossyCase &Case : kLossy) {
    SCOPED_TRACE(Case.Node);
    EXPECT_EQ(Printable(devpath_test::PrintNode(HexBytes(Case.Node), Case.DisplayOnly, FALSE)),
              Printable(Case.Text));
    std::optional<devpath_test::Bytes> Back = devpath_test::ParseNodeText(Case.Text);
    ASSERT_TRUE(Back.has_value());
    EXPECT_EQ(HexString(*Back), HexString(HexBytes(Case.ParsedBack)));
  }
}

struct FilePathCase {
  const char *Node;  // exactly the node's bytes, so that a read past them is a read past the buffer
  const char16_t *Text;
};

// The file-path printer writes the name itself, unescaped. It reads up to the
// terminator or the node's length, whichever comes first: a name that the
// node does not terminate stops at the node's end, a half code unit is not
// read, and a length field shorter than the bytes wins.
const FilePathCase kFilePath[] = {
    {"04 04 30 00  5C 00 45 00 46 00 49 00 5C 00 42 00 4F 00 4F 00 54 00 5C 00"
     "  42 00 4F 00 4F 00 54 00 58 00 36 00 34 00 2E 00 45 00 46 00 49 00  00 00",
     u"\\EFI\\BOOT\\BOOTX64.EFI"},
    {"04 04 06 00  00 00", u""},
    {"04 04 10 00  61 00 2F 00 62 00 2C 00 28 00 29 00", u"a/b,()"},
    {"04 04 0A 00  E9 00 41 01 00 00", u"\u00E9\u0141"},
    {"04 04 08 00  41 00 42 00", u"AB"},
    {"04 04 07 00  41 00 42", u"A"},
    {"04 04 0C 00  41 00 00 00 42 00 43 00", u"A"},
    {"04 04 06 00  41 00 42 00 00 00", u"A"},
};

TEST_F(MediaNodes, FilePathPrintsItsNameWithinTheNode) {
  for (const FilePathCase &Case : kFilePath) {
    SCOPED_TRACE(Case.Node);
    for (BOOLEAN DisplayOnly : {FALSE, TRUE}) {
      EXPECT_EQ(Printable(devpath_test::PrintNode(HexBytes(Case.Node), DisplayOnly, !DisplayOnly)),
                Printable(Case.Text));
    }
  }
}

// No keyword builds a file-path node: the host walk builds one from a node
// text without parentheses, and nodes too short for a terminator print in the
// generic form.
TEST_F(MediaNodes, FilePathNodesComeFromTextWithoutParentheses) {
  devpath::Result<devpath::DevicePath> Path = devpath::TextToPath(u"\\A.EFI");
  ASSERT_TRUE(Path.Ok());
  EXPECT_EQ(HexString(Path.Value.Data), "04 04 12 00 5C 00 41 00 2E 00 45 00 46 00 49 00 00 00 7F FF 04 00");
  EXPECT_EQ(devpath_test::FindParserRow(u"FilePath"), nullptr);
  EXPECT_EQ(Printable(devpath::RenderNode(HexBytes("04 04 04 00"), {}).value()), "Path(0x4,0x4,)");
  EXPECT_EQ(Printable(devpath::RenderNode(HexBytes("04 04 05 00 41"), {}).value()), "Path(0x4,0x4,41)");
  // A length field longer than the span does not lead the printer past it; a
  // name the node does not terminate has no text that gives the node back;
  // a span shorter than a header is no node.
  EXPECT_EQ(Printable(devpath::RenderNode(HexBytes("04 04 00 01 41 00 42 00 00 00"), {}).value()), "AB");
  EXPECT_EQ(Printable(devpath::RenderNode(HexBytes("04 04 00 01 41 00 42 00"), {}).value()),
            "Path(0x4,0x4,41004200)");
  EXPECT_EQ(Printable(devpath::RenderNode(HexBytes("04 04 04"), {}).value()), "");
}

// Parameters beyond the scanners' limit read as 0 and a GUID parameter is read
// only to its 36th character, so a huge parameter text still builds the node
// of fixed length.
TEST_F(MediaNodes, OverLongParametersBuildFixedLengthNodes) {
  std::u16string Digits(MaximumTextLength + 1, u'7');
  std::u16string Guid = u"12345678-9ABC-DEF0-1234-56789ABCDEF0" + Digits;
  std::optional<devpath_test::Bytes> HardDrive =
      devpath_test::ParseNodeText(u"HD(" + Digits + u",MBR," + Digits + u",1," + Digits + u")");
  ASSERT_TRUE(HardDrive.has_value());
  EXPECT_EQ(Printable(devpath_test::PrintNode(*HardDrive, FALSE, FALSE)), "HD(0,MBR,0x00000000,0x1,0x0)");
  std::optional<devpath_test::Bytes> RamDisk = devpath_test::ParseNodeText(u"RamDisk(1,2,3," + Guid + u")");
  ASSERT_TRUE(RamDisk.has_value());
  EXPECT_EQ(Printable(devpath_test::PrintNode(*RamDisk, FALSE, FALSE)),
            "RamDisk(0x1,0x2,3,12345678-9ABC-DEF0-1234-56789ABCDEF0)");
}

}  // namespace
