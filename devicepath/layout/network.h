// The network family (node type 3): MAC address, IPv4, IPv6, VLAN and DNS
// nodes. Addresses are stored in network order, the first number of the
// address text in the first byte.
#pragma once

#include "devicepath/node.h"

struct TextAccumulator;

constexpr UINT8 MSG_MAC_ADDR_DP = 0x0B;
constexpr UINT8 MSG_IPv4_DP = 0x0C;
constexpr UINT8 MSG_IPv6_DP = 0x0D;
constexpr UINT8 MSG_VLAN_DP = 0x14;
constexpr UINT8 MSG_DNS_DP = 0x1F;

#pragma pack(push, 1)

// 37 bytes: the interface type ends the node unaligned, no trailing byte.
struct MAC_ADDR_DEVICE_PATH {
  EFI_DEVICE_PATH_PROTOCOL Header;
  UINT8 MacAddress[32];  // 6 bytes for interface types 0 and 1, all 32 otherwise
  UINT8 IfType;
};
static_assert(sizeof(MAC_ADDR_DEVICE_PATH) == 37, "MAC node size");
static_assert(EFI_OFFSET_OF(MAC_ADDR_DEVICE_PATH, MacAddress) == 4, "MAC node layout");
static_assert(EFI_OFFSET_OF(MAC_ADDR_DEVICE_PATH, IfType) == 36, "MAC node layout");

struct IPv4_DEVICE_PATH {
  EFI_DEVICE_PATH_PROTOCOL Header;
  EFI_IPv4_ADDRESS LocalIpAddress;
  EFI_IPv4_ADDRESS RemoteIpAddress;
  UINT16 LocalPort;
  UINT16 RemotePort;
  UINT16 Protocol;
  UINT8 StaticIpAddress;  // 1 static, 0 from DHCP
  EFI_IPv4_ADDRESS GatewayIpAddress;
  EFI_IPv4_ADDRESS SubnetMask;
};
static_assert(sizeof(IPv4_DEVICE_PATH) == 27, "IPv4 node size");
static_assert(EFI_OFFSET_OF(IPv4_DEVICE_PATH, LocalIpAddress) == 4, "IPv4 node layout");
static_assert(EFI_OFFSET_OF(IPv4_DEVICE_PATH, RemoteIpAddress) == 8, "IPv4 node layout");
static_assert(EFI_OFFSET_OF(IPv4_DEVICE_PATH, LocalPort) == 12, "IPv4 node layout");
static_assert(EFI_OFFSET_OF(IPv4_DEVICE_PATH, RemotePort) == 14, "IPv4 node layout");
static_assert(EFI_OFFSET_OF(IPv4_DEVICE_PATH, Protocol) == 16, "IPv4 node layout");
static_assert(EFI_OFFSET_OF(IPv4_DEVICE_PATH, StaticIpAddress) == 18, "IPv4 node layout");
static_assert(EFI_OFFSET_OF(IPv4_DEVICE_PATH, GatewayIpAddress) == 19, "IPv4 node layout");
static_assert(EFI_OFFSET_OF(IPv4_DEVICE_PATH, SubnetMask) == 23, "IPv4 node layout");

// The older 19-byte IPv4 node ends after the static flag; the printer reads
// no further for any node that is not the full 27 bytes.
constexpr UINT16 Ipv4ShortNodeLength = EFI_OFFSET_OF(IPv4_DEVICE_PATH, GatewayIpAddress);

struct IPv6_DEVICE_PATH {
  EFI_DEVICE_PATH_PROTOCOL Header;
  EFI_IPv6_ADDRESS LocalIpAddress;
  EFI_IPv6_ADDRESS RemoteIpAddress;
  UINT16 LocalPort;
  UINT16 RemotePort;
  UINT16 Protocol;
  UINT8 IpAddressOrigin;  // 0 static, 1 stateless, 2 stateful auto-configuration
  UINT8 PrefixLength;
  EFI_IPv6_ADDRESS GatewayIpAddress;
};
static_assert(sizeof(IPv6_DEVICE_PATH) == 60, "IPv6 node size");
static_assert(EFI_OFFSET_OF(IPv6_DEVICE_PATH, LocalIpAddress) == 4, "IPv6 node layout");
static_assert(EFI_OFFSET_OF(IPv6_DEVICE_PATH, RemoteIpAddress) == 20, "IPv6 node layout");
static_assert(EFI_OFFSET_OF(IPv6_DEVICE_PATH, LocalPort) == 36, "IPv6 node layout");
static_assert(EFI_OFFSET_OF(IPv6_DEVICE_PATH, RemotePort) == 38, "IPv6 node layout");
static_assert(EFI_OFFSET_OF(IPv6_DEVICE_PATH, Protocol) == 40, "IPv6 node layout");
static_assert(EFI_OFFSET_OF(IPv6_DEVICE_PATH, IpAddressOrigin) == 42, "IPv6 node layout");
static_assert(EFI_OFFSET_OF(IPv6_DEVICE_PATH, PrefixLength) == 43, "IPv6 node layout");
static_assert(EFI_OFFSET_OF(IPv6_DEVICE_PATH, GatewayIpAddress) == 44, "IPv6 node layout");

