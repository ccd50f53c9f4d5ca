// Printers of the USB family, in table-row order.
#include "devicepath/layout/usb.h"
#include "devicepath/print/accumulator.h"

VOID PrintUsbNode(TextAccumulator *Accumulator, const EFI_DEVICE_PATH_PROTOCOL *Node, BOOLEAN, BOOLEAN) {
  const auto *Usb = NodeAs<USB_DEVICE_PATH>(Node);
  AppendFormatted(Accumulator, u"USB(0x%x,0x%x)", Usb->ParentPortNumber, Usb->InterfaceNumber);
}

// The serial number is the node's whole code units after the fixed part (an
// odd last byte is not one), up to a zero unit if the node holds one. Its
// exact length goes in as the precision, so the format engine reads nothing
// past the node and pads nothing. The identifiers print in another order than
// the node stores them.
VOID PrintUsbWwidNode(TextAccumulator *Accumulator, const EFI_DEVICE_PATH_PROTOCOL *Node, BOOLEAN, BOOLEAN) {
  const auto *Wwid = NodeAs<USB_WWID_DEVICE_PATH>(Node);
  const UINT8 *Serial = reinterpret_cast<const UINT8 *>(Wwid + 1);
  UINTN SerialUnits = (NodeLength(Node) - sizeof(USB_WWID_DEVICE_PATH)) / sizeof(CHAR16);
  AppendMeasured(Accumulator, u"UsbWwid(0x%x,0x%x,0x%x,\"%.*s\")", Wwid->VendorId, Wwid->ProductId,
                 Wwid->InterfaceNumber, NodeUnitTextLength(Serial, SerialUnits), Serial);
}

struct UsbClassKeyword {
  UINT8 Class;
  const CHAR16 *Keyword;
};

// Classes printed under a keyword of their own, with the class implied.
static constexpr UsbClassKeyword UsbClassKeywords[] = {
    {USB_CLASS_AUDIO, u"UsbAudio"},
    {USB_CLASS_CDC_CONTROL, u"UsbCDCControl"},
    {USB_CLASS_HID, u"UsbHID"},
    {USB_CLASS_IMAGE, u"UsbImage"},
    {USB_CLASS_PRINTER, u"UsbPrinter"},
    {USB_CLASS_MASS_STORAGE, u"UsbMassStorage"},
    {USB_CLASS_HUB, u"UsbHub"},
    {USB_CLASS_CDC_DATA, u"UsbCDCData"},
    {USB_CLASS_SMART_CARD, u"UsbSmartCard"},
    {USB_CLASS_VIDEO, u"UsbVideo"},
    {USB_CLASS_DIAGNOSTIC, u"UsbDiagnostic"},
    {USB_CLASS_WIRELESS, u"UsbWireless"},
};

// Application-specific subclasses printed under a keyword of their own, with
// class and subclass implied; indexed by subclass.
static constexpr const CHAR16 *ApplicationSpecificKeywords[] = {
    nullptr,
    u"UsbDeviceFirmwareUpdate",
    u"UsbIrdaBridge",
    u"UsbTestAndMeasurement",
};

static const CHAR16 *UsbClassKeywordOf(UINT8 Class) {
  for (const UsbClassKeyword &Row : UsbClassKeywords) {
    if (Row.Class == Class) {
      return Row.Keyword;
    }
  }
  return nullptr;
}

static const CHAR16 *ApplicationSpecificKeywordOf(UINT8 Class, UINT8 SubClass) {
  constexpr UINTN Rows = sizeof(ApplicationSpecificKeywords) / sizeof(ApplicationSpecificKeywords[0]);
  if (Class != USB_CLASS_APPLICATION_SPECIFIC || SubClass >= Rows) {
    return nullptr;
  }
  return ApplicationSpecificKeywords[SubClass];
}

// The shortest form the codes allow, whatever keyword built the node.
VOID PrintUsbClassNode(TextAccumulator *Accumulator, const EFI_DEVICE_PATH_PROTOCOL *Node, BOOLEAN, BOOLEAN) {
  const auto *UsbClass = NodeAs<USB_CLASS_DEVICE_PATH>(Node);
  UINT16 VendorId = UsbClass->VendorId;
  UINT16 ProductId = UsbClass->ProductId;
  UINT8 Class = UsbClass->DeviceClass;
  UINT8 SubClass = UsbClass->DeviceSubClass;
  UINT8 Protocol = UsbClass->DeviceProtocol;
  if (const CHAR16 *Keyword = UsbClassKeywordOf(Class); Keyword != nullptr) {
    AppendFormatted(Accumulator, u"%s(0x%x,0x%x,0x%x,0x%x)", Keyword, VendorId, ProductId, SubClass,
                    Protocol);
    return;
  }
  if (const CHAR16 *Keyword = ApplicationSpecificKeywordOf(Class, SubClass); Keyword != nullptr) {
    AppendFormatted(Accumulator, u"%s(0x%x,0x%x,0x%x)", Keyword, VendorId, ProductId, Protocol);
    return;
  }
  AppendFormatted(Accumulator, u"UsbClass(0x%x,0x%x,0x%x,0x%x,0x%x)", VendorId, ProductId, Class, SubClass,
                  Protocol);
}
