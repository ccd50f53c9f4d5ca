// Tests of the iSCSI, URI, Bluetooth, Wi-Fi and Bluetooth LE nodes: round
// trips through the tables, the narrowing of text to 8 bits, the over-long
// target names, URIs and SSIDs, and the printers' reading of text fields that
// the node does not terminate, from buffers exactly as long as the node.
#include "devicepath/layout/iscsi_uri_wireless.h"

#include "common/sim_fixture.h"
#include "node_helpers.h"

namespace {

using devpath_test::CheckRoundTrips;
using devpath_test::Kept;
using devpath_test::RoundTrip;

class WirelessNodes : public SimFirmwareTest {};

std::string Repeated(std::string_view Byte, size_t Count) {
  std::string Out;
  for (size_t Index = 0; Index < Count; Index++) {
    Out += " ";
    Out += Byte;
  }
  return Out;
}

const std::u16string kLongSsid = u"abcdefghijklmnopqrstuvwxyz0123456789ABCD";  // 40 characters

const RoundTrip kIscsi[] = {
    // Node bytes: header, protocol, login options, logical unit number, tag,
    // name and its zero byte.
    {u"iSCSI(tgt1,1,0,None,None,None,TCP)",
     "03 13 17 00  00 00  00 08  00 00 00 00 00 00 00 00  01 00  74 67 74 31 00",
     u"iSCSI(tgt1,0x1,0x0000000000000000,None,None,None,TCP)"},
    {u"iSCSI(t,0x2,0x102,CRC32C,CRC32C,CHAP_BI,)",
     "03 13 14 00  00 00  0A 00  00 00 00 00 00 00 01 02  02 00  74 00",
     u"iSCSI(t,0x2,0x0000000000000102,CRC32C,CRC32C,CHAP_BI,TCP)"},
    // Any protocol text but "TCP" is reserved (1), and prints back as such.
    {u"iSCSI(t,0,0,None,None,CHAP_UNI,UDP)",
     "03 13 14 00  01 00  00 10  00 00 00 00 00 00 00 00  00 00  74 00",
     u"iSCSI(t,0x0,0x0000000000000000,None,None,CHAP_UNI,reserved)"},
    // The logical unit number is stored most significant byte first; decimal
    // in, 16 hexadecimal digits out; overflow reads as all ones.
    {u"iSCSI(iqn.2024-01.com.example:disk1,0x10001,0x0123456789ABCDEF,CRC32C,None,None,TCP)",
     "03 13 30 00  00 00  02 08  01 23 45 67 89 AB CD EF  01 00  "
     "69 71 6E 2E 32 30 32 34 2D 30 31 2E 63 6F 6D 2E 65 78 61 6D 70 6C 65 3A 64 69 73 6B 31 00",
     u"iSCSI(iqn.2024-01.com.example:disk1,0x1,0x0123456789ABCDEF,CRC32C,None,None,TCP)"},
    {u"iSCSI(t,1,258,None,CRC32C,None,TCP)",
     "03 13 14 00  00 00  08 08  00 00 00 00 00 00 01 02  01 00  74 00",
     u"iSCSI(t,0x1,0x0000000000000102,None,CRC32C,None,TCP)"},
    {u"iSCSI(t,1,99999999999999999999,None,None,None,TCP)",
     "03 13 14 00  00 00  00 08  FF FF FF FF FF FF FF FF  01 00  74 00",
     u"iSCSI(t,0x1,0xFFFFFFFFFFFFFFFF,None,None,None,TCP)"},
    // Keywords are whole and case-sensitive: unknown digests are none, an
    // unknown authentication is mutual CHAP.
    {u"iSCSI(t,1,0,crc32c,CRC32C ,none,tcp)",
     "03 13 14 00  01 00  00 00  00 00 00 00 00 00 00 00  01 00  74 00",
     u"iSCSI(t,0x1,0x0000000000000000,None,None,CHAP_BI,reserved)"},
    // Nothing given: an empty name, and the node prints every default.
    {u"iSCSI()", "03 13 13 00  00 00  00 00  00 00 00 00 00 00 00 00  00 00  00",
     u"iSCSI(,0x0,0x0000000000000000,None,None,CHAP_BI,TCP)"},
    // Narrowing keeps the low 8 bits: U+00E9 stays, U+0141 becomes "A"; the
    // printed text parses back to the same node, the input text does not.
    {u"iSCSI(t\u00E9\u0141,1)", "03 13 16 00  00 00  00 00  00 00 00 00 00 00 00 00  01 00  74 E9 41 00",
     u"iSCSI(t\u00E9A,0x1,0x0000000000000000,None,None,CHAP_BI,TCP)"},
};

const RoundTrip kUri[] = {
    {u"Uri(urn:x:y)", "03 18 0B 00  75 72 6E 3A 78 3A 79", u"Uri(urn:x:y)"},
    {u"Uri(http://192.168.1.1/boot/bootx64.efi)",
     "03 18 27 00  68 74 74 70 3A 2F 2F 31 39 32 2E 31 36 38 2E 31 2E 31"
     "  2F 62 6F 6F 74 2F 62 6F 6F 74 78 36 34 2E 65 66 69",
     u"Uri(http://192.168.1.1/boot/bootx64.efi)"},
    {u"Uri()", "03 18 04 00", u"Uri()"},
    // A comma ends the URI: the rest is lost.
    {u"Uri(a,b)", "03 18 05 00  61", u"Uri(a)"},
    {u"Uri(\u00FC\u0162)", "03 18 06 00  FC 62", u"Uri(\u00FCb)"},
};

const RoundTrip kBluetooth[] = {
    {u"Bluetooth(0123456789AB)", "03 1B 0A 00  01 23 45 67 89 AB", u"Bluetooth(0123456789AB)"},
    {u"Bluetooth(0123456789ab)", "03 1B 0A 00  01 23 45 67 89 AB", u"Bluetooth(0123456789AB)"},
    // Exactly 12 digits from the start, or the address stays zero.
    {u"Bluetooth(0123456789ABCDEF)", "03 1B 0A 00  01 23 45 67 89 AB", u"Bluetooth(0123456789AB)"},
    {u"Bluetooth(01:23:45:67:89:AB)", "03 1B 0A 00  00 00 00 00 00 00", u"Bluetooth(000000000000)"},
    {u"Bluetooth(0123456789A)", "03 1B 0A 00  00 00 00 00 00 00", u"Bluetooth(000000000000)"},
    {u"Bluetooth()", "03 1B 0A 00  00 00 00 00 00 00", u"Bluetooth(000000000000)"},
};

const RoundTrip kWifi[] = {
    {u"Wi-Fi(HomeNet)", Kept("03 1C 24 00  48 6F 6D 65 4E 65 74" + Repeated("00", 25)), u"Wi-Fi(HomeNet)"},
    {u"Wi-Fi()", Kept("03 1C 24 00" + Repeated("00", 32)), u"Wi-Fi()"},
    {u"Wi-Fi(Home Net,5G)", Kept("03 1C 24 00  48 6F 6D 65 20 4E 65 74" + Repeated("00", 24)),
     u"Wi-Fi(Home Net)"},
    // 32 characters fill the field with no zero byte; a longer SSID keeps 32.
    {Kept(u"Wi-Fi(" + kLongSsid.substr(0, 32) + u")"),
     "03 1C 24 00  6162636465666768696A6B6C6D6E6F707172737475767778797A303132333435",
     Kept(u"Wi-Fi(" + kLongSsid.substr(0, 32) + u")")},
    {Kept(u"Wi-Fi(" + kLongSsid + u")"),
     "03 1C 24 00  6162636465666768696A6B6C6D6E6F707172737475767778797A303132333435",
     Kept(u"Wi-Fi(" + kLongSsid.substr(0, 32) + u")")},
    {u"Wi-Fi(caf\u00E9\u2603)", Kept("03 1C 24 00  63 61 66 E9 03" + Repeated("00", 27)),
     u"Wi-Fi(caf\u00E9\u0003)"},
};

const RoundTrip kBluetoothLe[] = {
    {u"BluetoothLE(0123456789AB,1)", "03 1E 0B 00  01 23 45 67 89 AB  01", u"BluetoothLE(0123456789AB,0x01)"},
    {u"BluetoothLE(c0ffee123456,0x1AB)", "03 1E 0B 00  C0 FF EE 12 34 56  AB",
     u"BluetoothLE(C0FFEE123456,0xAB)"},
    {u"BluetoothLE(0123456789AB)", "03 1E 0B 00  01 23 45 67 89 AB  00", u"BluetoothLE(0123456789AB,0x00)"},
    {u"BluetoothLE(01-23-45-67-89-AB,1)", "03 1E 0B 00  00 00 00 00 00 00  01",
     u"BluetoothLE(000000000000,0x01)"},
};

TEST_F(WirelessNodes, IscsiRoundTrips) {
  CheckRoundTrips(kIscsi);
}
// A fresh accumulator grows as the appends one by one make it grow: the
// name and tag, the eight logical unit number bytes, and four texts.
TEST_F(WirelessNodes, IscsiGrowsAsItsAppends) {
  devpath_test::Bytes Node =
      devpath_test::HexBytes("03 13 17 00  00 00  00 08  00 00 00 00 00 00 00 00  01 00  74 67 74 31 00");
  EXPECT_EQ(devpath_test::SizeAfterPrinting(Node),
            devpath_test::SizeAfterAppends({17, 2, 2, 2, 2, 2, 2, 2, 2, 6, 5, 5, 4}));
}
TEST_F(WirelessNodes, UriRoundTrips) {
  CheckRoundTrips(kUri);
}
TEST_F(WirelessNodes, BluetoothRoundTrips) {
  CheckRoundTrips(kBluetooth);
}
TEST_F(WirelessNodes, WifiRoundTrips) {
  CheckRoundTrips(kWifi);
}
TEST_F(WirelessNodes, BluetoothLeRoundTrips) {
  CheckRoundTrips(kBluetoothLe);
}

struct PrintCase {
  const char *Node;
  const char16_t *Text;
};

// Nodes that no parser builds, each printed from a buffer exactly as long as
// the node: a text field the node does not terminate ends with the node.
const PrintCase kPrinterOnly[] = {
    // No name at all, a name without its zero byte, a zero byte inside it.
    {"03 13 12 00  00 00  00 00  00 00 00 00 00 00 00 00  00 00",
     u"iSCSI(,0x0,0x0000000000000000,None,None,CHAP_BI,TCP)"},
    {"03 13 15 00  00 00  00 08  00 00 00 00 00 00 00 00  01 00  74 67 74",
     u"iSCSI(tgt,0x1,0x0000000000000000,None,None,None,TCP)"},
    {"03 13 18 00  00 00  00 08  00 00 00 00 00 00 00 00  01 00  61 62 00 63 64 00",
     u"iSCSI(ab,0x1,0x0000000000000000,None,None,None,TCP)"},
    // "None" wins over CHAP_UNI; other option bits are not printed; any
    // protocol but 0 is reserved.
    {"03 13 13 00  02 00  FF FF  00 00 00 00 00 00 00 00  00 00  00",
     u"iSCSI(,0x0,0x0000000000000000,CRC32C,CRC32C,None,reserved)"},
    {"03 13 13 00  FF FF  00 10  00 00 00 00 00 00 00 00  00 00  00",
     u"iSCSI(,0x0,0x0000000000000000,None,None,CHAP_UNI,reserved)"},
    // A URI runs to the node's end, or to a zero byte; bytes above 127 are
    // characters U+0080 to U+00FF.
    {"03 18 07 00  61 00 62", u"Uri(a)"},
    {"03 18 06 00  E9 FF", u"Uri(\u00E9\u00FF)"},
    {"03 1C 24 00  41 00 42 43 44 45 46 47 48 49 4A 4B 4C 4D 4E 4F 50 51 52 53 54 55 56 57 58 59 5A 30 31 32 "
     "33 34",
     u"Wi-Fi(A)"},
};

TEST_F(WirelessNodes, PrintNodesNoParserBuilds) {
  for (const PrintCase &Case : kPrinterOnly) {
    SCOPED_TRACE(Case.Node);
    devpath_test::Bytes Node = devpath_test::HexBytes(Case.Node);
    ASSERT_EQ(NodeLength(reinterpret_cast<const EFI_DEVICE_PATH_PROTOCOL *>(Node.data())), Node.size());
    for (BOOLEAN DisplayOnly : {FALSE, TRUE}) {
      for (BOOLEAN AllowShortcuts : {FALSE, TRUE}) {
        EXPECT_EQ(Printable(devpath_test::PrintNode(Node, DisplayOnly, AllowShortcuts)),
                  Printable(Case.Text));
      }
    }
  }
}

// A node as long as its row's MinimumLength goes to the printer; one byte
// shorter takes the generic form. A URI node's layout is the bare header.
TEST_F(WirelessNodes, ShorterNodesThanTheRowsLayoutPrintGenerically) {
  struct Row {
    UINT8 SubType;
    size_t MinimumLength;
    const char16_t *Keyword;
  };
  for (const Row &Case : {Row{MSG_ISCSI_DP, 18, u"iSCSI("}, Row{MSG_URI_DP, 4, u"Uri("},
                          Row{MSG_BLUETOOTH_DP, 10, u"Bluetooth("}, Row{MSG_WIFI_DP, 36, u"Wi-Fi("},
                          Row{MSG_BLUETOOTH_LE_DP, 11, u"BluetoothLE("}}) {
    SCOPED_TRACE(Printable(Case.Keyword));
    EXPECT_EQ(devpath_test::FindPrinterRow(MESSAGING_DEVICE_PATH, Case.SubType)->MinimumLength,
              Case.MinimumLength);
    for (size_t Length : {Case.MinimumLength - 1, Case.MinimumLength}) {
      if (Length < MinimumNodeLength) {
        continue;
      }
      devpath_test::Bytes Node(Length, 0);
      Node[0] = MESSAGING_DEVICE_PATH;
      Node[1] = Case.SubType;
      Node[2] = static_cast<UINT8>(Length);
      std::u16string Printed = devpath::RenderNode(Node, {}).value();
      std::u16string_view Expected = Length == Case.MinimumLength ? Case.Keyword : u"Path(0x3,";
      EXPECT_EQ(Printable(Printed.substr(0, Expected.size())), Printable(Expected)) << Length << " bytes";
    }
  }
}

// 65,516 name characters, their zero byte and the 18 fixed bytes fill the
// 16-bit length. A longer name is refused: cut, it would name another target.
TEST_F(WirelessNodes, IscsiNamesTooLongForANodeAreRefused) {
  const NodeParserRow *Row = devpath_test::FindParserRow(u"iSCSI");
  ASSERT_NE(Row, nullptr);
  std::optional<devpath_test::Bytes> Full =
      devpath_test::ParseNodeWith(Row->Parser, std::u16string(MaximumIscsiTargetName, u'n') + u",1");
  ASSERT_TRUE(Full.has_value());
  ASSERT_EQ(Full->size(), 0xFFFFu);
  EXPECT_EQ(NodeLength(reinterpret_cast<const EFI_DEVICE_PATH_PROTOCOL *>(Full->data())), 0xFFFFu);
  EXPECT_EQ(Full->at(0xFFFE), 0);
  EXPECT_EQ(Full->at(0xFFFD), 'n');
  std::u16string Printed = devpath_test::PrintNode(*Full, FALSE, FALSE);
  EXPECT_EQ(Printed.size(), 6 + MaximumIscsiTargetName + 46);
  EXPECT_EQ(Printable(Printed.substr(Printed.size() - 46)),
            Printable(u",0x1,0x0000000000000000,None,None,CHAP_BI,TCP)"));

  EXPECT_FALSE(
      devpath_test::ParseNodeWith(Row->Parser, std::u16string(MaximumIscsiTargetName + 1, u'n') + u",1"));
}

// A URI keeps the first 65,531 characters, as many as the node can hold
// after its header; the node and its text still agree.
TEST_F(WirelessNodes, UrisTooLongForANodeAreCut) {
  const NodeParserRow *Row = devpath_test::FindParserRow(u"Uri");
  ASSERT_NE(Row, nullptr);
  for (size_t Length : {size_t{MaximumUriLength}, size_t{MaximumUriLength + 1}, size_t{200000}}) {
    SCOPED_TRACE(Length);
    std::u16string Uri = u"http://h/" + std::u16string(Length - 9, u'a');
    std::optional<devpath_test::Bytes> Node = devpath_test::ParseNodeWith(Row->Parser, Uri);
    ASSERT_TRUE(Node.has_value());
    ASSERT_EQ(Node->size(), 0xFFFFu);
    EXPECT_EQ(NodeLength(reinterpret_cast<const EFI_DEVICE_PATH_PROTOCOL *>(Node->data())), 0xFFFFu);
    EXPECT_EQ(Printable(devpath_test::PrintNode(*Node, FALSE, FALSE)),
              Printable(u"Uri(" + Uri.substr(0, MaximumUriLength) + u")"));
  }
}

}  // namespace
