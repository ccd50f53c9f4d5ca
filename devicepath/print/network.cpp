// Printers of the network family, in table-row order. The IPv4 and IPv6
// printers read their trailing fields only for the full-length nodes; any
// other length prints the shorter text of the older layouts.
#include "devicepath/layout/network.h"
#include "devicepath/print/accumulator.h"

// Each pair of bytes in storage order: "%04x" of the pair read most
// significant byte first is the text of "%02x%02x".
VOID AppendIpv6Address(TextAccumulator *Accumulator, const EFI_IPv6_ADDRESS *Address) {
  const UINT8 *Byte = Address->Addr;
  // The shift binds tighter than the OR, so bytes 0x20, 0x01 give 0x2001 and print as "2001". Zero
  // groups print in full as "0000"; no run of them is shortened to "::".
  auto Group = [Byte](UINTN Index) {
    return static_cast<UINT16>(Byte[2 * Index] << 8 | Byte[2 * Index + 1]);
  };
  AppendFormatted(Accumulator, u"%04x:%04x:%04x:%04x:%04x:%04x:%04x:%04x", Group(0), Group(1), Group(2),
                  Group(3), Group(4), Group(5), Group(6), Group(7));
}

// Prints the four bytes in storage order, without leading zeros: C0 A8 00 01 gives 192.168.0.1.
static VOID AppendIpv4Address(TextAccumulator *Accumulator, const EFI_IPv4_ADDRESS *Address) {
  const UINT8 *Byte = Address->Addr;
  AppendFormatted(Accumulator, u"%d.%d.%d.%d", Byte[0], Byte[1], Byte[2], Byte[3]);
}

// 6 and 17 are the IP protocol numbers of TCP and UDP. Any other value prints as hex, so 1 gives
// 0x1. AppendWholeIpv4Text tests the same two numbers and has to stay in step with this choice.
static VOID AppendIpProtocol(TextAccumulator *Accumulator, UINT16 Protocol) {
  if (Protocol == 6) {
    AppendFormatted(Accumulator, u"TCP");
  } else if (Protocol == 17) {
    AppendFormatted(Accumulator, u"UDP");
  } else {
    AppendFormatted(Accumulator, u"0x%x", Protocol);
  }
}

VOID PrintMacNode(TextAccumulator *Accumulator, const EFI_DEVICE_PATH_PROTOCOL *Node, BOOLEAN, BOOLEAN) {
  const auto *Mac = NodeAs<MAC_ADDR_DEVICE_PATH>(Node);
  // Interface types 0 and 1 show the first six bytes of the address field; every other type shows
  // the whole field, padding included.
  UINTN AddressSize = Mac->IfType == 0 || Mac->IfType == 1 ? 6 : sizeof(Mac->MacAddress);
  const UINT8 *Byte = Mac->MacAddress;
  // The usual text in one append: type 1 with bytes 00 11 22 33 44 55 gives MAC(001122334455,0x1).
  // When it does not fit, nothing has been appended, so the pieces below start from the same state
  // and must spell the same text.
  if (AddressSize == 6 && AppendFormattedIfRoom(Accumulator, u"MAC(%02x%02x%02x%02x%02x%02x,0x%x)", Byte[0],
                                                Byte[1], Byte[2], Byte[3], Byte[4], Byte[5], Mac->IfType)) {
    return;
  }
  AppendFormatted(Accumulator, u"MAC(");
  for (UINTN Index = 0; Index < AddressSize; Index++) {
    AppendFormatted(Accumulator, u"%02x", Mac->MacAddress[Index]);
  }
  AppendFormatted(Accumulator, u",0x%x)", Mac->IfType);
}

// The full text of a full-length node with a named protocol, in one piece.
static BOOLEAN AppendWholeIpv4Text(TextAccumulator *Accumulator, const IPv4_DEVICE_PATH *Ipv4) {
  const UINT8 *Remote = Ipv4->RemoteIpAddress.Addr;
  const UINT8 *Local = Ipv4->LocalIpAddress.Addr;
  const UINT8 *Gateway = Ipv4->GatewayIpAddress.Addr;
  const UINT8 *Mask = Ipv4->SubnetMask.Addr;
  UINT16 Protocol = Ipv4->Protocol;
  // A protocol printed as a number needs another format. Returning before any append lets the
  // caller build the text piece by piece.
  if (Protocol != 6 && Protocol != 17) {
    return FALSE;
  }
  // Free room alone decides between this text and the pieces in PrintIpv4Node, so a change to one
  // form must be made in the other too.
  return AppendFormattedIfRoom(Accumulator, u"IPv4(%d.%d.%d.%d,%s,%s,%d.%d.%d.%d,%d.%d.%d.%d,%d.%d.%d.%d)",
                               Remote[0], Remote[1], Remote[2], Remote[3], Protocol == 6 ? u"TCP" : u"UDP",
                               Ipv4->StaticIpAddress != 0 ? u"Static" : u"DHCP", Local[0], Local[1], Local[2],
                               Local[3], Gateway[0], Gateway[1], Gateway[2], Gateway[3], Mask[0], Mask[1],
                               Mask[2], Mask[3]);
}

