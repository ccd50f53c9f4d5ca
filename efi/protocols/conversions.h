// The four conversions of the device-path text protocols, on the core walker
// and the tables: what devpath-protocols.efi installs and what devpath.efi
// calls when it uses the linked library.
#pragma once

#include "devicepath/node.h"
#include "uefi/protocols.h"

// E08F5BFD-B737-405E-A83A-B9E73B9A7BC3: installed beside the two text
// protocols on the handle of devpath-protocols.efi, so that a caller can tell
// them from the firmware's own.
constexpr EFI_GUID FwtoolsDevicePathProtocolsGuid = {
    0xE08F5BFD, 0xB737, 0x405E, {0xA8, 0x3A, 0xB9, 0xE7, 0x3B, 0x9A, 0x7B, 0xC3}};

// A path runs to its end-of-path node; one longer than this is refused.
constexpr UINTN MaximumProtocolPathSize = 16u << 20;

CHAR16 *EFIAPI FwtConvertDeviceNodeToText(const EFI_DEVICE_PATH_PROTOCOL *DeviceNode, BOOLEAN DisplayOnly,
                                          BOOLEAN AllowShortcuts);
CHAR16 *EFIAPI FwtConvertDevicePathToText(const EFI_DEVICE_PATH_PROTOCOL *DevicePath, BOOLEAN DisplayOnly,
                                          BOOLEAN AllowShortcuts);
// Exactly one node text: a text of several nodes gives null.
EFI_DEVICE_PATH_PROTOCOL *EFIAPI FwtConvertTextToDeviceNode(const CHAR16 *TextDeviceNode);
EFI_DEVICE_PATH_PROTOCOL *EFIAPI FwtConvertTextToDevicePath(const CHAR16 *TextDevicePath);

extern const EFI_DEVICE_PATH_TO_TEXT_PROTOCOL FwtDevicePathToText;
extern const EFI_DEVICE_PATH_FROM_TEXT_PROTOCOL FwtDevicePathFromText;
