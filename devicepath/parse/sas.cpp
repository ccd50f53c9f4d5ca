// Keyword parsers of the SAS family: "SAS" and "SasEx", which share the
// reading of the topology word from its four texts.
#include "devicepath/layout/sas.h"

#include "support/memory.h"

// A keyword gives its bit; any other text its number, cut to the field.
static UINT16 TopologyField(const CHAR16 *Text, const CHAR16 *OneWord, const CHAR16 *ZeroWord, UINTN Mask) {
  // Matching is on the exact keyword, and a matched keyword skips the mask. An empty text falls
  // through to the number and reads as 0.
  if (TextEquals(Text, OneWord)) {
    return 1;
  }
  if (TextEquals(Text, ZeroWord)) {
    return 0;
  }
  // The mask stops a large number from spilling into neighbouring bits once the caller shifts it:
  // with mask 0x3, "6" gives 2.
  return static_cast<UINT16>(TextToUintn(Text) & Mask);
}

// A link text other than "NoTopology", "SATA" and "SAS" is the whole word as
// a number, and the other three texts are not read.
static UINT16 TopologyFromText(const CHAR16 *LinkText, const CHAR16 *LocationText,
                               const CHAR16 *ConnectionText, const CHAR16 *DriveBayText) {
  if (TextEquals(LinkText, u"NoTopology")) {
    return 0;
  }
  BOOLEAN Sata = TextEquals(LinkText, u"SATA");
  if (!Sata && !TextEquals(LinkText, u"SAS")) {
    return static_cast<UINT16>(TextToUintn(LinkText));
  }
  UINT16 DriveBay = static_cast<UINT16>(TextToUintn(DriveBayText));
  // The low bits are 1 without a drive bay and 2 with one; in the second case the high byte holds
  // the bay less one. Bay 5 gives 0x0402, and bay 256, the highest that fits, gives 0xFF02.
  UINT16 Word = DriveBay == 0 ? 1 : static_cast<UINT16>(2 | ((DriveBay - 1) & 0xFF) << 8);
  if (Sata) {
    Word = static_cast<UINT16>(Word | 1 << 4);
  }
  // Bit 4 marks SATA, bit 5 the location and bits 6 and 7 the connection. "SATA", "External",
  // "Expanded" and bay 5 build up to 0x0472.
  Word = static_cast<UINT16>(Word | TopologyField(LocationText, u"External", u"Internal", 0x1) << 5);
  Word = static_cast<UINT16>(Word | TopologyField(ConnectionText, u"Expanded", u"Direct", 0x3) << 6);
  return Word;
}

// Builds a vendor messaging node, so the GUID is what marks it as SAS. The eight parameters are
// split in text order before the node exists, and a failed creation returns null.
EFI_DEVICE_PATH_PROTOCOL *ParseSasNode(CHAR16 *ParameterText) {
  CHAR16 *AddressText = NextParameter(&ParameterText);
  CHAR16 *LunText = NextParameter(&ParameterText);
  CHAR16 *RelativeTargetPortText = NextParameter(&ParameterText);
  CHAR16 *LinkText = NextParameter(&ParameterText);
  CHAR16 *LocationText = NextParameter(&ParameterText);
  CHAR16 *ConnectionText = NextParameter(&ParameterText);
  CHAR16 *DriveBayText = NextParameter(&ParameterText);
  CHAR16 *ReservedText = NextParameter(&ParameterText);
  auto *Node = CreateNodeOf<SAS_DEVICE_PATH>(MESSAGING_DEVICE_PATH, MSG_VENDOR_DP);
  if (Node == nullptr) {
    return nullptr;
  }
  CopyBytes(reinterpret_cast<UINT8 *>(Node) + EFI_OFFSET_OF(SAS_DEVICE_PATH, Guid), &SasGuid,
            sizeof(SasGuid));
  UINT64 Value = 0;
  TextToUint64(AddressText, &Value);
  // The address and the LUN are stored as plain integers here, whereas ParseSasExNode stores them
  // as big-endian bytes.
  Node->SasAddress = Value;
  TextToUint64(LunText, &Value);
  Node->Lun = Value;
  Node->RelativeTargetPort = static_cast<UINT16>(TextToUintn(RelativeTargetPortText));
  Node->DeviceTopology = TopologyFromText(LinkText, LocationText, ConnectionText, DriveBayText);
  Node->Reserved = static_cast<UINT32>(TextToUintn(ReservedText));
  return &Node->Header;
}

// Has a subtype of its own, so it writes no GUID, and it takes seven parameters, without the
// reserved one.
EFI_DEVICE_PATH_PROTOCOL *ParseSasExNode(CHAR16 *ParameterText) {
  CHAR16 *AddressText = NextParameter(&ParameterText);
  CHAR16 *LunText = NextParameter(&ParameterText);
  CHAR16 *RelativeTargetPortText = NextParameter(&ParameterText);
  CHAR16 *LinkText = NextParameter(&ParameterText);
  CHAR16 *LocationText = NextParameter(&ParameterText);
  CHAR16 *ConnectionText = NextParameter(&ParameterText);
  CHAR16 *DriveBayText = NextParameter(&ParameterText);
  auto *Node = CreateNodeOf<SASEX_DEVICE_PATH>(MESSAGING_DEVICE_PATH, MSG_SASEX_DP);
  if (Node == nullptr) {
    return nullptr;
  }
  UINT64 Value = 0;
  TextToUint64(AddressText, &Value);
  // The most significant byte comes first: 0x1122334455667788 is stored as 11 22 33 44 55 66 77
  // 88.
  WriteBigEndian64(Node->SasAddress, Value);
  TextToUint64(LunText, &Value);
  WriteBigEndian64(Node->Lun, Value);
  Node->RelativeTargetPort = static_cast<UINT16>(TextToUintn(RelativeTargetPortText));
  Node->DeviceTopology = TopologyFromText(LinkText, LocationText, ConnectionText, DriveBayText);
  return &Node->Header;
}
