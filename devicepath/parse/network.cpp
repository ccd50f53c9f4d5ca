// Keyword parsers of the network family, in keyword order. Addresses that do
// not parse leave their zero-filled fields as they are; the parsers never
// look at the address parsers' status.
#include "devicepath/layout/network.h"
#include "support/text_parse.h"

// Whole texts, case-sensitive, nothing trimmed.
UINTN TextToIpProtocol(const CHAR16 *Text) {
  if (TextEquals(Text, u"UDP")) {
    return 17;
  }
  if (TextEquals(Text, u"TCP")) {
    return 6;
  }
  return TextToUintn(Text);
}

// Interface types 0 and 1 take a 6-byte address; the digits are read only
// when all of them are there, so a shorter text leaves the address zero.
EFI_DEVICE_PATH_PROTOCOL *ParseMacNode(CHAR16 *ParameterText) {
  CHAR16 *AddressText = NextParameter(&ParameterText);
  CHAR16 *IfTypeText = NextParameter(&ParameterText);
  auto *Node = CreateNodeOf<MAC_ADDR_DEVICE_PATH>(MESSAGING_DEVICE_PATH, MSG_MAC_ADDR_DP);
  if (Node == nullptr) {
    return nullptr;
  }
  Node->IfType = static_cast<UINT8>(TextToUintn(IfTypeText));
  UINTN AddressSize = Node->IfType == 0 || Node->IfType == 1 ? 6 : sizeof(Node->MacAddress);
  HexTextToBytes(AddressText, 2 * AddressSize, Node->MacAddress, sizeof(Node->MacAddress));
  return &Node->Header;
}

EFI_DEVICE_PATH_PROTOCOL *ParseIpv4Node(CHAR16 *ParameterText) {
  CHAR16 *RemoteText = NextParameter(&ParameterText);
  CHAR16 *ProtocolText = NextParameter(&ParameterText);
  CHAR16 *TypeText = NextParameter(&ParameterText);
  CHAR16 *LocalText = NextParameter(&ParameterText);
  CHAR16 *GatewayText = NextParameter(&ParameterText);
  CHAR16 *SubnetMaskText = NextParameter(&ParameterText);
  auto *Node = CreateNodeOf<IPv4_DEVICE_PATH>(MESSAGING_DEVICE_PATH, MSG_IPv4_DP);
  if (Node == nullptr) {
    return nullptr;
  }
  ParseIpv4Text(RemoteText, &Node->RemoteIpAddress);
  Node->Protocol = static_cast<UINT16>(TextToIpProtocol(ProtocolText));
  Node->StaticIpAddress = TextEquals(TypeText, u"Static") ? 1 : 0;
  ParseIpv4Text(LocalText, &Node->LocalIpAddress);
  // The gateway and the mask come as a pair: one without the other sets neither.
  if (*GatewayText != 0 && *SubnetMaskText != 0) {
    ParseIpv4Text(GatewayText, &Node->GatewayIpAddress);
    ParseIpv4Text(SubnetMaskText, &Node->SubnetMask);
  }
  return &Node->Header;
}

// Any origin text but the two named ones, the printer's StatefulAutoConfigure
// and the empty text among them, is stateful auto-configuration.
static UINT8 TextToIpAddressOrigin(const CHAR16 *Text) {
  if (TextEquals(Text, u"Static")) {
    return 0;
  }
  if (TextEquals(Text, u"StatelessAutoConfigure")) {
    return 1;
  }
  return 2;
}

