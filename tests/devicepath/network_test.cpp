// The network family's tests: round trips of "MAC", "IPv4", "IPv6", "Vlan"
// and "Dns" through the tables, the nodes only a printer sees (older short
// layouts, partial DNS slots), the row lengths below which a node prints in
// the generic form, and the DNS lists that do not fit a node.
#include "devicepath/layout/network.h"

#include "common/sim_fixture.h"
#include "node_helpers.h"

namespace {

using devpath_test::CheckRoundTrips;
using devpath_test::Kept;
using devpath_test::RoundTrip;

class NetworkNodes : public SimFirmwareTest {};

std::string Zeros(size_t Count) {
  std::string Out;
  for (size_t Index = 0; Index < Count; Index++) {
    Out += " 00";
  }
  return Out;
}

const RoundTrip kMac[] = {
    {u"MAC(001122AABBCC,0x1)", Kept("03 0B 25 00  00 11 22 AA BB CC" + Zeros(26) + "  01"),
     u"MAC(001122AABBCC,0x1)"},
    // Lower-case digits in, upper-case out; the interface type defaults to 0.
    {u"MAC(001122aabbcc)", Kept("03 0B 25 00  00 11 22 AA BB CC" + Zeros(26) + "  00"),
     u"MAC(001122AABBCC,0x0)"},
    // Digits beyond the address size are not read.
    {u"MAC(001122AABBCCDDEE,1)", Kept("03 0B 25 00  00 11 22 AA BB CC" + Zeros(26) + "  01"),
     u"MAC(001122AABBCC,0x1)"},
    // Separators, or too few digits for the size, leave the whole address zero.
    {u"MAC(00-11-22-AA-BB-CC,1)", Kept("03 0B 25 00" + Zeros(32) + "  01"), u"MAC(000000000000,0x1)"},
    {u"MAC(001122AABB,0)", Kept("03 0B 25 00" + Zeros(32) + "  00"), u"MAC(000000000000,0x0)"},
    // Any interface type but 0 and 1 takes all 32 bytes: 12 digits are too few.
    {u"MAC(001122AABBCC,6)", Kept("03 0B 25 00" + Zeros(32) + "  06"),
     Kept(u"MAC(" + std::u16string(64, u'0') + u",0x6)")},
    {Kept(u"MAC(" + std::u16string(62, u'A') + u"0F,0x20)"),
     Kept("03 0B 25 00 " + std::string(62, 'A') + " 0F 20"),
     Kept(u"MAC(" + std::u16string(62, u'A') + u"0F,0x20)")},
    // The interface type keeps its low 8 bits: 0x101 is type 1.
    {u"MAC(001122AABBCC,0x101)", Kept("03 0B 25 00  00 11 22 AA BB CC" + Zeros(26) + "  01"),
     u"MAC(001122AABBCC,0x1)"},
};

const RoundTrip kIpv4[] = {
    //                    local        remote       ports        proto static gateway      mask
    {u"IPv4(192.168.0.2,TCP,Static,192.168.0.1,192.168.0.254,255.255.255.0)",
     "03 0C 1B 00  C0 A8 00 01  C0 A8 00 02  00 00 00 00  06 00  01  C0 A8 00 FE  FF FF FF 00",
     u"IPv4(192.168.0.2,TCP,Static,192.168.0.1,192.168.0.254,255.255.255.0)", u"IPv4(192.168.0.2)"},
    // Without the optional gateway and mask the node still has their fields.
    {u"IPv4(10.0.0.1,UDP,DHCP,0.0.0.0)",
     "03 0C 1B 00  00 00 00 00  0A 00 00 01  00 00 00 00  11 00  00  00 00 00 00  00 00 00 00",
     u"IPv4(10.0.0.1,UDP,DHCP,0.0.0.0,0.0.0.0,0.0.0.0)", u"IPv4(10.0.0.1)"},
    {u"IPv4(10.0.0.1)",
     "03 0C 1B 00  00 00 00 00  0A 00 00 01  00 00 00 00  00 00  00  00 00 00 00  00 00 00 00",
     u"IPv4(10.0.0.1,0x0,DHCP,0.0.0.0,0.0.0.0,0.0.0.0)", u"IPv4(10.0.0.1)"},
    // A protocol number; any type but "Static" is DHCP; a gateway without a
    // mask is dropped, and so is a mask without a gateway.
    {u"IPv4(10.0.0.1,47,x,0.0.0.0,1.2.3.4)",
     "03 0C 1B 00  00 00 00 00  0A 00 00 01  00 00 00 00  2F 00  00  00 00 00 00  00 00 00 00",
     u"IPv4(10.0.0.1,0x2F,DHCP,0.0.0.0,0.0.0.0,0.0.0.0)", u"IPv4(10.0.0.1)"},
    {u"IPv4(10.0.0.1,6,Static,10.0.0.2,,255.0.0.0)",
     "03 0C 1B 00  0A 00 00 02  0A 00 00 01  00 00 00 00  06 00  01  00 00 00 00  00 00 00 00",
     u"IPv4(10.0.0.1,TCP,Static,10.0.0.2,0.0.0.0,0.0.0.0)", u"IPv4(10.0.0.1)"},
    // Prefix lengths are checked and dropped; the protocol keeps its low 16
    // bits (0x10011 is UDP).
    {u"IPv4(1.2.3.4/24,0x10011,Static,5.6.7.8/8,9.9.9.9,255.255.0.0/16)",
     "03 0C 1B 00  05 06 07 08  01 02 03 04  00 00 00 00  11 00  01  09 09 09 09  FF FF 00 00",
     u"IPv4(1.2.3.4,UDP,Static,5.6.7.8,9.9.9.9,255.255.0.0)", u"IPv4(1.2.3.4)"},
    // Keywords are whole and case-sensitive; malformed addresses stay zero.
    {u"IPv4(256.1.1.1,tcp,static, 10.0.0.2,10.0.0.1/33,255.0.0.0)",
     "03 0C 1B 00  00 00 00 00  00 00 00 00  00 00 00 00  00 00  00  00 00 00 00  FF 00 00 00",
     u"IPv4(0.0.0.0,0x0,DHCP,0.0.0.0,0.0.0.0,255.0.0.0)", u"IPv4(0.0.0.0)"},
    {u"IPv4(10.0.0.1,TCP ,Static )",
     "03 0C 1B 00  00 00 00 00  0A 00 00 01  00 00 00 00  00 00  00  00 00 00 00  00 00 00 00",
     u"IPv4(10.0.0.1,0x0,DHCP,0.0.0.0,0.0.0.0,0.0.0.0)", u"IPv4(10.0.0.1)"},
};

// Addresses are 16 bytes, written here as 32 digits: the node's local and
// remote addresses on the first line, then ports, protocol, origin, prefix
// length and gateway.
const RoundTrip kIpv6[] = {
    {u"IPv6(::1,UDP,StatelessAutoConfigure,::,64,fe80::1)",
     "03 0D 3C 00  00000000000000000000000000000000  00000000000000000000000000000001"
     "  0000 0000  1100  01  40  FE800000000000000000000000000001",
     u"IPv6(0000:0000:0000:0000:0000:0000:0000:0001,UDP,StatelessAutoConfigure,"
     u"0000:0000:0000:0000:0000:0000:0000:0000,0x40,FE80:0000:0000:0000:0000:0000:0000:0001)",
     u"IPv6(0000:0000:0000:0000:0000:0000:0000:0001)"},
    // No optional fields: origin 2, no prefix length, no gateway.
    {u"IPv6(::1)",
     "03 0D 3C 00  00000000000000000000000000000000  00000000000000000000000000000001"
     "  0000 0000  0000  02  00  00000000000000000000000000000000",
     u"IPv6(0000:0000:0000:0000:0000:0000:0000:0001,0x0,StatefulAutoConfigure,"
     u"0000:0000:0000:0000:0000:0000:0000:0000,0x0,0000:0000:0000:0000:0000:0000:0000:0000)",
     u"IPv6(0000:0000:0000:0000:0000:0000:0000:0001)"},
    // Uncompressed groups, some short, some with leading zeros; the printer
    // writes every group in full, never with "::".
    {u"IPv6(2001:0db8:85a3:0:0:8a2e:370:7334,TCP,Static,2001:db8:0:0:1:0:0:1,48,2001:db8:0:0:0:0:0:fffe)",
     "03 0D 3C 00  20010DB8000000000001000000000001  20010DB885A3000000008A2E03707334"
     "  0000 0000  0600  00  30  20010DB800000000000000000000FFFE",
     u"IPv6(2001:0DB8:85A3:0000:0000:8A2E:0370:7334,TCP,Static,"
     u"2001:0DB8:0000:0000:0001:0000:0000:0001,0x30,2001:0DB8:0000:0000:0000:0000:0000:FFFE)",
     u"IPv6(2001:0DB8:85A3:0000:0000:8A2E:0370:7334)"},
    // Compression in the middle, at the end and alone (the all-zero address).
    {u"IPv6(fe80::1:2,6,Static,2001:db8::,128,::)",
     "03 0D 3C 00  20010DB8000000000000000000000000  FE800000000000000000000000010002"
     "  0000 0000  0600  00  80  00000000000000000000000000000000",
     u"IPv6(FE80:0000:0000:0000:0000:0000:0001:0002,TCP,Static,"
     u"2001:0DB8:0000:0000:0000:0000:0000:0000,0x80,0000:0000:0000:0000:0000:0000:0000:0000)",
     u"IPv6(FE80:0000:0000:0000:0000:0000:0001:0002)"},
    {u"IPv6(::)",
     "03 0D 3C 00  00000000000000000000000000000000  00000000000000000000000000000000"
     "  0000 0000  0000  02  00  00000000000000000000000000000000",
     u"IPv6(0000:0000:0000:0000:0000:0000:0000:0000,0x0,StatefulAutoConfigure,"
     u"0000:0000:0000:0000:0000:0000:0000:0000,0x0,0000:0000:0000:0000:0000:0000:0000:0000)",
     u"IPv6(0000:0000:0000:0000:0000:0000:0000:0000)"},
    // An embedded IPv4 tail is not an address form: parsing stops at its
    // first ".", so "192" is read as the hexadecimal group 0x0192 and the rest
    // is lost. The node prints and parses back; the input text does not.
    {u"IPv6(::ffff:192.168.0.1,UDP,Static,::ffff:10.0.0.1)",
     "03 0D 3C 00  000000000000000000000000FFFF0010  000000000000000000000000FFFF0192"
     "  0000 0000  1100  00  00  00000000000000000000000000000000",
     u"IPv6(0000:0000:0000:0000:0000:0000:FFFF:0192,UDP,Static,"
     u"0000:0000:0000:0000:0000:0000:FFFF:0010,0x0,0000:0000:0000:0000:0000:0000:0000:0000)",
     u"IPv6(0000:0000:0000:0000:0000:0000:FFFF:0192)"},
    // A prefix length without a gateway is dropped; the prefix keeps 8 bits.
    {u"IPv6(::2,17,StatelessAutoConfigure,::3,64)",
     "03 0D 3C 00  00000000000000000000000000000003  00000000000000000000000000000002"
     "  0000 0000  1100  01  00  00000000000000000000000000000000",
     u"IPv6(0000:0000:0000:0000:0000:0000:0000:0002,UDP,StatelessAutoConfigure,"
     u"0000:0000:0000:0000:0000:0000:0000:0003,0x0,0000:0000:0000:0000:0000:0000:0000:0000)",
     u"IPv6(0000:0000:0000:0000:0000:0000:0000:0002)"},
    {u"IPv6(::2,0,Static,::3,0x1FF,::4)",
     "03 0D 3C 00  00000000000000000000000000000003  00000000000000000000000000000002"
     "  0000 0000  0000  00  FF  00000000000000000000000000000004",
     u"IPv6(0000:0000:0000:0000:0000:0000:0000:0002,0x0,Static,"
     u"0000:0000:0000:0000:0000:0000:0000:0003,0xFF,0000:0000:0000:0000:0000:0000:0000:0004)",
     u"IPv6(0000:0000:0000:0000:0000:0000:0000:0002)"},
    // Malformed addresses stay zero: two "::", a five-digit group, seven
    // groups without "::"; a lower-case origin keyword is stateful.
    {u"IPv6(1::2::3,TCP,stateless,12345::1,8,1:2:3:4:5:6:7)",
     "03 0D 3C 00  00000000000000000000000000000000  00000000000000000000000000000000"
     "  0000 0000  0600  02  08  00000000000000000000000000000000",
     u"IPv6(0000:0000:0000:0000:0000:0000:0000:0000,TCP,StatefulAutoConfigure,"
     u"0000:0000:0000:0000:0000:0000:0000:0000,0x8,0000:0000:0000:0000:0000:0000:0000:0000)",
     u"IPv6(0000:0000:0000:0000:0000:0000:0000:0000)"},
};

const RoundTrip kVlan[] = {
    {u"Vlan(0x10)", "03 14 06 00 10 00", u"Vlan(16)"},
    {u"Vlan(4094)", "03 14 06 00 FE 0F", u"Vlan(4094)"},
    // The id keeps its low 16 bits, and prints unsigned.
    {u"Vlan(65535)", "03 14 06 00 FF FF", u"Vlan(65535)"},
    {u"Vlan(65537)", "03 14 06 00 01 00", u"Vlan(1)"},
    {u"Vlan()", "03 14 06 00 00 00", u"Vlan(0)"},
};

const RoundTrip kDns[] = {
    {u"Dns(8.8.8.8)", "03 1F 15 00 00  08 08 08 08 00 00 00 00 00 00 00 00 00 00 00 00", u"Dns(8.8.8.8)"},
    {u"Dns(8.8.8.8,8.8.4.4,1.1.1.1)",
     "03 1F 35 00 00  08080808000000000000000000000000  08080404000000000000000000000000  "
     "01010101000000000000000000000000",
     u"Dns(8.8.8.8,8.8.4.4,1.1.1.1)"},
    {u"Dns(fd00::1)", "03 1F 15 00 01  FD000000000000000000000000000001",
     u"Dns(FD00:0000:0000:0000:0000:0000:0000:0001)"},
    {u"Dns(fd00::1,2001:4860:4860::8888)",
     "03 1F 25 00 01  FD000000000000000000000000000001  20014860486000000000000000008888",
     u"Dns(FD00:0000:0000:0000:0000:0000:0000:0001,2001:4860:4860:0000:0000:0000:0000:8888)"},
    // A final comma adds no address; an empty one before a comma does.
    {u"Dns(8.8.8.8,)", "03 1F 15 00 00  08080808000000000000000000000000", u"Dns(8.8.8.8)"},
    {u"Dns(,8.8.8.8)", "03 1F 25 00 00  00000000000000000000000000000000  08080808000000000000000000000000",
     u"Dns(0.0.0.0,8.8.8.8)"},
    // The family is the first "." or ":" of the whole text; an address of the
    // other family leaves its slot zero, so these texts do not survive.
    {u"Dns(8.8.8.8,fd00::1)",
     "03 1F 25 00 00  08080808000000000000000000000000  00000000000000000000000000000000",
     u"Dns(8.8.8.8,0.0.0.0)"},
    {u"Dns(fd00::1,8.8.8.8)",
     "03 1F 25 00 01  FD000000000000000000000000000001  00000000000000000000000000000000",
     u"Dns(FD00:0000:0000:0000:0000:0000:0000:0001,0000:0000:0000:0000:0000:0000:0000:0000)"},
    {u"Dns(localhost)", "03 1F 15 00 00  00000000000000000000000000000000", u"Dns(0.0.0.0)"},
};

TEST_F(NetworkNodes, MacRoundTrips) {
  CheckRoundTrips(kMac);
}
TEST_F(NetworkNodes, Ipv4RoundTrips) {
  CheckRoundTrips(kIpv4);
}
// A fresh accumulator grows as the appends one by one make it grow.
TEST_F(NetworkNodes, Ipv4GrowsAsItsAppends) {
  devpath_test::Bytes Node = devpath_test::HexBytes(
      "03 0C 1B 00  C0 A8 00 01  C0 A8 00 02  00 00 00 00  06 00  01  C0 A8 00 FE  FF FF FF 00");
  EXPECT_EQ(devpath_test::SizeAfterPrinting(Node),
            devpath_test::SizeAfterAppends({5, 11, 1, 3, 8, 11, 1, 13, 1, 13, 1}));
}
TEST_F(NetworkNodes, Ipv6RoundTrips) {
  CheckRoundTrips(kIpv6);
}
TEST_F(NetworkNodes, VlanRoundTrips) {
  CheckRoundTrips(kVlan);
}
TEST_F(NetworkNodes, DnsRoundTrips) {
  CheckRoundTrips(kDns);
}

// Only DisplayOnly changes a text, and only for IPv4 and IPv6; the round-trip
// check compares the two flags together, this one each on its own.
TEST_F(NetworkNodes, AllowShortcutsChangesNoText) {
  for (std::span<const RoundTrip> Table :
       {std::span<const RoundTrip>(kMac), std::span<const RoundTrip>(kIpv4),
        std::span<const RoundTrip>(kIpv6), std::span<const RoundTrip>(kVlan),
        std::span<const RoundTrip>(kDns)}) {
    for (const RoundTrip &Case : Table) {
      SCOPED_TRACE(Printable(Case.Input));
      devpath_test::Bytes Node = devpath_test::HexBytes(Case.Node);
      for (BOOLEAN DisplayOnly : {FALSE, TRUE}) {
        EXPECT_EQ(Printable(devpath_test::PrintNode(Node, DisplayOnly, FALSE)),
                  Printable(devpath_test::PrintNode(Node, DisplayOnly, TRUE)));
      }
    }
  }
}

struct PrintCase {
  const char *Node;
  const char16_t *Text;                 // DisplayOnly off
  const char16_t *ShortText = nullptr;  // DisplayOnly on, when it differs
};

// Nodes that no parser builds. Each is copied into a buffer exactly as long
// as the node, so a printer that reads past the length reads past the buffer.
const PrintCase kPrinterOnly[] = {
    // The older 19-byte IPv4 and 43-byte IPv6 nodes; any length but 27 and 60
    // prints the short form, whatever the bytes after offset 18 or 42 hold.
    {"03 0C 13 00  C0 A8 00 01  C0 A8 00 02  00 50 1F 90  06 00  01",
     u"IPv4(192.168.0.2,TCP,Static,192.168.0.1)", u"IPv4(192.168.0.2)"},
    {"03 0C 1C 00  C0 A8 00 01  C0 A8 00 02  00 00 00 00  11 00  00  0A 00 00 01  FF 00 00 00  EE",
     u"IPv4(192.168.0.2,UDP,DHCP,192.168.0.1)", u"IPv4(192.168.0.2)"},
    {"03 0D 2B 00  00000000000000000000000000000001  00000000000000000000000000000002  0000 0000  2F00  07",
     u"IPv6(0000:0000:0000:0000:0000:0000:0000:0002,0x2F,StatefulAutoConfigure,"
     u"0000:0000:0000:0000:0000:0000:0000:0001)",
     u"IPv6(0000:0000:0000:0000:0000:0000:0000:0002)"},
    {"03 0D 3B 00  00000000000000000000000000000001  00000000000000000000000000000002"
     "  0000 0000  0600  00  40  FE8000000000000000000000000000",
     u"IPv6(0000:0000:0000:0000:0000:0000:0000:0002,TCP,Static,0000:0000:0000:0000:0000:0000:0000:0001)",
     u"IPv6(0000:0000:0000:0000:0000:0000:0000:0002)"},
    // Ports are never printed.
    {"03 0C 1B 00  00 00 00 00  0A 00 00 01  00 50 1F 90  06 00  00  00 00 00 00  00 00 00 00",
     u"IPv4(10.0.0.1,TCP,DHCP,0.0.0.0,0.0.0.0,0.0.0.0)", u"IPv4(10.0.0.1)"},
    // A DNS node without addresses, a last slot too short to be one, and any
    // non-zero family taken as IPv6.
    {"03 1F 05 00 00", u"Dns()"},
    {"03 1F 18 00 00  01020304000000000000000000000000  AA BB CC", u"Dns(1.2.3.4)"},
    {"03 1F 15 00 02  FD000000000000000000000000000001", u"Dns(FD00:0000:0000:0000:0000:0000:0000:0001)"},
    // The bytes after a 6-byte MAC address are not printed.
    {"03 0B 25 00  00 11 22 AA BB CC  FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF  00",
     u"MAC(001122AABBCC,0x0)"},
};

TEST_F(NetworkNodes, PrintNodesNoParserBuilds) {
  for (const PrintCase &Case : kPrinterOnly) {
    SCOPED_TRACE(Case.Node);
    devpath_test::Bytes Node = devpath_test::HexBytes(Case.Node);
    ASSERT_EQ(NodeLength(reinterpret_cast<const EFI_DEVICE_PATH_PROTOCOL *>(Node.data())), Node.size());
    EXPECT_EQ(Printable(devpath_test::PrintNode(Node, FALSE, FALSE)), Printable(Case.Text));
    EXPECT_EQ(Printable(devpath_test::PrintNode(Node, TRUE, FALSE)),
              Printable(Case.ShortText ? Case.ShortText : Case.Text));
  }
}

// A node as long as its row's MinimumLength goes to the printer; one byte
// shorter takes the generic form.
TEST_F(NetworkNodes, ShorterNodesThanTheRowsLayoutPrintGenerically) {
  struct Row {
    UINT8 SubType;
    size_t MinimumLength;
    const char16_t *Keyword;
  };
  for (const Row &Case :
       {Row{MSG_MAC_ADDR_DP, 37, u"MAC("}, Row{MSG_IPv4_DP, 19, u"IPv4("}, Row{MSG_IPv6_DP, 43, u"IPv6("},
        Row{MSG_VLAN_DP, 6, u"Vlan("}, Row{MSG_DNS_DP, 5, u"Dns("}}) {
    SCOPED_TRACE(Printable(Case.Keyword));
    for (size_t Length : {Case.MinimumLength - 1, Case.MinimumLength}) {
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

std::u16string DnsList(size_t Count) {
  std::u16string List;
  for (size_t Index = 0; Index < Count; Index++) {
    List += Index == 0 ? u"10.0.0.1" : u",10.0.0.1";
  }
  return List;
}

// 4,095 addresses fill a 65,525-byte node; one more would overflow the 16-bit
// length, and the list is refused rather than cut.
TEST_F(NetworkNodes, DnsListsThatDoNotFitANodeAreRefused) {
  const NodeParserRow *Row = devpath_test::FindParserRow(u"Dns");
  ASSERT_NE(Row, nullptr);
  std::optional<devpath_test::Bytes> Full = devpath_test::ParseNodeWith(Row->Parser, DnsList(4095));
  ASSERT_TRUE(Full.has_value());
  EXPECT_EQ(Full->size(), 65525u);
  EXPECT_EQ(NodeLength(reinterpret_cast<const EFI_DEVICE_PATH_PROTOCOL *>(Full->data())), 65525u);
  EXPECT_EQ(devpath_test::HexString(devpath_test::Bytes(Full->end() - 16, Full->end())),
            "0A 00 00 01 00 00 00 00 00 00 00 00 00 00 00 00");
  EXPECT_FALSE(devpath_test::ParseNodeWith(Row->Parser, DnsList(4096)).has_value());
  // A final comma after 4,095 addresses adds none.
  EXPECT_TRUE(devpath_test::ParseNodeWith(Row->Parser, DnsList(4095) + u",").has_value());
  // Empty text has no address: null, like an over-long list.
  EXPECT_FALSE(devpath_test::ParseNodeWith(Row->Parser, u"").has_value());
}

}  // namespace
