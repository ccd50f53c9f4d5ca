// The BBS family (node type 5): a legacy BIOS boot device named
// by its device type and an 8-bit description.
#pragma once

#include "devicepath/node.h"

struct TextAccumulator;

constexpr UINT8 BBS_BBS_DP = 0x01;

#pragma pack(push, 1)

// The description fills the rest of the node: 8-bit text and its terminator.
// The record holds the shortest description, the terminator alone.
struct BBS_BBS_DEVICE_PATH {
  EFI_DEVICE_PATH_PROTOCOL Header;
  UINT16 DeviceType;
  UINT16 StatusFlag;
  CHAR8 String[1];
};
static_assert(sizeof(BBS_BBS_DEVICE_PATH) == 9, "BBS node size");
static_assert(EFI_OFFSET_OF(BBS_BBS_DEVICE_PATH, DeviceType) == 4, "BBS node layout");
static_assert(EFI_OFFSET_OF(BBS_BBS_DEVICE_PATH, StatusFlag) == 6, "BBS node layout");
static_assert(EFI_OFFSET_OF(BBS_BBS_DEVICE_PATH, String) == 8, "BBS node layout");

#pragma pack(pop)

// The device types with names, by number from 1; any other number has none.
constexpr UINTN BbsDeviceTypeNameCount = 6;
constexpr const CHAR16 *BbsDeviceTypeNames[BbsDeviceTypeNameCount] = {u"Floppy", u"HD",  u"CDROM",
                                                                      u"PCMCIA", u"USB", u"Network"};

// Longest description whose node length, 9 bytes more, fits the 16-bit field.
constexpr UINTN MaximumBbsDescriptionLength = 0xFFFF - sizeof(BBS_BBS_DEVICE_PATH);

// Parser of "BBS": device type (a name or a number), description, status flag.
// Splits its writable parameter text in place and returns a new node that the
// caller frees with FreePool; null when the pool fails or the description is
// longer than MaximumBbsDescriptionLength.
EFI_DEVICE_PATH_PROTOCOL *ParseBbsNode(CHAR16 *ParameterText);

// Printer of the row (5,1). DisplayOnly leaves out the status flag. The
// description is read up to its terminator, and never past the node's length
// when the node holds no terminator.
VOID PrintBbsNode(TextAccumulator *Accumulator, const EFI_DEVICE_PATH_PROTOCOL *Node, BOOLEAN DisplayOnly,
                  BOOLEAN AllowShortcuts);
