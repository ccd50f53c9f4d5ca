// The USB family's tests: round-trip tables per keyword, the fifteen class
// shortcuts in both directions, every class code through the class printer,
// the serial number's quote rule, the WWID printer's bounded read, and serial
// numbers too long for the node length.
#include "devicepath/layout/usb.h"

#include <string>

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

class UsbNodes : public SimFirmwareTest {};

const RoundTrip kUsb[] = {
    {u"USB(1,0)", "03 05 06 00 01 00", u"USB(0x1,0x0)"},
    {u"USB(0x100,257)", "03 05 06 00 00 01", u"USB(0x0,0x1)"},
    {u"USB()", "03 05 06 00 00 00", u"USB(0x0,0x0)"},
};

// Vendor and product ids little-endian at 4 and 6, then class, subclass and
// protocol. A node prints under the keyword its codes allow, whichever built it.
const RoundTrip kUsbClass[] = {
    {u"UsbClass(0x46D,0xC07,3,1,2)", "03 0F 0B 00 6D 04 07 0C 03 01 02", u"UsbHID(0x46D,0xC07,0x1,0x2)"},
    {u"UsbClass(,,,,)", "03 0F 0B 00 FF FF FF FF FF FF FF", u"UsbClass(0xFFFF,0xFFFF,0xFF,0xFF,0xFF)"},
    {u"UsbClass()", "03 0F 0B 00 FF FF FF FF FF FF FF", u"UsbClass(0xFFFF,0xFFFF,0xFF,0xFF,0xFF)"},
    {u"UsbClass(1,2,0xFE,4,3)", "03 0F 0B 00 01 00 02 00 FE 04 03", u"UsbClass(0x1,0x2,0xFE,0x4,0x3)"},
    {u"UsbClass(1,2,0xFE,1,3)", "03 0F 0B 00 01 00 02 00 FE 01 03", u"UsbDeviceFirmwareUpdate(0x1,0x2,0x3)"},
    {u"UsbClass(1,2,0,0,0)", "03 0F 0B 00 01 00 02 00 00 00 00", u"UsbClass(0x1,0x2,0x0,0x0,0x0)"},
    // Truncation to the fields; text without digits is 0, not the wildcard.
    {u"UsbClass(0x10000,x,0x1FF,256,0x7,9)", "03 0F 0B 00 00 00 00 00 FF 00 07",
     u"UsbClass(0x0,0x0,0xFF,0x0,0x7)"},
    {u"UsbMassStorage(,,6,0x50)", "03 0F 0B 00 FF FF FF FF 08 06 50",
     u"UsbMassStorage(0xFFFF,0xFFFF,0x6,0x50)"},
    {u"UsbAudio(1,2,x,3)", "03 0F 0B 00 01 00 02 00 01 00 03", u"UsbAudio(0x1,0x2,0x0,0x3)"},
    {u"UsbHID()", "03 0F 0B 00 FF FF FF FF 03 FF FF", u"UsbHID(0xFFFF,0xFFFF,0xFF,0xFF)"},
    {u"UsbDeviceFirmwareUpdate(1,2,3)", "03 0F 0B 00 01 00 02 00 FE 01 03",
     u"UsbDeviceFirmwareUpdate(0x1,0x2,0x3)"},
    // The three application-specific keywords take no subclass: a fourth
    // parameter is ignored.
    {u"UsbIrdaBridge(1,2,3,4)", "03 0F 0B 00 01 00 02 00 FE 02 03", u"UsbIrdaBridge(0x1,0x2,0x3)"},
    {u"UsbTestAndMeasurement(,,)", "03 0F 0B 00 FF FF FF FF FE 03 FF",
     u"UsbTestAndMeasurement(0xFFFF,0xFFFF,0xFF)"},
};

// Interface number at 4, vendor id at 6, product id at 8, then the serial
// number without terminator; the text names vendor and product first.
const RoundTrip kUsbWwid[] = {
    {u"UsbWwid(0x1,0x2,0x3,AB12)", "03 10 12 00 03 00 01 00 02 00 41 00 42 00 31 00 32 00",
     u"UsbWwid(0x1,0x2,0x3,\"AB12\")"},
    {u"UsbWwid(0x1,0x2,0x3,\"AB12\")", "03 10 12 00 03 00 01 00 02 00 41 00 42 00 31 00 32 00",
     u"UsbWwid(0x1,0x2,0x3,\"AB12\")"},
    {u"UsbWwid(1,2,3)", "03 10 0A 00 03 00 01 00 02 00", u"UsbWwid(0x1,0x2,0x3,\"\")"},
    {u"UsbWwid(1,2,3,\"\")", "03 10 0A 00 03 00 01 00 02 00", u"UsbWwid(0x1,0x2,0x3,\"\")"},
    // Only the outer pair of quotes goes: a lone quote, a quote at one end and
    // quotes inside the serial number survive.
    {u"UsbWwid(1,2,3,\")", "03 10 0C 00 03 00 01 00 02 00 22 00", u"UsbWwid(0x1,0x2,0x3,\"\"\")"},
    {u"UsbWwid(1,2,3,\"A)", "03 10 0E 00 03 00 01 00 02 00 22 00 41 00", u"UsbWwid(0x1,0x2,0x3,\"\"A\")"},
    {u"UsbWwid(1,2,3,\"\"\"\")", "03 10 0E 00 03 00 01 00 02 00 22 00 22 00",
     u"UsbWwid(0x1,0x2,0x3,\"\"\"\")"},
    {u"UsbWwid(1,2,3,\"a\"b\")", "03 10 10 00 03 00 01 00 02 00 61 00 22 00 62 00",
     u"UsbWwid(0x1,0x2,0x3,\"a\"b\")"},
    // Code units are copied unchanged; the serial number ends at a comma.
    {u"UsbWwid(0x10001,65535,0x30000,\u00E9\u4E2D,rest)", "03 10 0E 00 00 00 01 00 FF FF E9 00 2D 4E",
     u"UsbWwid(0x1,0xFFFF,0x0,\"\u00E9\u4E2D\")"},
};