VOID PrintIpv4Node(TextAccumulator *Accumulator, const EFI_DEVICE_PATH_PROTOCOL *Node, BOOLEAN DisplayOnly,
                   BOOLEAN) {
  const auto *Ipv4 = NodeAs<IPv4_DEVICE_PATH>(Node);
  // The length test has to come before the call, which reads the gateway and subnet mask: a
  // shorter node ends before them.
  if (!DisplayOnly && NodeLength(Node) == sizeof(IPv4_DEVICE_PATH) &&
      AppendWholeIpv4Text(Accumulator, Ipv4)) {
    return;
  }
  AppendFormatted(Accumulator, u"IPv4(");
  AppendIpv4Address(Accumulator, &Ipv4->RemoteIpAddress);
  if (DisplayOnly) {
    AppendFormatted(Accumulator, u")");
    return;
  }
  AppendFormatted(Accumulator, u",");
  AppendIpProtocol(Accumulator, Ipv4->Protocol);
  AppendFormatted(Accumulator, u",%s,", Ipv4->StaticIpAddress != 0 ? u"Static" : u"DHCP");
  AppendIpv4Address(Accumulator, &Ipv4->LocalIpAddress);
  // The test is for equality, so a node longer than the record also omits the gateway and mask.
  if (NodeLength(Node) == sizeof(IPv4_DEVICE_PATH)) {
    AppendFormatted(Accumulator, u",");
    AppendIpv4Address(Accumulator, &Ipv4->GatewayIpAddress);
    AppendFormatted(Accumulator, u",");
    AppendIpv4Address(Accumulator, &Ipv4->SubnetMask);
  }
  AppendFormatted(Accumulator, u")");
}

// Every origin other than 0 and 1, including values above 2, reads as stateful.
static const CHAR16 *IpAddressOriginText(UINT8 Origin) {
  if (Origin == 0) {
    return u"Static";
  }
  return Origin == 1 ? u"StatelessAutoConfigure" : u"StatefulAutoConfigure";
}

VOID PrintIpv6Node(TextAccumulator *Accumulator, const EFI_DEVICE_PATH_PROTOCOL *Node, BOOLEAN DisplayOnly,
                   BOOLEAN) {
  const auto *Ipv6 = NodeAs<IPv6_DEVICE_PATH>(Node);
  AppendFormatted(Accumulator, u"IPv6(");
  AppendIpv6Address(Accumulator, &Ipv6->RemoteIpAddress);
  if (DisplayOnly) {
    AppendFormatted(Accumulator, u")");
    return;
  }
  AppendFormatted(Accumulator, u",");
  AppendIpProtocol(Accumulator, Ipv6->Protocol);
  AppendFormatted(Accumulator, u",%s,", IpAddressOriginText(Ipv6->IpAddressOrigin));
  AppendIpv6Address(Accumulator, &Ipv6->LocalIpAddress);
  // Prefix length and gateway are printed together or not at all, by the same exact-length rule as
  // for IPv4.
  if (NodeLength(Node) == sizeof(IPv6_DEVICE_PATH)) {
    AppendFormatted(Accumulator, u",0x%x,", Ipv6->PrefixLength);
    AppendIpv6Address(Accumulator, &Ipv6->GatewayIpAddress);
  }
  AppendFormatted(Accumulator, u")");
}

VOID PrintVlanNode(TextAccumulator *Accumulator, const EFI_DEVICE_PATH_PROTOCOL *Node, BOOLEAN, BOOLEAN) {
  const auto *Vlan = NodeAs<VLAN_DEVICE_PATH>(Node);
  AppendFormatted(Accumulator, u"Vlan(%d)", Vlan->VlanId);
}

// A last slot shorter than 16 bytes is not an address and is not printed.
VOID PrintDnsNode(TextAccumulator *Accumulator, const EFI_DEVICE_PATH_PROTOCOL *Node, BOOLEAN, BOOLEAN) {
  const auto *Dns = NodeAs<DNS_DEVICE_PATH>(Node);
  // The node must be at least as long as the fixed record, since the unsigned subtraction would
  // otherwise wrap to a huge count. With 40 bytes after the record, 40 / 16 gives two servers;
  // with none, the text is Dns().
  UINTN Count = (NodeLength(Node) - sizeof(DNS_DEVICE_PATH)) / DnsServerSlotSize;
  const UINT8 *Slot = reinterpret_cast<const UINT8 *>(Node) + sizeof(DNS_DEVICE_PATH);
  AppendFormatted(Accumulator, u"Dns(");
  for (UINTN Index = 0; Index < Count; Index++, Slot += DnsServerSlotSize) {
    if (Index > 0) {
      AppendFormatted(Accumulator, u",");
    }
    // One flag covers all slots of the node. An IPv4 address uses only the first four bytes of its
    // slot, yet the step to the next server is still the full slot size.
    if (Dns->IsIPv6 != 0) {
      AppendIpv6Address(Accumulator, reinterpret_cast<const EFI_IPv6_ADDRESS *>(Slot));
    } else {
      AppendIpv4Address(Accumulator, reinterpret_cast<const EFI_IPv4_ADDRESS *>(Slot));
    }
  }
  AppendFormatted(Accumulator, u")");
}
