#include "devicepath/layout/generic.h"

#include "support/text_parse.h"

EFI_DEVICE_PATH_PROTOCOL *ParseGenericNode(UINT8 Type, CHAR16 *ParameterText) {
  CHAR16 *SubTypeText = NextParameter(&ParameterText);
  UINTN DataTextLength;
  CHAR16 *DataText = NextParameter(&ParameterText, &DataTextLength);
  // Longer data would overflow the node's 16-bit length and leave a node
  // shorter than its data: refused.
  if (DataTextLength > MaximumGenericDataText) {
    return nullptr;
  }
  UINTN DataLength = DataTextLength / 2;
  EFI_DEVICE_PATH_PROTOCOL *Node = CreateDeviceNode(Type, static_cast<UINT8>(TextToUintn(SubTypeText)),
                                                    static_cast<UINT16>(MinimumNodeLength + DataLength));
  if (Node == nullptr) {
    return nullptr;
  }
  // On any non-digit nothing is written and the zero-filled data stays.
  HexTextToBytes(DataText, 2 * DataLength, reinterpret_cast<UINT8 *>(Node) + MinimumNodeLength, DataLength);
  return Node;
}

// The type is the low 8 bits of the first parameter: Path(257,1,) builds a
// node of type 1.
EFI_DEVICE_PATH_PROTOCOL *ParsePathNode(CHAR16 *ParameterText) {
  CHAR16 *TypeText = NextParameter(&ParameterText);
  return ParseGenericNode(static_cast<UINT8>(TextToUintn(TypeText)), ParameterText);
}

EFI_DEVICE_PATH_PROTOCOL *ParseHardwarePathNode(CHAR16 *ParameterText) {
  return ParseGenericNode(HARDWARE_DEVICE_PATH, ParameterText);
}

EFI_DEVICE_PATH_PROTOCOL *ParseAcpiPathNode(CHAR16 *ParameterText) {
  return ParseGenericNode(ACPI_DEVICE_PATH, ParameterText);
}

EFI_DEVICE_PATH_PROTOCOL *ParseMsgNode(CHAR16 *ParameterText) {
  return ParseGenericNode(MESSAGING_DEVICE_PATH, ParameterText);
}

EFI_DEVICE_PATH_PROTOCOL *ParseMediaPathNode(CHAR16 *ParameterText) {
  return ParseGenericNode(MEDIA_DEVICE_PATH, ParameterText);
}

EFI_DEVICE_PATH_PROTOCOL *ParseBbsPathNode(CHAR16 *ParameterText) {
  return ParseGenericNode(BBS_DEVICE_PATH, ParameterText);
}

UINTN GenericDataParameterIndex(EFI_DEVICE_PATH_PROTOCOL *(*Parser)(CHAR16 *ParameterText)) {
  if (Parser == ParsePathNode) {
    return 2;
  }
  bool Typed = Parser == ParseHardwarePathNode || Parser == ParseAcpiPathNode || Parser == ParseMsgNode ||
               Parser == ParseMediaPathNode || Parser == ParseBbsPathNode;
  return Typed ? 1 : 0;
}
