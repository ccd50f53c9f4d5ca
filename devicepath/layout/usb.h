// The USB family of the messaging nodes (node type 3): the USB node (a port
// and interface), the USB class node (a device matched by vendor, product and
// class codes) and the USB WWID node (a device matched by its serial number).
#pragma once

#include "devicepath/node.h"

struct TextAccumulator;

constexpr UINT8 MSG_USB_DP = 0x05;
constexpr UINT8 MSG_USB_CLASS_DP = 0x0F;
constexpr UINT8 MSG_USB_WWID_DP = 0x10;

// All-ones values of the USB class node match every device in their field.
constexpr UINT16 UsbAnyId = 0xFFFF;
constexpr UINT8 UsbAnyCode = 0xFF;

// The device class codes that have keywords of their own; the three
// application-specific ones are told apart by their subclass.
constexpr UINT8 USB_CLASS_AUDIO = 0x01;
constexpr UINT8 USB_CLASS_CDC_CONTROL = 0x02;
constexpr UINT8 USB_CLASS_HID = 0x03;
constexpr UINT8 USB_CLASS_IMAGE = 0x06;
constexpr UINT8 USB_CLASS_PRINTER = 0x07;
constexpr UINT8 USB_CLASS_MASS_STORAGE = 0x08;
constexpr UINT8 USB_CLASS_HUB = 0x09;
constexpr UINT8 USB_CLASS_CDC_DATA = 0x0A;
constexpr UINT8 USB_CLASS_SMART_CARD = 0x0B;
constexpr UINT8 USB_CLASS_VIDEO = 0x0E;
constexpr UINT8 USB_CLASS_DIAGNOSTIC = 0xDC;
constexpr UINT8 USB_CLASS_WIRELESS = 0xE0;
constexpr UINT8 USB_CLASS_APPLICATION_SPECIFIC = 0xFE;
constexpr UINT8 USB_SUBCLASS_DEVICE_FIRMWARE_UPDATE = 0x01;
constexpr UINT8 USB_SUBCLASS_IRDA_BRIDGE = 0x02;
constexpr UINT8 USB_SUBCLASS_TEST_AND_MEASUREMENT = 0x03;

#pragma pack(push, 1)

struct USB_DEVICE_PATH {
  EFI_DEVICE_PATH_PROTOCOL Header;
  UINT8 ParentPortNumber;
  UINT8 InterfaceNumber;
};
static_assert(sizeof(USB_DEVICE_PATH) == 6, "USB node size");
static_assert(EFI_OFFSET_OF(USB_DEVICE_PATH, ParentPortNumber) == 4, "USB node layout");
static_assert(EFI_OFFSET_OF(USB_DEVICE_PATH, InterfaceNumber) == 5, "USB node layout");

// 11 bytes: no trailing byte is added.
struct USB_CLASS_DEVICE_PATH {
  EFI_DEVICE_PATH_PROTOCOL Header;
  UINT16 VendorId;
  UINT16 ProductId;
  UINT8 DeviceClass;
  UINT8 DeviceSubClass;
  UINT8 DeviceProtocol;
};
static_assert(sizeof(USB_CLASS_DEVICE_PATH) == 11, "USB class node size");
static_assert(EFI_OFFSET_OF(USB_CLASS_DEVICE_PATH, VendorId) == 4, "USB class node layout");
static_assert(EFI_OFFSET_OF(USB_CLASS_DEVICE_PATH, ProductId) == 6, "USB class node layout");
static_assert(EFI_OFFSET_OF(USB_CLASS_DEVICE_PATH, DeviceClass) == 8, "USB class node layout");
static_assert(EFI_OFFSET_OF(USB_CLASS_DEVICE_PATH, DeviceSubClass) == 9, "USB class node layout");
static_assert(EFI_OFFSET_OF(USB_CLASS_DEVICE_PATH, DeviceProtocol) == 10, "USB class node layout");

// The fixed part; the serial number follows at offset 10 as the node's
// remaining (length - 10) / 2 UTF-16 code units, with no terminator.
struct USB_WWID_DEVICE_PATH {
  EFI_DEVICE_PATH_PROTOCOL Header;
  UINT16 InterfaceNumber;
  UINT16 VendorId;
  UINT16 ProductId;
};
static_assert(sizeof(USB_WWID_DEVICE_PATH) == 10, "USB WWID node size");
static_assert(EFI_OFFSET_OF(USB_WWID_DEVICE_PATH, InterfaceNumber) == 4, "USB WWID node layout");
static_assert(EFI_OFFSET_OF(USB_WWID_DEVICE_PATH, VendorId) == 6, "USB WWID node layout");
static_assert(EFI_OFFSET_OF(USB_WWID_DEVICE_PATH, ProductId) == 8, "USB WWID node layout");