// The older 43-byte IPv6 node ends after the address origin; the printer
// reads no further for any node that is not the full 60 bytes.
constexpr UINT16 Ipv6ShortNodeLength = EFI_OFFSET_OF(IPv6_DEVICE_PATH, PrefixLength);

struct VLAN_DEVICE_PATH {
  EFI_DEVICE_PATH_PROTOCOL Header;
  UINT16 VlanId;
};
static_assert(sizeof(VLAN_DEVICE_PATH) == 6, "VLAN node size");
static_assert(EFI_OFFSET_OF(VLAN_DEVICE_PATH, VlanId) == 4, "VLAN node layout");

// The fixed part of a DNS node; DnsServerSlotSize-byte server addresses
// follow from offset 5, so the node's length is odd.
struct DNS_DEVICE_PATH {
  EFI_DEVICE_PATH_PROTOCOL Header;
  UINT8 IsIPv6;
};
static_assert(sizeof(DNS_DEVICE_PATH) == 5, "DNS node size");
static_assert(EFI_OFFSET_OF(DNS_DEVICE_PATH, IsIPv6) == 4, "DNS node layout");

// An IPv6 address, or an IPv4 address in the first 4 bytes and zeros after.
constexpr UINTN DnsServerSlotSize = 16;

// The most server addresses whose node length fits 16 bits.
constexpr UINTN MaximumDnsServers = (0xFFFF - sizeof(DNS_DEVICE_PATH)) / DnsServerSlotSize;
static_assert(MaximumDnsServers == 4095, "DNS node capacity");

#pragma pack(pop)

// The transport protocol of "IPv4" and "IPv6": exactly "UDP" gives 17,
// exactly "TCP" 6, any other text its number by TextToUintn.
UINTN TextToIpProtocol(const CHAR16 *Text);

// Parsers of "MAC", "IPv4", "IPv6", "Vlan" and "Dns". Each splits its
// writable parameter text in place and returns a new node that the caller
// frees with FreePool, or null when the pool fails. "Dns" is also null for a
// text without addresses and for more than MaximumDnsServers of them.
EFI_DEVICE_PATH_PROTOCOL *ParseMacNode(CHAR16 *ParameterText);
EFI_DEVICE_PATH_PROTOCOL *ParseIpv4Node(CHAR16 *ParameterText);
EFI_DEVICE_PATH_PROTOCOL *ParseIpv6Node(CHAR16 *ParameterText);
EFI_DEVICE_PATH_PROTOCOL *ParseVlanNode(CHAR16 *ParameterText);
EFI_DEVICE_PATH_PROTOCOL *ParseDnsNode(CHAR16 *ParameterText);

// Appends the 16 bytes in full: eight groups of four upper-case hexadecimal
// digits, none left out, no "::" shortening.
VOID AppendIpv6Address(TextAccumulator *Accumulator, const EFI_IPv6_ADDRESS *Address);

// Printers of the rows (3,0x0B), (3,0x0C), (3,0x0D), (3,0x14) and (3,0x1F).
// The IPv4 and IPv6 printers print only the remote address when DisplayOnly
// is set; none reads AllowShortcuts.
VOID PrintMacNode(TextAccumulator *Accumulator, const EFI_DEVICE_PATH_PROTOCOL *Node, BOOLEAN DisplayOnly,
                  BOOLEAN AllowShortcuts);
VOID PrintIpv4Node(TextAccumulator *Accumulator, const EFI_DEVICE_PATH_PROTOCOL *Node, BOOLEAN DisplayOnly,
                   BOOLEAN AllowShortcuts);
VOID PrintIpv6Node(TextAccumulator *Accumulator, const EFI_DEVICE_PATH_PROTOCOL *Node, BOOLEAN DisplayOnly,
                   BOOLEAN AllowShortcuts);
VOID PrintVlanNode(TextAccumulator *Accumulator, const EFI_DEVICE_PATH_PROTOCOL *Node, BOOLEAN DisplayOnly,
                   BOOLEAN AllowShortcuts);
VOID PrintDnsNode(TextAccumulator *Accumulator, const EFI_DEVICE_PATH_PROTOCOL *Node, BOOLEAN DisplayOnly,
                  BOOLEAN AllowShortcuts);
