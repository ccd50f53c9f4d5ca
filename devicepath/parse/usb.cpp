// Keyword parsers of the USB family, in keyword order. The sixteen class
// keywords differ only in the codes they fix, which each hands to
// ParseUsbClassNode as a template.
#include "devicepath/layout/usb.h"
#include "support/memory.h"

// Turns the parameter text of the USB keywords into messaging device path nodes, with null as the
// result when no node can be created. Class keywords pass through a small helper that fills in a
// template, and ParseUsbClassNode then does the parsing; the port node and the WWID node are built
// on their own. NextParameter moves one shared text pointer forward, so the order of its calls is
// the order of the parameters. Numbers are cut to the width of their fields.
EFI_DEVICE_PATH_PROTOCOL *ParseUsbNode(CHAR16 *ParameterText) {
  CHAR16 *PortText = NextParameter(&ParameterText);
  CHAR16 *InterfaceText = NextParameter(&ParameterText);
  auto *Node = CreateNodeOf<USB_DEVICE_PATH>(MESSAGING_DEVICE_PATH, MSG_USB_DP);
  if (Node == nullptr) {
    return nullptr;
  }
  Node->ParentPortNumber = static_cast<UINT8>(TextToUintn(PortText));
  Node->InterfaceNumber = static_cast<UINT8>(TextToUintn(InterfaceText));
  return &Node->Header;
}

// An empty parameter is the wildcard; text without digits is the number 0.
static UINT8 UsbCode(const CHAR16 *Text) {
  return *Text == 0 ? UsbAnyCode : static_cast<UINT8>(TextToUintn(Text));
}

// The 16-bit counterpart of UsbCode. An explicit "0" is the real id 0, not the wildcard, and a
// number too large keeps its low 16 bits: 65537 gives 1.
static UINT16 UsbId(const CHAR16 *Text) {
  return *Text == 0 ? UsbAnyId : static_cast<UINT16>(TextToUintn(Text));
}

// The template decides how many parameters are read: five when class and subclass both come from
// the text, four when the class is fixed, three when both are.
EFI_DEVICE_PATH_PROTOCOL *ParseUsbClassNode(CHAR16 *ParameterText, UsbClassTemplate Template) {
  CHAR16 *VendorIdText = NextParameter(&ParameterText);
  CHAR16 *ProductIdText = NextParameter(&ParameterText);
  // A fixed code must not consume a parameter, or the protocol would be taken from the wrong
  // place. Null records that the code is fixed; it differs from an empty text, which was read and
  // means the wildcard.
  CHAR16 *ClassText = Template.ClassFromText ? NextParameter(&ParameterText) : nullptr;
  CHAR16 *SubClassText = Template.SubClassFromText ? NextParameter(&ParameterText) : nullptr;
  CHAR16 *ProtocolText = NextParameter(&ParameterText);
  auto *Node = CreateNodeOf<USB_CLASS_DEVICE_PATH>(MESSAGING_DEVICE_PATH, MSG_USB_CLASS_DP);
  if (Node == nullptr) {
    return nullptr;
  }
  Node->VendorId = UsbId(VendorIdText);
  Node->ProductId = UsbId(ProductIdText);
  // The null test has to come first, because UsbCode reads the first character of its text.
  Node->DeviceClass = ClassText != nullptr ? UsbCode(ClassText) : Template.Class;
  Node->DeviceSubClass = SubClassText != nullptr ? UsbCode(SubClassText) : Template.SubClass;
  Node->DeviceProtocol = UsbCode(ProtocolText);
  return &Node->Header;
}

// Both codes come from the text, so the zeros in the template are placeholders that never reach
// the node.
EFI_DEVICE_PATH_PROTOCOL *ParseUsbClassKeywordNode(CHAR16 *ParameterText) {
  return ParseUsbClassNode(ParameterText,
                           {.ClassFromText = 1, .Class = 0, .SubClassFromText = 1, .SubClass = 0});
}

// A class fixed by the keyword, the subclass from the text.
static EFI_DEVICE_PATH_PROTOCOL *ParseUsbClassOf(CHAR16 *ParameterText, UINT8 Class) {
  return ParseUsbClassNode(ParameterText,
                           {.ClassFromText = 0, .Class = Class, .SubClassFromText = 1, .SubClass = 0});
}

// The application-specific class with a subclass fixed by the keyword.
static EFI_DEVICE_PATH_PROTOCOL *ParseApplicationSpecificUsbClass(CHAR16 *ParameterText, UINT8 SubClass) {
  return ParseUsbClassNode(ParameterText, {.ClassFromText = 0,
                                           .Class = USB_CLASS_APPLICATION_SPECIFIC,
                                           .SubClassFromText = 0,
                                           .SubClass = SubClass});
}

// With the class fixed, the parameters 1,2,3,4 are vendor 1, product 2, subclass 3 and protocol 4.
EFI_DEVICE_PATH_PROTOCOL *ParseUsbAudioNode(CHAR16 *ParameterText) {
  return ParseUsbClassOf(ParameterText, USB_CLASS_AUDIO);
}

EFI_DEVICE_PATH_PROTOCOL *ParseUsbCdcControlNode(CHAR16 *ParameterText) {
  return ParseUsbClassOf(ParameterText, USB_CLASS_CDC_CONTROL);
}

EFI_DEVICE_PATH_PROTOCOL *ParseUsbHidNode(CHAR16 *ParameterText) {
  return ParseUsbClassOf(ParameterText, USB_CLASS_HID);
}

EFI_DEVICE_PATH_PROTOCOL *ParseUsbImageNode(CHAR16 *ParameterText) {
  return ParseUsbClassOf(ParameterText, USB_CLASS_IMAGE);
}

