// Keyword parsers of the iSCSI, URI, Bluetooth, Wi-Fi and Bluetooth LE nodes,
// in keyword order. Text fields are narrowed to 8 bits; a parameter never
// holds a comma, so a name, URI or SSID ends at its first one.
#include "devicepath/layout/iscsi_uri_wireless.h"
#include "support/text_parse.h"

// Whole texts, case-sensitive, nothing trimmed.
// Keeps the low 8 bits of each code unit: a character above 255 loses its
// high byte.
static VOID NarrowText(UINT8 *Destination, const CHAR16 *Text, UINTN Count) {
  for (UINTN Index = 0; Index < Count; Index++) {
    Destination[Index] = static_cast<UINT8>(Text[Index]);
  }
}

static UINT16 TextToLoginOption(const CHAR16 *HeaderDigestText, const CHAR16 *DataDigestText,
                                const CHAR16 *AuthenticationText) {
  UINT16 LoginOption = 0;
  if (TextEquals(HeaderDigestText, u"CRC32C")) {
    LoginOption |= ISCSI_LOGIN_OPTION_HEADER_DIGEST_CRC32C;
  }
  if (TextEquals(DataDigestText, u"CRC32C")) {
    LoginOption |= ISCSI_LOGIN_OPTION_DATA_DIGEST_CRC32C;
  }
  if (TextEquals(AuthenticationText, u"None")) {
    LoginOption |= ISCSI_LOGIN_OPTION_AUTHMETHOD_NON;
  } else if (TextEquals(AuthenticationText, u"CHAP_UNI")) {
    LoginOption |= ISCSI_LOGIN_OPTION_CHAP_UNI;
  }
  return LoginOption;
}

// A target name too long for the node's 16-bit length is refused with null:
// a cut name would name another target.
EFI_DEVICE_PATH_PROTOCOL *ParseIscsiNode(CHAR16 *ParameterText) {
  UINTN NameLength;
  CHAR16 *NameText = NextParameter(&ParameterText, &NameLength);
  CHAR16 *PortalGroupText = NextParameter(&ParameterText);
  CHAR16 *LunText = NextParameter(&ParameterText);
  CHAR16 *HeaderDigestText = NextParameter(&ParameterText);
  CHAR16 *DataDigestText = NextParameter(&ParameterText);
  CHAR16 *AuthenticationText = NextParameter(&ParameterText);
  CHAR16 *ProtocolText = NextParameter(&ParameterText);
  if (NameLength > MaximumIscsiTargetName) {
    return nullptr;
  }
  auto *Node = reinterpret_cast<ISCSI_DEVICE_PATH *>(CreateDeviceNode(
      MESSAGING_DEVICE_PATH, MSG_ISCSI_DP, static_cast<UINT16>(sizeof(ISCSI_DEVICE_PATH) + NameLength + 1)));
  if (Node == nullptr) {
    return nullptr;
  }
  // The zero byte after the name is already there.
  NarrowText(reinterpret_cast<UINT8 *>(Node) + sizeof(ISCSI_DEVICE_PATH), NameText, NameLength);
  Node->TargetPortalGroupTag = static_cast<UINT16>(TextToUintn(PortalGroupText));
  UINT64 Lun = 0;
  TextToUint64(LunText, &Lun);
  WriteBigEndian64(Node->Lun, Lun);
  Node->LoginOption = TextToLoginOption(HeaderDigestText, DataDigestText, AuthenticationText);
  Node->NetworkProtocol = *ProtocolText == 0 || TextEquals(ProtocolText, u"TCP") ? 0 : 1;
  return &Node->Header;
}

// A URI too long for the node's 16-bit length keeps its first
// MaximumUriLength characters.
EFI_DEVICE_PATH_PROTOCOL *ParseUriNode(CHAR16 *ParameterText) {
  UINTN UriLength;
  CHAR16 *UriText = NextParameter(&ParameterText, &UriLength);
  if (UriLength > MaximumUriLength) {
    UriLength = MaximumUriLength;
  }
  auto *Node = reinterpret_cast<URI_DEVICE_PATH *>(CreateDeviceNode(
      MESSAGING_DEVICE_PATH, MSG_URI_DP, static_cast<UINT16>(sizeof(URI_DEVICE_PATH) + UriLength)));
  if (Node == nullptr) {
    return nullptr;
  }
  NarrowText(reinterpret_cast<UINT8 *>(Node) + sizeof(URI_DEVICE_PATH), UriText, UriLength);
  return &Node->Header;
}

// Exactly 12 hexadecimal digits from the start of the text, or the address
// stays zero; characters after the twelfth are not read.
static VOID TextToBluetoothAddress(const CHAR16 *Text, UINT8 (&Address)[6]) {
  HexTextToBytes(Text, 2 * sizeof(Address), Address, sizeof(Address));
}

EFI_DEVICE_PATH_PROTOCOL *ParseBluetoothNode(CHAR16 *ParameterText) {
  CHAR16 *AddressText = NextParameter(&ParameterText);
  auto *Node = CreateNodeOf<BLUETOOTH_DEVICE_PATH>(MESSAGING_DEVICE_PATH, MSG_BLUETOOTH_DP);
  if (Node == nullptr) {
    return nullptr;
  }
  TextToBluetoothAddress(AddressText, Node->Address);
  return &Node->Header;
}

// An SSID of more than 32 characters keeps its first 32, the field's size.
EFI_DEVICE_PATH_PROTOCOL *ParseWifiNode(CHAR16 *ParameterText) {
  UINTN SsidLength;
  CHAR16 *SsidText = NextParameter(&ParameterText, &SsidLength);
  auto *Node = CreateNodeOf<WIFI_DEVICE_PATH>(MESSAGING_DEVICE_PATH, MSG_WIFI_DP);
  if (Node == nullptr) {
    return nullptr;
  }
  NarrowText(Node->Ssid, SsidText, SsidLength < sizeof(Node->Ssid) ? SsidLength : sizeof(Node->Ssid));
  return &Node->Header;
}

EFI_DEVICE_PATH_PROTOCOL *ParseBluetoothLeNode(CHAR16 *ParameterText) {
  CHAR16 *AddressText = NextParameter(&ParameterText);
  CHAR16 *TypeText = NextParameter(&ParameterText);
  auto *Node = CreateNodeOf<BLUETOOTH_LE_DEVICE_PATH>(MESSAGING_DEVICE_PATH, MSG_BLUETOOTH_LE_DP);
  if (Node == nullptr) {
    return nullptr;
  }
  Node->Type = static_cast<UINT8>(TextToUintn(TypeText));
  TextToBluetoothAddress(AddressText, Node->Address);
  return &Node->Header;
}
