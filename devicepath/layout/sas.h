// The SAS family: the SAS node, a messaging vendor node (3, 10) that carries
// the SAS GUID and prints through the vendor printer, and the extended SAS
// node (3, 0x16) with a printer of its own. Both hold a 16-bit device-topology
// word:
//   bits 0-3   amount of topology information: 0 none, 1 one byte, 2 two bytes
//   bit 4      link: 1 SATA, 0 SAS
//   bit 5      location: 1 external, 0 internal
//   bits 6-7   connection: 0 direct, 1 expanded; 2 and 3 have no word
//   bits 8-15  drive bay minus one, when bits 0-3 are 2
#pragma once

#include "devicepath/layout/vendor.h"

struct TextAccumulator;

constexpr UINT8 MSG_SASEX_DP = 0x16;

constexpr EFI_GUID SasGuid = {0xD487DDB4, 0x008B, 0x11D9, {0xAF, 0xDC, 0x00, 0x10, 0x83, 0xFF, 0xCA, 0x4D}};

#pragma pack(push, 1)

struct SAS_DEVICE_PATH {
  EFI_DEVICE_PATH_PROTOCOL Header;
  EFI_GUID Guid;
  UINT32 Reserved;  // written from the text and printed, like any other field
  UINT64 SasAddress;
  UINT64 Lun;
  UINT16 DeviceTopology;
  UINT16 RelativeTargetPort;
};
static_assert(sizeof(SAS_DEVICE_PATH) == 44, "SAS node size");
static_assert(EFI_OFFSET_OF(SAS_DEVICE_PATH, Guid) == 4, "SAS node layout");
static_assert(EFI_OFFSET_OF(SAS_DEVICE_PATH, Reserved) == 20, "SAS node layout");
static_assert(EFI_OFFSET_OF(SAS_DEVICE_PATH, SasAddress) == 24, "SAS node layout");
static_assert(EFI_OFFSET_OF(SAS_DEVICE_PATH, Lun) == 32, "SAS node layout");
static_assert(EFI_OFFSET_OF(SAS_DEVICE_PATH, DeviceTopology) == 40, "SAS node layout");
static_assert(EFI_OFFSET_OF(SAS_DEVICE_PATH, RelativeTargetPort) == 42, "SAS node layout");

// The address and the logical unit number are stored most significant byte
// first.
struct SASEX_DEVICE_PATH {
  EFI_DEVICE_PATH_PROTOCOL Header;
  UINT8 SasAddress[8];
  UINT8 Lun[8];
  UINT16 DeviceTopology;
  UINT16 RelativeTargetPort;
};
static_assert(sizeof(SASEX_DEVICE_PATH) == 24, "extended SAS node size");
static_assert(EFI_OFFSET_OF(SASEX_DEVICE_PATH, SasAddress) == 4, "extended SAS node layout");
static_assert(EFI_OFFSET_OF(SASEX_DEVICE_PATH, Lun) == 12, "extended SAS node layout");
static_assert(EFI_OFFSET_OF(SASEX_DEVICE_PATH, DeviceTopology) == 20, "extended SAS node layout");
static_assert(EFI_OFFSET_OF(SASEX_DEVICE_PATH, RelativeTargetPort) == 22, "extended SAS node layout");

#pragma pack(pop)

// Parsers of "SAS" and "SasEx". Each returns a new node that the caller frees
// with FreePool, or null when the pool fails.
EFI_DEVICE_PATH_PROTOCOL *ParseSasNode(CHAR16 *ParameterText);
EFI_DEVICE_PATH_PROTOCOL *ParseSasExNode(CHAR16 *ParameterText);

// Printer of the row (3, 0x16); reads neither flag.
VOID PrintSasExNode(TextAccumulator *Accumulator, const EFI_DEVICE_PATH_PROTOCOL *Node, BOOLEAN DisplayOnly,
                    BOOLEAN AllowShortcuts);

// The SAS text that the vendor printer appends for a messaging node with the
// SAS GUID under AllowShortcuts. The node is at least a SAS_DEVICE_PATH long.
VOID AppendSasText(TextAccumulator *Accumulator, const EFI_DEVICE_PATH_PROTOCOL *Node);