EFI_DEVICE_PATH_PROTOCOL *ParseIpv6Node(CHAR16 *ParameterText) {
  CHAR16 *RemoteText = NextParameter(&ParameterText);
  CHAR16 *ProtocolText = NextParameter(&ParameterText);
  CHAR16 *OriginText = NextParameter(&ParameterText);
  CHAR16 *LocalText = NextParameter(&ParameterText);
  CHAR16 *PrefixLengthText = NextParameter(&ParameterText);
  CHAR16 *GatewayText = NextParameter(&ParameterText);
  auto *Node = CreateNodeOf<IPv6_DEVICE_PATH>(MESSAGING_DEVICE_PATH, MSG_IPv6_DP);
  if (Node == nullptr) {
    return nullptr;
  }
  ParseIpv6Text(RemoteText, &Node->RemoteIpAddress);
  Node->Protocol = static_cast<UINT16>(TextToIpProtocol(ProtocolText));
  Node->IpAddressOrigin = TextToIpAddressOrigin(OriginText);
  ParseIpv6Text(LocalText, &Node->LocalIpAddress);
  // The prefix length and the gateway come as a pair, like the IPv4 ones.
  if (*PrefixLengthText != 0 && *GatewayText != 0) {
    ParseIpv6Text(GatewayText, &Node->GatewayIpAddress);
    Node->PrefixLength = static_cast<UINT8>(TextToUintn(PrefixLengthText));
  }
  return &Node->Header;
}

EFI_DEVICE_PATH_PROTOCOL *ParseVlanNode(CHAR16 *ParameterText) {
  CHAR16 *VlanIdText = NextParameter(&ParameterText);
  auto *Node = CreateNodeOf<VLAN_DEVICE_PATH>(MESSAGING_DEVICE_PATH, MSG_VLAN_DP);
  if (Node == nullptr) {
    return nullptr;
  }
  Node->VlanId = static_cast<UINT16>(TextToUintn(VlanIdText));
  return &Node->Header;
}

// The parameters NextParameter yields before the rest of the text is empty:
// one per comma and one more, except that a final comma adds none. Counted in
// place, so the text needs no copy.
static UINTN CountParameters(const CHAR16 *Text) {
  if (*Text == 0) {
    return 0;
  }
  UINTN Count = 1;
  for (; *Text != 0; Text++) {
    if (*Text == u',' && Text[1] != 0) {
      Count++;
    }
  }
  return Count;
}

// IPv6 when a ":" comes before any "." in the whole text, IPv4 otherwise.
static BOOLEAN ListIsIpv6(const CHAR16 *Text) {
  for (; *Text != 0; Text++) {
    if (*Text == u'.' || *Text == u':') {
      return *Text == u':';
    }
  }
  return FALSE;
}

// More than MaximumDnsServers addresses would overflow the node's 16-bit
// length: refused with null rather than cut, so that no server of the list
// is silently dropped.
EFI_DEVICE_PATH_PROTOCOL *ParseDnsNode(CHAR16 *ParameterText) {
  UINTN Count = CountParameters(ParameterText);
  if (Count == 0 || Count > MaximumDnsServers) {
    return nullptr;
  }
  BOOLEAN IsIpv6 = ListIsIpv6(ParameterText);
  auto *Node = reinterpret_cast<DNS_DEVICE_PATH *>(
      CreateDeviceNode(MESSAGING_DEVICE_PATH, MSG_DNS_DP,
                       static_cast<UINT16>(sizeof(DNS_DEVICE_PATH) + Count * DnsServerSlotSize)));
  if (Node == nullptr) {
    return nullptr;
  }
  Node->IsIPv6 = IsIpv6 ? 1 : 0;
  UINT8 *Slot = reinterpret_cast<UINT8 *>(Node) + sizeof(DNS_DEVICE_PATH);
  for (UINTN Index = 0; Index < Count; Index++, Slot += DnsServerSlotSize) {
    CHAR16 *AddressText = NextParameter(&ParameterText);
    // An address of the other family leaves its slot zero.
    if (IsIpv6) {
      ParseIpv6Text(AddressText, reinterpret_cast<EFI_IPv6_ADDRESS *>(Slot));
    } else {
      ParseIpv4Text(AddressText, reinterpret_cast<EFI_IPv4_ADDRESS *>(Slot));
    }
  }
  return &Node->Header;
}
