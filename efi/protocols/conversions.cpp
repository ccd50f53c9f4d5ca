#include "efi/protocols/conversions.h"

#include "devicepath/path.h"
#include "devicepath/print/accumulator.h"
#include "support/memory.h"

const EFI_DEVICE_PATH_TO_TEXT_PROTOCOL FwtDevicePathToText = {FwtConvertDeviceNodeToText,
                                                              FwtConvertDevicePathToText};
const EFI_DEVICE_PATH_FROM_TEXT_PROTOCOL FwtDevicePathFromText = {FwtConvertTextToDeviceNode,
                                                                  FwtConvertTextToDevicePath};

// The accumulated text handed to the caller: an empty text still comes as a
// buffer of its own, since null means failure.
static CHAR16 *TakeText(TextAccumulator *Text) {
  if (Text->Text != nullptr) {
    return Text->Text;
  }
  CHAR16 *Empty = static_cast<CHAR16 *>(AllocateBootPool(sizeof(CHAR16)));
  if (Empty != nullptr) {
    *Empty = 0;
  }
  return Empty;
}

static CHAR16 *Discard(TextAccumulator *Text) {
  if (Text->Text != nullptr) {
    FreeBootPool(Text->Text);
  }
  return nullptr;
}

CHAR16 *EFIAPI FwtConvertDeviceNodeToText(const EFI_DEVICE_PATH_PROTOCOL *DeviceNode, BOOLEAN DisplayOnly,
                                          BOOLEAN AllowShortcuts) {
  if (DeviceNode == nullptr || NodeLength(DeviceNode) < MinimumNodeLength) {
    return nullptr;
  }
  TextAccumulator Text = {nullptr, 0, 0};
  const NodePrinterRow *Row = FindNodePrinterRow(DeviceNode->Type, DeviceNode->SubType);
  if (!AppendNodeText(&Text, DeviceNode, Row, DisplayOnly, AllowShortcuts)) {
    return Discard(&Text);
  }
  return TakeText(&Text);
}

CHAR16 *EFIAPI FwtConvertDevicePathToText(const EFI_DEVICE_PATH_PROTOCOL *DevicePath, BOOLEAN DisplayOnly,
                                          BOOLEAN AllowShortcuts) {
  if (DevicePath == nullptr) {
    return nullptr;
  }
  TextAccumulator Text = {nullptr, 0, 0};
  UINTN PathLength = 0;
  DevicePathError Error;
  if (EFI_ERROR(DevicePathToText(DevicePath, MaximumProtocolPathSize, DisplayOnly, AllowShortcuts, &Text,
                                 &PathLength, &Error))) {
    return Discard(&Text);
  }
  return TakeText(&Text);
}

static UINTN TextLength(const CHAR16 *Text) {
  UINTN Length = 0;
  while (Text[Length] != 0) {
    Length++;
  }
  return Length;
}

EFI_DEVICE_PATH_PROTOCOL *EFIAPI FwtConvertTextToDeviceNode(const CHAR16 *TextDeviceNode) {
  if (TextDeviceNode == nullptr) {
    return nullptr;
  }
  UINTN Position = 0;
  NodeTextSpan Span;
  DevicePathError Error;
  if (!NextNodeText(TextDeviceNode, TextLength(TextDeviceNode), &Position, &Span, &Error) || !Span.Last) {
    return nullptr;
  }
  const NodeParserRow *Row = Span.KeywordLength == Span.Length
                                 ? nullptr
                                 : FindNodeParserRow(TextDeviceNode + Span.Start, Span.KeywordLength);
  return BuildNodeFromText(TextDeviceNode, &Span, Row, &Error);
}

EFI_DEVICE_PATH_PROTOCOL *EFIAPI FwtConvertTextToDevicePath(const CHAR16 *TextDevicePath) {
  if (TextDevicePath == nullptr) {
    return nullptr;
  }
  EFI_DEVICE_PATH_PROTOCOL *Path = nullptr;
  UINTN Size = 0;
  DevicePathError Error;
  return EFI_ERROR(TextToDevicePath(TextDevicePath, &Path, &Size, &Error)) ? nullptr : Path;
}
