// The vendor family's tests: the three vendor keywords and their data, the
// well-known messaging keywords with their short forms under AllowShortcuts,
// the generic form for nodes too short for a short form, and data texts too
// long for a node.
#include "devicepath/layout/vendor.h"

#include "common/sim_fixture.h"
#include "node_helpers.h"

namespace {

using devpath_test::Bytes;
using devpath_test::CheckRoundTrips;
using devpath_test::HexBytes;
using devpath_test::PrintNode;
using devpath_test::RoundTrip;

class VendorNodes : public SimFirmwareTest {};

// 8BE4DF61-93CA-11D2-AA0D-00E098032B8C in node order.
#define GLOBAL_GUID "61 DF E4 8B CA 93 D2 11 AA 0D 00 E0 98 03 2B 8C"
#define PC_ANSI_GUID "53 47 C1 E0 BE F9 D2 11 9A 0C 00 90 27 3F C1 4D"
#define UART_GUID "9D 9A 49 37 2F 54 89 4C A0 26 35 DA 14 20 94 E4"
#define SAS_GUID "B4 DD 87 D4 8B 00 D9 11 AF DC 00 10 83 FF CA 4D"

const RoundTrip kVenHw[] = {
    {u"VenHw(8BE4DF61-93CA-11D2-AA0D-00E098032B8C,0102ab)", "01 04 17 00 " GLOBAL_GUID " 01 02 AB",
     u"VenHw(8BE4DF61-93CA-11D2-AA0D-00E098032B8C,0102AB)"},
    {u"VenHw(8be4df61-93ca-11d2-aa0d-00e098032b8c)", "01 04 14 00 " GLOBAL_GUID,
     u"VenHw(8BE4DF61-93CA-11D2-AA0D-00E098032B8C)"},
    // A GUID that does not parse stays zero; the data is kept.
    {u"VenHw(junk,0102)", "01 04 16 00  00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00  01 02",
     u"VenHw(00000000-0000-0000-0000-000000000000,0102)"},
    {u"VenHw()", "01 04 14 00  00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00",
     u"VenHw(00000000-0000-0000-0000-000000000000)"},
    // Data that is not all digit pairs leaves its bytes zero; an odd length
    // counts its last digit as a byte that stays zero too.
    {u"VenHw(8BE4DF61-93CA-11D2-AA0D-00E098032B8C,ABC)", "01 04 16 00 " GLOBAL_GUID " 00 00",
     u"VenHw(8BE4DF61-93CA-11D2-AA0D-00E098032B8C,0000)"},
    {u"VenHw(8BE4DF61-93CA-11D2-AA0D-00E098032B8C,1)", "01 04 15 00 " GLOBAL_GUID " 00",
     u"VenHw(8BE4DF61-93CA-11D2-AA0D-00E098032B8C,00)"},
    {u"VenHw(8BE4DF61-93CA-11D2-AA0D-00E098032B8C,0x12)", "01 04 16 00 " GLOBAL_GUID " 00 00",
     u"VenHw(8BE4DF61-93CA-11D2-AA0D-00E098032B8C,0000)"},
};

const RoundTrip kVenMsg[] = {
    {u"VenMsg(8BE4DF61-93CA-11D2-AA0D-00E098032B8C,0G)", "03 0A 15 00 " GLOBAL_GUID " 00",
     u"VenMsg(8BE4DF61-93CA-11D2-AA0D-00E098032B8C,00)"},
    {u"VenMsg(8BE4DF61-93CA-11D2-AA0D-00E098032B8C,00ff10)", "03 0A 17 00 " GLOBAL_GUID " 00 FF 10",
     u"VenMsg(8BE4DF61-93CA-11D2-AA0D-00E098032B8C,00FF10)"},
    // A well-known GUID takes its short form under AllowShortcuts only.
    {u"VenMsg(E0C14753-F9BE-11D2-9A0C-0090273FC14D)", "03 0A 14 00 " PC_ANSI_GUID,
     u"VenMsg(E0C14753-F9BE-11D2-9A0C-0090273FC14D)", u"VenPcAnsi()"},
    // Data after a terminal GUID is not printed in the short form.
    {u"VenMsg(E0C14753-F9BE-11D2-9A0C-0090273FC14D,01)", "03 0A 15 00 " PC_ANSI_GUID " 01",
     u"VenMsg(E0C14753-F9BE-11D2-9A0C-0090273FC14D,01)", u"VenPcAnsi()"},
    {u"VenMsg(37499A9D-542F-4C89-A026-35DA142094E4,06000000)", "03 0A 18 00 " UART_GUID " 06 00 00 00",
     u"VenMsg(37499A9D-542F-4C89-A026-35DA142094E4,06000000)", u"UartFlowCtrl(XonXoff)"},
    // Bits 0-1 of 3 have no word: the short form is no text at all.
    {u"VenMsg(37499A9D-542F-4C89-A026-35DA142094E4,03000000)", "03 0A 18 00 " UART_GUID " 03 00 00 00",
     u"VenMsg(37499A9D-542F-4C89-A026-35DA142094E4,03000000)", u""},
    // Too short for the field its short form reads: the generic form, in
    // every mode.
    {u"VenMsg(37499A9D-542F-4C89-A026-35DA142094E4)", "03 0A 14 00 " UART_GUID,
     u"VenMsg(37499A9D-542F-4C89-A026-35DA142094E4)"},
    {u"VenMsg(37499A9D-542F-4C89-A026-35DA142094E4,020000)", "03 0A 17 00 " UART_GUID " 02 00 00",
     u"VenMsg(37499A9D-542F-4C89-A026-35DA142094E4,020000)"},
    {u"VenMsg(D487DDB4-008B-11D9-AFDC-001083FFCA4D,0700000001EFCDAB00C500500000000000000000120402)",
     "03 0A 2B 00 " SAS_GUID " 07 00 00 00 01 EF CD AB 00 C5 00 50 00 00 00 00 00 00 00 00 12 04 02",
     u"VenMsg(D487DDB4-008B-11D9-AFDC-001083FFCA4D,0700000001EFCDAB00C500500000000000000000120402)"},
};

const RoundTrip kVenMedia[] = {
    {u"VenMedia(8BE4DF61-93CA-11D2-AA0D-00E098032B8C)", "04 03 14 00 " GLOBAL_GUID,
     u"VenMedia(8BE4DF61-93CA-11D2-AA0D-00E098032B8C)"},
    {u"VenMedia(8BE4DF61-93CA-11D2-AA0D-00E098032B8C,DEADbeef,1)", "04 03 18 00 " GLOBAL_GUID " DE AD BE EF",
     u"VenMedia(8BE4DF61-93CA-11D2-AA0D-00E098032B8C,DEADBEEF)"},
};

// The short forms parse back to nodes that print them again; the generic
// texts, printed without AllowShortcuts, parse back to the same node.
const RoundTrip kTerminalsAndDebugPort[] = {
    {u"VenPcAnsi()", "03 0A 14 00 " PC_ANSI_GUID, u"VenMsg(E0C14753-F9BE-11D2-9A0C-0090273FC14D)",
     u"VenPcAnsi()"},
    // The parameter text is not read.
    {u"VenPcAnsi(1,2)", "03 0A 14 00 " PC_ANSI_GUID, u"VenMsg(E0C14753-F9BE-11D2-9A0C-0090273FC14D)",
     u"VenPcAnsi()"},
    {u"VenVt100()", "03 0A 14 00  65 60 A6 DF 19 B4 D3 11 9A 2D 00 90 27 3F C1 4D",
     u"VenMsg(DFA66065-B419-11D3-9A2D-0090273FC14D)", u"VenVt100()"},
    {u"VenVt100Plus()", "03 0A 14 00  0B C7 AE 7B E0 57 76 4C 8E 87 2F 9E 28 08 83 43",
     u"VenMsg(7BAEC70B-57E0-4C76-8E87-2F9E28088343)", u"VenVt100Plus()"},
    {u"VenUtf8()", "03 0A 14 00  D6 A0 15 AD EC 8B CF 4A A0 73 D0 1D E7 7E 2D 88",
     u"VenMsg(AD15A0D6-8BEC-4ACF-A073-D01DE77E2D88)", u"VenUtf8()"},
    {u"DebugPort()", "03 0A 14 00  D2 E8 A4 EB 58 38 EC 41 A2 81 26 47 BA 96 60 D0",
     u"VenMsg(EBA4E8D2-3858-41EC-A281-2647BA9660D0)", u"DebugPort()"},
};

const RoundTrip kUartFlowCtrl[] = {
    {u"UartFlowCtrl(XonXoff)", "03 0A 18 00 " UART_GUID " 02 00 00 00",
     u"VenMsg(37499A9D-542F-4C89-A026-35DA142094E4,02000000)", u"UartFlowCtrl(XonXoff)"},
    {u"UartFlowCtrl(Hardware)", "03 0A 18 00 " UART_GUID " 01 00 00 00",
     u"VenMsg(37499A9D-542F-4C89-A026-35DA142094E4,01000000)", u"UartFlowCtrl(Hardware)"},
    {u"UartFlowCtrl(None)", "03 0A 18 00 " UART_GUID " 00 00 00 00",
     u"VenMsg(37499A9D-542F-4C89-A026-35DA142094E4,00000000)", u"UartFlowCtrl(None)"},
    // The words are exact and case-sensitive.
    {u"UartFlowCtrl(xonxoff)", "03 0A 18 00 " UART_GUID " 00 00 00 00",
     u"VenMsg(37499A9D-542F-4C89-A026-35DA142094E4,00000000)", u"UartFlowCtrl(None)"},
    {u"UartFlowCtrl(XonXoff )", "03 0A 18 00 " UART_GUID " 00 00 00 00",
     u"VenMsg(37499A9D-542F-4C89-A026-35DA142094E4,00000000)", u"UartFlowCtrl(None)"},
    {u"UartFlowCtrl()", "03 0A 18 00 " UART_GUID " 00 00 00 00",
     u"VenMsg(37499A9D-542F-4C89-A026-35DA142094E4,00000000)", u"UartFlowCtrl(None)"},
};

TEST_F(VendorNodes, VenHwRoundTrips) {
  CheckRoundTrips(kVenHw);
}
TEST_F(VendorNodes, VenMsgRoundTrips) {
  CheckRoundTrips(kVenMsg);
}
TEST_F(VendorNodes, VenMediaRoundTrips) {
  CheckRoundTrips(kVenMedia);
}
TEST_F(VendorNodes, TerminalAndDebugPortRoundTrips) {
  CheckRoundTrips(kTerminalsAndDebugPort);
}
TEST_F(VendorNodes, UartFlowCtrlRoundTrips) {
  CheckRoundTrips(kUartFlowCtrl);
}

// Only AllowShortcuts selects the short forms; DisplayOnly changes nothing.
TEST_F(VendorNodes, OnlyAllowShortcutsChangesTheText) {
  for (const char *Hex : {"03 0A 18 00 " UART_GUID " 02 00 00 00", "03 0A 14 00 " PC_ANSI_GUID}) {
    Bytes Node = HexBytes(Hex);
    EXPECT_EQ(PrintNode(Node, TRUE, FALSE), PrintNode(Node, FALSE, FALSE)) << Hex;
    EXPECT_EQ(PrintNode(Node, FALSE, TRUE), PrintNode(Node, TRUE, TRUE)) << Hex;
    EXPECT_NE(PrintNode(Node, FALSE, TRUE), PrintNode(Node, FALSE, FALSE)) << Hex;
  }
}

// Short forms exist for messaging nodes only; a type without a family word
// prints "Ven?", which no keyword reads.
TEST_F(VendorNodes, ShortFormsBelongToMessagingNodes) {
  const std::pair<const char *, const char16_t *> Cases[] = {
      {"01 04 18 00 " UART_GUID " 02 00 00 00", u"VenHw(37499A9D-542F-4C89-A026-35DA142094E4,02000000)"},
      {"04 03 14 00 " PC_ANSI_GUID, u"VenMedia(E0C14753-F9BE-11D2-9A0C-0090273FC14D)"},
      {"02 04 15 00 " GLOBAL_GUID " 7F", u"Ven?(8BE4DF61-93CA-11D2-AA0D-00E098032B8C,7F)"},
  };
  // The vendor printer of any of its rows, given the node whatever its type.
  const NodePrinterRow *Row = devpath_test::FindPrinterRow(HARDWARE_DEVICE_PATH, HW_VENDOR_DP);
  ASSERT_NE(Row, nullptr);
  for (const auto &[Hex, Text] : Cases) {
    Bytes Node = HexBytes(Hex);
    for (BOOLEAN AllowShortcuts : {FALSE, TRUE}) {
      TextAccumulator Accumulator = {};
      Row->Printer(&Accumulator, reinterpret_cast<const EFI_DEVICE_PATH_PROTOCOL *>(Node.data()), FALSE,
                   AllowShortcuts);
      ASSERT_NE(Accumulator.Text, nullptr);
      EXPECT_EQ(Printable(std::u16string(Accumulator.Text, Accumulator.TextLength)), Printable(Text)) << Hex;
      FreeBootPool(Accumulator.Text);
    }
  }
}

// The short forms lose what the parsers cannot build: data after a terminal
// GUID and the map bits above bit 1.
TEST_F(VendorNodes, ShortFormsParseBackToTheirOwnNodes) {
  const std::pair<const char16_t *, const char *> Cases[] = {
      {u"VenPcAnsi()", "03 0A 14 00 " PC_ANSI_GUID},
      {u"UartFlowCtrl(XonXoff)", "03 0A 18 00 " UART_GUID " 02 00 00 00"},
  };
  for (const auto &[Text, Hex] : Cases) {
    std::optional<Bytes> Node = devpath_test::ParseNodeText(Text);
    ASSERT_TRUE(Node.has_value());
    EXPECT_EQ(devpath_test::HexString(*Node), devpath_test::HexString(HexBytes(Hex)));
  }
}

TEST_F(VendorNodes, DataTooLongForTheLengthGivesNull) {
  const std::u16string Guid = u"8BE4DF61-93CA-11D2-AA0D-00E098032B8C,";
  for (const char16_t *Keyword : {u"VenHw", u"VenMsg", u"VenMedia"}) {
    SCOPED_TRACE(Printable(Keyword));
    const NodeParserRow *Row = devpath_test::FindParserRow(Keyword);
    ASSERT_NE(Row, nullptr);
    std::optional<Bytes> Node =
        devpath::ParseNodeWith(Row->Parser, Guid + std::u16string(MaximumVendorDataText, u'A'));
    ASSERT_TRUE(Node.has_value());
    EXPECT_EQ(Node->size(), 0xFFFFu);
    EXPECT_EQ(NodeLength(reinterpret_cast<const EFI_DEVICE_PATH_PROTOCOL *>(Node->data())), 0xFFFF);
    EXPECT_EQ(Node->back(), 0xAA);
    // One more digit would need a 65,536-byte node.
    EXPECT_FALSE(devpath::ParseNodeWith(Row->Parser, Guid + std::u16string(MaximumVendorDataText + 1, u'A'))
                     .has_value());
  }
}

}  // namespace
