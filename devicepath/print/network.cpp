// Printers of the network family, in table-row order. The IPv4 and IPv6
// printers read their trailing fields only for the full-length nodes; any
// other length prints the shorter text of the older layouts.
#include "devicepath/layout/network.h"
#include "devicepath/print/accumulator.h"

VOID AppendIpv6Address(TextAccumulator *Accumulator, const EFI_IPv6_ADDRESS *Address) {
  const UINT8 *Byte = Address->Addr;
  AppendFormatted(Accumulator, u"%02x%02x:%02x%02x:%02x%02x:%02x%02x:%02x%02x:%02x%02x:%02x%02x:%02x%02x",
                  Byte[0], Byte[1], Byte[2], Byte[3], Byte[4], Byte[5], Byte[6], Byte[7], Byte[8], Byte[9],
                  Byte[10], Byte[11], Byte[12], Byte[13], Byte[14], Byte[15]);
}

static VOID AppendIpv4Address(TextAccumulator *Accumulator, const EFI_IPv4_ADDRESS *Address) {
  const UINT8 *Byte = Address->Addr;
  AppendFormatted(Accumulator, u"%d.%d.%d.%d", Byte[0], Byte[1], Byte[2], Byte[3]);
}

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
  UINTN AddressSize = Mac->IfType == 0 || Mac->IfType == 1 ? 6 : sizeof(Mac->MacAddress);
  AppendFormatted(Accumulator, u"MAC(");
  for (UINTN Index = 0; Index < AddressSize; Index++) {
    AppendFormatted(Accumulator, u"%02x", Mac->MacAddress[Index]);
  }
  AppendFormatted(Accumulator, u",0x%x)", Mac->IfType);
}

VOID PrintIpv4Node(TextAccumulator *Accumulator, const EFI_DEVICE_PATH_PROTOCOL *Node, BOOLEAN DisplayOnly,
                   BOOLEAN) {
  const auto *Ipv4 = NodeAs<IPv4_DEVICE_PATH>(Node);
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
  if (NodeLength(Node) == sizeof(IPv4_DEVICE_PATH)) {
    AppendFormatted(Accumulator, u",");
    AppendIpv4Address(Accumulator, &Ipv4->GatewayIpAddress);
    AppendFormatted(Accumulator, u",");
    AppendIpv4Address(Accumulator, &Ipv4->SubnetMask);
  }
  AppendFormatted(Accumulator, u")");
}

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
  UINTN Count = (NodeLength(Node) - sizeof(DNS_DEVICE_PATH)) / DnsServerSlotSize;
  const UINT8 *Slot = reinterpret_cast<const UINT8 *>(Node) + sizeof(DNS_DEVICE_PATH);
  AppendFormatted(Accumulator, u"Dns(");
  for (UINTN Index = 0; Index < Count; Index++, Slot += DnsServerSlotSize) {
    if (Index > 0) {
      AppendFormatted(Accumulator, u",");
    }
    if (Dns->IsIPv6 != 0) {
      AppendIpv6Address(Accumulator, reinterpret_cast<const EFI_IPv6_ADDRESS *>(Slot));
    } else {
      AppendIpv4Address(Accumulator, reinterpret_cast<const EFI_IPv4_ADDRESS *>(Slot));
    }
  }
  AppendFormatted(Accumulator, u")");
}