// What a USB class keyword fixes: each code comes from the text when its flag
// is 1, and is the fixed code when the flag is 0.
struct UsbClassTemplate {
  UINT8 ClassFromText;
  UINT8 Class;
  UINT8 SubClassFromText;
  UINT8 SubClass;
};
static_assert(sizeof(UsbClassTemplate) == 4, "USB class template size");

#pragma pack(pop)

// Longest serial number whose node length fits 16 bits.
constexpr UINTN MaximumUsbWwidSerialLength = (0xFFFF - sizeof(USB_WWID_DEVICE_PATH)) / sizeof(CHAR16);

// Parameters vendor id, product id, then the class and subclass codes that
// the template leaves to the text, then the protocol. An empty parameter
// stores the all-ones wildcard of its field. Null when the pool fails.
EFI_DEVICE_PATH_PROTOCOL *ParseUsbClassNode(CHAR16 *ParameterText, UsbClassTemplate Template);

// Parsers of "USB", "UsbClass" and its fifteen class shortcuts, and
// "UsbWwid", in keyword order. Each splits its writable parameter text in
// place and returns a new node that the caller frees with FreePool, or null
// when the pool fails. "UsbWwid" also returns null for a serial number too
// long for the node's 16-bit length.
EFI_DEVICE_PATH_PROTOCOL *ParseUsbNode(CHAR16 *ParameterText);
EFI_DEVICE_PATH_PROTOCOL *ParseUsbClassKeywordNode(CHAR16 *ParameterText);
EFI_DEVICE_PATH_PROTOCOL *ParseUsbAudioNode(CHAR16 *ParameterText);
EFI_DEVICE_PATH_PROTOCOL *ParseUsbCdcControlNode(CHAR16 *ParameterText);
EFI_DEVICE_PATH_PROTOCOL *ParseUsbHidNode(CHAR16 *ParameterText);
EFI_DEVICE_PATH_PROTOCOL *ParseUsbImageNode(CHAR16 *ParameterText);
EFI_DEVICE_PATH_PROTOCOL *ParseUsbPrinterNode(CHAR16 *ParameterText);
EFI_DEVICE_PATH_PROTOCOL *ParseUsbMassStorageNode(CHAR16 *ParameterText);
EFI_DEVICE_PATH_PROTOCOL *ParseUsbHubNode(CHAR16 *ParameterText);
EFI_DEVICE_PATH_PROTOCOL *ParseUsbCdcDataNode(CHAR16 *ParameterText);
EFI_DEVICE_PATH_PROTOCOL *ParseUsbSmartCardNode(CHAR16 *ParameterText);
EFI_DEVICE_PATH_PROTOCOL *ParseUsbVideoNode(CHAR16 *ParameterText);
EFI_DEVICE_PATH_PROTOCOL *ParseUsbDiagnosticNode(CHAR16 *ParameterText);
EFI_DEVICE_PATH_PROTOCOL *ParseUsbWirelessNode(CHAR16 *ParameterText);
EFI_DEVICE_PATH_PROTOCOL *ParseUsbDeviceFirmwareUpdateNode(CHAR16 *ParameterText);
EFI_DEVICE_PATH_PROTOCOL *ParseUsbIrdaBridgeNode(CHAR16 *ParameterText);
EFI_DEVICE_PATH_PROTOCOL *ParseUsbTestAndMeasurementNode(CHAR16 *ParameterText);
EFI_DEVICE_PATH_PROTOCOL *ParseUsbWwidNode(CHAR16 *ParameterText);

// Printers of the rows (3,0x05), (3,0x10) and (3,0x0F), in row order. None
// reads DisplayOnly or AllowShortcuts: the class printer writes its shortcut
// keywords in every mode.
VOID PrintUsbNode(TextAccumulator *Accumulator, const EFI_DEVICE_PATH_PROTOCOL *Node, BOOLEAN DisplayOnly,
                  BOOLEAN AllowShortcuts);
VOID PrintUsbWwidNode(TextAccumulator *Accumulator, const EFI_DEVICE_PATH_PROTOCOL *Node, BOOLEAN DisplayOnly,
                      BOOLEAN AllowShortcuts);
VOID PrintUsbClassNode(TextAccumulator *Accumulator, const EFI_DEVICE_PATH_PROTOCOL *Node,
                       BOOLEAN DisplayOnly, BOOLEAN AllowShortcuts);