TEST_F(UsbNodes, UsbRoundTrips) {
  CheckRoundTrips(kUsb);
}
TEST_F(UsbNodes, UsbClassRoundTrips) {
  CheckRoundTrips(kUsbClass);
}
TEST_F(UsbNodes, UsbWwidRoundTrips) {
  CheckRoundTrips(kUsbWwid);
}

// "0x" and two hexadecimal digits.
std::u16string HexByteText(UINT8 Value) {
  const char16_t Digits[] = u"0123456789ABCDEF";
  return std::u16string(u"0x") + Digits[Value >> 4] + Digits[Value & 0xF];
}

struct Shortcut {
  const char16_t *Keyword;
  UINT8 Class;
  int SubClass;  // fixed by the keyword, or -1 when the text gives it
};

constexpr Shortcut kShortcuts[] = {
    {u"UsbAudio", 0x01, -1},
    {u"UsbCDCControl", 0x02, -1},
    {u"UsbHID", 0x03, -1},
    {u"UsbImage", 0x06, -1},
    {u"UsbPrinter", 0x07, -1},
    {u"UsbMassStorage", 0x08, -1},
    {u"UsbHub", 0x09, -1},
    {u"UsbCDCData", 0x0A, -1},
    {u"UsbSmartCard", 0x0B, -1},
    {u"UsbVideo", 0x0E, -1},
    {u"UsbDiagnostic", 0xDC, -1},
    {u"UsbWireless", 0xE0, -1},
    {u"UsbDeviceFirmwareUpdate", 0xFE, 1},
    {u"UsbIrdaBridge", 0xFE, 2},
    {u"UsbTestAndMeasurement", 0xFE, 3},
};

// Each shortcut builds its class, prints back under its own keyword in every
// flag combination, and the general "UsbClass" text of the same codes builds
// the same node.
TEST_F(UsbNodes, ClassShortcutsConvertBothWays) {
  for (const Shortcut &Item : kShortcuts) {
    std::u16string Keyword = Item.Keyword;
    SCOPED_TRACE(Printable(Keyword));
    bool FixedSubClass = Item.SubClass >= 0;
    UINT8 SubClass = FixedSubClass ? static_cast<UINT8>(Item.SubClass) : 0x05;
    std::u16string Text = Keyword + (FixedSubClass ? u"(0x12,0x34,0x56)" : u"(0x12,0x34,0x5,0x56)");
    Bytes Expected = {0x03, 0x0F, 0x0B, 0x00, 0x12, 0x00, 0x34, 0x00, Item.Class, SubClass, 0x56};
    std::optional<Bytes> Node = ParseNodeText(Text);
    ASSERT_TRUE(Node.has_value());
    EXPECT_EQ(HexString(*Node), HexString(Expected));
    for (BOOLEAN DisplayOnly : {FALSE, TRUE}) {
      for (BOOLEAN AllowShortcuts : {FALSE, TRUE}) {
        EXPECT_EQ(Printable(PrintNode(*Node, DisplayOnly, AllowShortcuts)), Printable(Text));
      }
    }
    std::u16string General =
        u"UsbClass(0x12,0x34," + HexByteText(Item.Class) + u"," + HexByteText(SubClass) + u",0x56)";
    std::optional<Bytes> FromGeneral = ParseNodeText(General);
    ASSERT_TRUE(FromGeneral.has_value());
    EXPECT_EQ(HexString(*FromGeneral), HexString(Expected)) << Printable(General);
  }
}

// Every class code with subclasses around the application-specific ones:
// the printed text parses back to the node, and only the shortcut classes
// leave the general form.
TEST_F(UsbNodes, EveryClassCodePrintsATextThatParsesBack) {
  for (int Class = 0; Class <= 0xFF; Class++) {
    for (UINT8 SubClass : {0x00, 0x01, 0x02, 0x03, 0x04, 0xFF}) {
      Bytes Node = {0x03,     0x0F, 0x0B, 0x00, 0xCD, 0xAB, 0x01, 0x00, static_cast<UINT8>(Class),
                    SubClass, 0x02};
      std::u16string Text = PrintNode(Node, TRUE, TRUE);
      SCOPED_TRACE(Printable(Text));
      std::optional<Bytes> Again = ParseNodeText(Text);
      ASSERT_TRUE(Again.has_value());
      EXPECT_EQ(HexString(*Again), HexString(Node));
      bool HasShortcut = false;
      for (const Shortcut &Item : kShortcuts) {
        HasShortcut |= Item.Class == Class && (Item.SubClass < 0 || Item.SubClass == SubClass);
      }
      EXPECT_EQ(Text.starts_with(u"UsbClass("), !HasShortcut);
    }
  }
}

