// The iSCSI, URI, Bluetooth, Wi-Fi and Bluetooth LE nodes (node type 3): the
// messaging nodes of a device reached by its name or over radio. The target
// name, the URI and the SSID are 8-bit text: each character keeps the low 8
// bits of its UTF-16 code unit, with no check that it is below 128.
#pragma once

#include "devicepath/node.h"

struct TextAccumulator;

constexpr UINT8 MSG_ISCSI_DP = 0x13;
constexpr UINT8 MSG_URI_DP = 0x18;
constexpr UINT8 MSG_BLUETOOTH_DP = 0x1B;
constexpr UINT8 MSG_WIFI_DP = 0x1C;
constexpr UINT8 MSG_BLUETOOTH_LE_DP = 0x1E;

// Login option bits of the iSCSI node; with neither authentication bit set the
// authentication is mutual CHAP.
constexpr UINT16 ISCSI_LOGIN_OPTION_HEADER_DIGEST_CRC32C = 0x0002;
constexpr UINT16 ISCSI_LOGIN_OPTION_DATA_DIGEST_CRC32C = 0x0008;
constexpr UINT16 ISCSI_LOGIN_OPTION_AUTHMETHOD_NON = 0x0800;
constexpr UINT16 ISCSI_LOGIN_OPTION_CHAP_UNI = 0x1000;

#pragma pack(push, 1)

// The fixed part of an iSCSI node: the target name follows from offset 18 as
// 8-bit characters and one zero byte.
struct ISCSI_DEVICE_PATH {
  EFI_DEVICE_PATH_PROTOCOL Header;
  UINT16 NetworkProtocol;  // 0 TCP; any other value is reserved
  UINT16 LoginOption;
  UINT8 Lun[8];  // most significant byte first
  UINT16 TargetPortalGroupTag;
};
static_assert(sizeof(ISCSI_DEVICE_PATH) == 18, "iSCSI node size");
static_assert(EFI_OFFSET_OF(ISCSI_DEVICE_PATH, NetworkProtocol) == 4, "iSCSI node layout");
static_assert(EFI_OFFSET_OF(ISCSI_DEVICE_PATH, LoginOption) == 6, "iSCSI node layout");
static_assert(EFI_OFFSET_OF(ISCSI_DEVICE_PATH, Lun) == 8, "iSCSI node layout");
static_assert(EFI_OFFSET_OF(ISCSI_DEVICE_PATH, TargetPortalGroupTag) == 16, "iSCSI node layout");

// The longest target name whose node, with its zero byte, fits 16 bits.
constexpr UINTN MaximumIscsiTargetName = 0xFFFF - sizeof(ISCSI_DEVICE_PATH) - 1;
static_assert(MaximumIscsiTargetName == 65516, "iSCSI node capacity");

// The fixed part of a URI node: the URI's 8-bit characters follow from offset
// 4 to the node's end, with no terminating zero.
struct URI_DEVICE_PATH {
  EFI_DEVICE_PATH_PROTOCOL Header;
};
static_assert(sizeof(URI_DEVICE_PATH) == 4, "URI node size");

// The longest URI whose node fits 16 bits.
constexpr UINTN MaximumUriLength = 0xFFFF - sizeof(URI_DEVICE_PATH);

struct BLUETOOTH_DEVICE_PATH {
  EFI_DEVICE_PATH_PROTOCOL Header;
  UINT8 Address[6];  // in the order of the address text
};
static_assert(sizeof(BLUETOOTH_DEVICE_PATH) == 10, "Bluetooth node size");
static_assert(EFI_OFFSET_OF(BLUETOOTH_DEVICE_PATH, Address) == 4, "Bluetooth node layout");

struct WIFI_DEVICE_PATH {
  EFI_DEVICE_PATH_PROTOCOL Header;
  UINT8 Ssid[32];  // zero after a shorter SSID; a 32-character one has no zero
};
static_assert(sizeof(WIFI_DEVICE_PATH) == 36, "Wi-Fi node size");
static_assert(EFI_OFFSET_OF(WIFI_DEVICE_PATH, Ssid) == 4, "Wi-Fi node layout");

// 11 bytes: the address type ends the node unaligned, no trailing byte.
struct BLUETOOTH_LE_DEVICE_PATH {
  EFI_DEVICE_PATH_PROTOCOL Header;
  UINT8 Address[6];  // in the order of the address text
  UINT8 Type;
};
static_assert(sizeof(BLUETOOTH_LE_DEVICE_PATH) == 11, "Bluetooth LE node size");
static_assert(EFI_OFFSET_OF(BLUETOOTH_LE_DEVICE_PATH, Address) == 4, "Bluetooth LE node layout");
static_assert(EFI_OFFSET_OF(BLUETOOTH_LE_DEVICE_PATH, Type) == 10, "Bluetooth LE node layout");

#pragma pack(pop)

// Parsers of "iSCSI", "Uri", "Bluetooth", "Wi-Fi" and "BluetoothLE". Each
// splits its writable parameter text in place and returns a new node that the
// caller frees with FreePool, or null when the pool fails. "iSCSI" is also
// null for a target name longer than MaximumIscsiTargetName; "Uri" keeps the
// first MaximumUriLength characters of a longer URI and "Wi-Fi" the first 32
// of a longer SSID.
EFI_DEVICE_PATH_PROTOCOL *ParseIscsiNode(CHAR16 *ParameterText);
EFI_DEVICE_PATH_PROTOCOL *ParseUriNode(CHAR16 *ParameterText);
EFI_DEVICE_PATH_PROTOCOL *ParseBluetoothNode(CHAR16 *ParameterText);
EFI_DEVICE_PATH_PROTOCOL *ParseWifiNode(CHAR16 *ParameterText);
EFI_DEVICE_PATH_PROTOCOL *ParseBluetoothLeNode(CHAR16 *ParameterText);

// Printers of the rows (3,0x13), (3,0x18), (3,0x1B), (3,0x1C) and (3,0x1E).
// Each prints the same whatever DisplayOnly and AllowShortcuts say; the text
// fields are read up to their first zero byte and never past the node.
VOID PrintIscsiNode(TextAccumulator *Accumulator, const EFI_DEVICE_PATH_PROTOCOL *Node, BOOLEAN DisplayOnly,
                    BOOLEAN AllowShortcuts);
VOID PrintUriNode(TextAccumulator *Accumulator, const EFI_DEVICE_PATH_PROTOCOL *Node, BOOLEAN DisplayOnly,
                  BOOLEAN AllowShortcuts);
VOID PrintBluetoothNode(TextAccumulator *Accumulator, const EFI_DEVICE_PATH_PROTOCOL *Node,
                        BOOLEAN DisplayOnly, BOOLEAN AllowShortcuts);
VOID PrintWifiNode(TextAccumulator *Accumulator, const EFI_DEVICE_PATH_PROTOCOL *Node, BOOLEAN DisplayOnly,
                   BOOLEAN AllowShortcuts);
VOID PrintBluetoothLeNode(TextAccumulator *Accumulator, const EFI_DEVICE_PATH_PROTOCOL *Node,
                          BOOLEAN DisplayOnly, BOOLEAN AllowShortcuts);