EFI_DEVICE_PATH_PROTOCOL *ParseUsbPrinterNode(CHAR16 *ParameterText) {
  return ParseUsbClassOf(ParameterText, USB_CLASS_PRINTER);
}

// A text that ends early still gives a node: past the end the parameters are empty, so a missing
// subclass or protocol becomes the wildcard.
EFI_DEVICE_PATH_PROTOCOL *ParseUsbMassStorageNode(CHAR16 *ParameterText) {
  return ParseUsbClassOf(ParameterText, USB_CLASS_MASS_STORAGE);
}

EFI_DEVICE_PATH_PROTOCOL *ParseUsbHubNode(CHAR16 *ParameterText) {
  return ParseUsbClassOf(ParameterText, USB_CLASS_HUB);
}

EFI_DEVICE_PATH_PROTOCOL *ParseUsbCdcDataNode(CHAR16 *ParameterText) {
  return ParseUsbClassOf(ParameterText, USB_CLASS_CDC_DATA);
}

EFI_DEVICE_PATH_PROTOCOL *ParseUsbSmartCardNode(CHAR16 *ParameterText) {
  return ParseUsbClassOf(ParameterText, USB_CLASS_SMART_CARD);
}

EFI_DEVICE_PATH_PROTOCOL *ParseUsbVideoNode(CHAR16 *ParameterText) {
  return ParseUsbClassOf(ParameterText, USB_CLASS_VIDEO);
}

EFI_DEVICE_PATH_PROTOCOL *ParseUsbDiagnosticNode(CHAR16 *ParameterText) {
  return ParseUsbClassOf(ParameterText, USB_CLASS_DIAGNOSTIC);
}

EFI_DEVICE_PATH_PROTOCOL *ParseUsbWirelessNode(CHAR16 *ParameterText) {
  return ParseUsbClassOf(ParameterText, USB_CLASS_WIRELESS);
}

// Class and subclass are both fixed, so the third parameter is already the protocol: 1,2,3 means
// vendor 1, product 2, protocol 3.
EFI_DEVICE_PATH_PROTOCOL *ParseUsbDeviceFirmwareUpdateNode(CHAR16 *ParameterText) {
  return ParseApplicationSpecificUsbClass(ParameterText, USB_SUBCLASS_DEVICE_FIRMWARE_UPDATE);
}

EFI_DEVICE_PATH_PROTOCOL *ParseUsbIrdaBridgeNode(CHAR16 *ParameterText) {
  return ParseApplicationSpecificUsbClass(ParameterText, USB_SUBCLASS_IRDA_BRIDGE);
}

EFI_DEVICE_PATH_PROTOCOL *ParseUsbTestAndMeasurementNode(CHAR16 *ParameterText) {
  return ParseApplicationSpecificUsbClass(ParameterText, USB_SUBCLASS_TEST_AND_MEASUREMENT);
}

// Parameters vendor id, product id, interface number, serial number. Only an
// outer pair of double quotes is dropped, the pair the printer adds; a lone
// quote, or one at a single end, belongs to the serial number. A serial
// number whose node length would not fit 16 bits is refused rather than cut.
EFI_DEVICE_PATH_PROTOCOL *ParseUsbWwidNode(CHAR16 *ParameterText) {
  CHAR16 *VendorIdText = NextParameter(&ParameterText);
  CHAR16 *ProductIdText = NextParameter(&ParameterText);
  CHAR16 *InterfaceText = NextParameter(&ParameterText);
  UINTN SerialLength;
  // Quotes do not protect a comma: the serial number ends at the first one, even inside a quoted
  // text.
  CHAR16 *Serial = NextParameter(&ParameterText, &SerialLength);
  // The two extra characters leave room for a pair of quotes, which does not count towards the
  // limit. An unquoted text one or two characters too long passes here and is refused by the
  // second check.
  if (SerialLength > MaximumUsbWwidSerialLength + 2) {
    return nullptr;
  }
  // The minimum length of 2 keeps a lone quote from matching as both the first and the last
  // character. A text of just two quotes becomes an empty serial number.
  if (SerialLength >= 2 && Serial[0] == u'"' && Serial[SerialLength - 1] == u'"') {
    // The closing quote is cleared before the pointer moves, since the index counts from the
    // opening quote.
    Serial[SerialLength - 1] = 0;
    Serial++;
    SerialLength -= 2;
  }
  if (SerialLength > MaximumUsbWwidSerialLength) {
    return nullptr;
  }
  // The checks above keep this sum within 16 bits, so the cast loses nothing. No terminator is
  // counted: the serial number ABC adds 6 bytes.
  EFI_DEVICE_PATH_PROTOCOL *Node =
      CreateDeviceNode(MESSAGING_DEVICE_PATH, MSG_USB_WWID_DP,
                       static_cast<UINT16>(sizeof(USB_WWID_DEVICE_PATH) + SerialLength * sizeof(CHAR16)));
  if (Node == nullptr) {
    return nullptr;
  }
  auto *Wwid = reinterpret_cast<USB_WWID_DEVICE_PATH *>(Node);
  // Empty parameters store 0 here; the wildcards of the class nodes do not apply.
  Wwid->InterfaceNumber = static_cast<UINT16>(TextToUintn(InterfaceText));
  Wwid->VendorId = static_cast<UINT16>(TextToUintn(VendorIdText));
  Wwid->ProductId = static_cast<UINT16>(TextToUintn(ProductIdText));
  // The characters go straight after the fixed structure in their 16-bit form, and their count is
  // recoverable only from the node length.
  CopyBytes(Wwid + 1, Serial, SerialLength * sizeof(CHAR16));
  return Node;
}
