// Keyword parser of the BBS (legacy BIOS boot device) family.
#include "devicepath/layout/bbs.h"

// Whole texts, case-sensitive, nothing trimmed.
// A name's number, or the low 16 bits of the text read as a number: a
// misspelled name reads as 0.
static UINT16 BbsDeviceType(const CHAR16 *Text) {
  for (UINTN Index = 0; Index < BbsDeviceTypeNameCount; Index++) {
    if (TextEquals(Text, BbsDeviceTypeNames[Index])) {
      return static_cast<UINT16>(Index + 1);
    }
  }
  return static_cast<UINT16>(TextToUintn(Text));
}

// The description is stored as 8-bit text: each code unit keeps its low byte.
EFI_DEVICE_PATH_PROTOCOL *ParseBbsNode(CHAR16 *ParameterText) {
  CHAR16 *DeviceTypeText = NextParameter(&ParameterText);
  UINTN DescriptionLength;
  CHAR16 *Description = NextParameter(&ParameterText, &DescriptionLength);
  CHAR16 *StatusFlagText = NextParameter(&ParameterText);
  // A longer description would overflow the node's 16-bit length: refused.
  if (DescriptionLength > MaximumBbsDescriptionLength) {
    return nullptr;
  }
  auto *Node = reinterpret_cast<BBS_BBS_DEVICE_PATH *>(CreateDeviceNode(
      BBS_DEVICE_PATH, BBS_BBS_DP, static_cast<UINT16>(sizeof(BBS_BBS_DEVICE_PATH) + DescriptionLength)));
  if (Node == nullptr) {
    return nullptr;
  }
  Node->DeviceType = BbsDeviceType(DeviceTypeText);
  UINT8 *String = reinterpret_cast<UINT8 *>(Node) + EFI_OFFSET_OF(BBS_BBS_DEVICE_PATH, String);
  for (UINTN Index = 0; Index < DescriptionLength; Index++) {
    String[Index] = static_cast<UINT8>(Description[Index]);
  }
  Node->StatusFlag = static_cast<UINT16>(TextToUintn(StatusFlagText));
  return &Node->Header;
}