// The serial number is the node's whole code units after offset 10: an odd
// last byte is not one, and a zero unit ends the text early. The nodes are
// exactly as long as their length, so a read past them shows under the
// address sanitizer.
TEST_F(UsbNodes, WwidPrinterReadsTheSerialNumberOnlyInsideTheNode) {
  const struct {
    const char *Node;
    const char16_t *Text;
  } Cases[] = {
      {"03 10 0E 00 03 00 01 00 02 00 41 00 42 00", u"UsbWwid(0x1,0x2,0x3,\"AB\")"},
      {"03 10 0D 00 03 00 01 00 02 00 41 00 42", u"UsbWwid(0x1,0x2,0x3,\"A\")"},
      {"03 10 0B 00 03 00 01 00 02 00 41", u"UsbWwid(0x1,0x2,0x3,\"\")"},
      {"03 10 12 00 03 00 01 00 02 00 41 00 00 00 42 00 43 00", u"UsbWwid(0x1,0x2,0x3,\"A\")"},
      {"03 10 0C 00 03 00 01 00 02 00 00 00", u"UsbWwid(0x1,0x2,0x3,\"\")"},
  };
  for (const auto &Case : Cases) {
    Bytes Node = HexBytes(Case.Node);
    ASSERT_EQ(Node.size(), NodeLength(reinterpret_cast<const EFI_DEVICE_PATH_PROTOCOL *>(Node.data())));
    EXPECT_EQ(Printable(PrintNode(Node, FALSE, FALSE)), Printable(Case.Text)) << Case.Node;
  }
}

// Serial numbers that the text cannot carry: one with a comma ends at the
// comma, one with a zero unit at the zero.
TEST_F(UsbNodes, SerialNumbersWithACommaOrAZeroDoNotSurvive) {
  for (const char *Hex : {"03 10 10 00 03 00 01 00 02 00 41 00 2C 00 42 00",
                          "03 10 10 00 03 00 01 00 02 00 41 00 00 00 42 00"}) {
    Bytes Node = HexBytes(Hex);
    std::optional<Bytes> Again = ParseNodeText(PrintNode(Node, FALSE, FALSE));
    ASSERT_TRUE(Again.has_value());
    EXPECT_NE(HexString(*Again), HexString(Node)) << Hex;
  }
}

// 32,762 code units fill the 16-bit length (10 + 65,524 = 65,534 bytes); one
// more is refused with null rather than cut, with or without the quotes.
TEST_F(UsbNodes, SerialNumbersTooLongForTheNodeLengthAreRefused) {
  const NodeParserRow *Row = devpath_test::FindParserRow(u"UsbWwid");
  ASSERT_NE(Row, nullptr);
  ASSERT_EQ(MaximumUsbWwidSerialLength, 32762u);
  const struct {
    size_t Units;
    bool Quoted;
    bool Built;
  } Cases[] = {
      {32762, false, true}, {32762, true, true},   {32763, false, false},
      {32763, true, false}, {32764, false, false}, {1000001, false, false},
  };
  for (const auto &Case : Cases) {
    SCOPED_TRACE(testing::Message() << Case.Units << (Case.Quoted ? " quoted" : ""));
    std::u16string Serial(Case.Units, u'S');
    if (Case.Quoted) {
      Serial.insert(Serial.begin(), u'"');
      Serial.push_back(u'"');
    }
    std::optional<Bytes> Node = devpath_test::ParseNodeWith(Row->Parser, u"1,2,3," + Serial);
    ASSERT_EQ(Node.has_value(), Case.Built);
    if (Node.has_value()) {
      ASSERT_EQ(Node->size(), 10 + 2 * Case.Units);
      EXPECT_EQ(NodeLength(reinterpret_cast<const EFI_DEVICE_PATH_PROTOCOL *>(Node->data())), Node->size());
      EXPECT_EQ((*Node)[10], 'S');
      EXPECT_EQ(Node->back(), 0);
    }
  }
}

TEST_F(UsbNodes, PrinterRowsCarryTheirRecordSizes) {
  const struct {
    UINT8 SubType;
    UINT16 Length;
  } Rows[] = {{0x05, 6}, {0x10, 10}, {0x0F, 11}};
  for (const auto &Row : Rows) {
    const NodePrinterRow *Printer = devpath_test::FindPrinterRow(MESSAGING_DEVICE_PATH, Row.SubType);
    ASSERT_NE(Printer, nullptr) << int(Row.SubType);
    EXPECT_EQ(Printer->MinimumLength, Row.Length) << int(Row.SubType);
  }
}

}  // namespace
