// Keyword parsers of the storage and bus family, in keyword order. Each
// splits all its parameters, creates its fixed-length node and fills the
// fields; every value is stored truncated to its field. Keyword parameters
// ("Primary", "DEFAULT", ...) are whole, case-sensitive texts.
#include "devicepath/layout/storage_bus.h"
#include "support/memory.h"
#include "support/scan.h"
#include "support/text_parse.h"

// The keyword's value when the text is exactly the keyword, the text's number
// otherwise.
static UINTN KeywordOrNumber(const CHAR16 *Text, const CHAR16 *Keyword, UINTN KeywordValue) {
  return TextEquals(Text, Keyword) ? KeywordValue : TextToUintn(Text);
}

// 0 for the first keyword, 1 for the second, the text's number otherwise.
static UINTN KeywordPairOrNumber(const CHAR16 *Text, const CHAR16 *ZeroKeyword, const CHAR16 *OneKeyword) {
  if (TextEquals(Text, ZeroKeyword)) {
    return 0;
  }
  return KeywordOrNumber(Text, OneKeyword, 1);
}

EFI_DEVICE_PATH_PROTOCOL *ParseAtaNode(CHAR16 *ParameterText) {
  CHAR16 *ChannelText = NextParameter(&ParameterText);
  CHAR16 *DriveText = NextParameter(&ParameterText);
  CHAR16 *LunText = NextParameter(&ParameterText);
  auto *Node = CreateNodeOf<ATAPI_DEVICE_PATH>(MESSAGING_DEVICE_PATH, MSG_ATAPI_DP);
  if (Node == nullptr) {
    return nullptr;
  }
  Node->PrimarySecondary = static_cast<UINT8>(KeywordPairOrNumber(ChannelText, u"Primary", u"Secondary"));
  Node->SlaveMaster = static_cast<UINT8>(KeywordPairOrNumber(DriveText, u"Master", u"Slave"));
  Node->Lun = static_cast<UINT16>(TextToUintn(LunText));
  return &Node->Header;
}

EFI_DEVICE_PATH_PROTOCOL *ParseScsiNode(CHAR16 *ParameterText) {
  CHAR16 *PunText = NextParameter(&ParameterText);
  CHAR16 *LunText = NextParameter(&ParameterText);
  auto *Node = CreateNodeOf<SCSI_DEVICE_PATH>(MESSAGING_DEVICE_PATH, MSG_SCSI_DP);
  if (Node == nullptr) {
    return nullptr;
  }
  Node->Pun = static_cast<UINT16>(TextToUintn(PunText));
  Node->Lun = static_cast<UINT16>(TextToUintn(LunText));
  return &Node->Header;
}

EFI_DEVICE_PATH_PROTOCOL *ParseFibreNode(CHAR16 *ParameterText) {
  CHAR16 *WwnText = NextParameter(&ParameterText);
  CHAR16 *LunText = NextParameter(&ParameterText);
  auto *Node = CreateNodeOf<FIBRECHANNEL_DEVICE_PATH>(MESSAGING_DEVICE_PATH, MSG_FIBRECHANNEL_DP);
  if (Node == nullptr) {
    return nullptr;
  }
  UINT64 Value = 0;
  TextToUint64(WwnText, &Value);
  Node->Wwn = Value;
  TextToUint64(LunText, &Value);
  Node->Lun = Value;
  return &Node->Header;
}

EFI_DEVICE_PATH_PROTOCOL *ParseFibreExNode(CHAR16 *ParameterText) {
  CHAR16 *WwnText = NextParameter(&ParameterText);
  CHAR16 *LunText = NextParameter(&ParameterText);
  auto *Node = CreateNodeOf<FIBRECHANNELEX_DEVICE_PATH>(MESSAGING_DEVICE_PATH, MSG_FIBRECHANNELEX_DP);
  if (Node == nullptr) {
    return nullptr;
  }
  UINT64 Value = 0;
  TextToUint64(WwnText, &Value);
  WriteBigEndian64(Node->Wwn, Value);
  TextToUint64(LunText, &Value);
  WriteBigEndian64(Node->Lun, Value);
  return &Node->Header;
}

// The unique id is always hexadecimal: I1394(1000) and I1394(0x1000) agree.
EFI_DEVICE_PATH_PROTOCOL *ParseI1394Node(CHAR16 *ParameterText) {
  CHAR16 *GuidText = NextParameter(&ParameterText);
  auto *Node = CreateNodeOf<F1394_DEVICE_PATH>(MESSAGING_DEVICE_PATH, MSG_1394_DP);
  if (Node == nullptr) {
    return nullptr;
  }
  Node->Guid = HexTextToUint64(GuidText);
  return &Node->Header;
}

EFI_DEVICE_PATH_PROTOCOL *ParseI2oNode(CHAR16 *ParameterText) {
  CHAR16 *TidText = NextParameter(&ParameterText);
  auto *Node = CreateNodeOf<I2O_DEVICE_PATH>(MESSAGING_DEVICE_PATH, MSG_I2O_DP);
  if (Node == nullptr) {
    return nullptr;
  }
  Node->Tid = static_cast<UINT32>(TextToUintn(TidText));
  return &Node->Header;
}

// A port GID that is not a GUID text leaves the field zero.
EFI_DEVICE_PATH_PROTOCOL *ParseInfinibandNode(CHAR16 *ParameterText) {
  CHAR16 *FlagsText = NextParameter(&ParameterText);
  CHAR16 *GidText = NextParameter(&ParameterText);
  CHAR16 *ServiceIdText = NextParameter(&ParameterText);
  CHAR16 *TargetPortIdText = NextParameter(&ParameterText);
  CHAR16 *DeviceIdText = NextParameter(&ParameterText);
  auto *Node = CreateNodeOf<INFINIBAND_DEVICE_PATH>(MESSAGING_DEVICE_PATH, MSG_INFINIBAND_DP);
  if (Node == nullptr) {
    return nullptr;
  }
  Node->ResourceFlags = static_cast<UINT32>(TextToUintn(FlagsText));
  EFI_GUID Gid;
  if (ParseGuidText(GidText, &Gid) == EFI_SUCCESS) {
    CopyBytes(Node->PortGid, &Gid, sizeof(Gid));
  }
  UINT64 Value = 0;
  TextToUint64(ServiceIdText, &Value);
  Node->ServiceId = Value;
  TextToUint64(TargetPortIdText, &Value);
  Node->TargetPortId = Value;
  TextToUint64(DeviceIdText, &Value);
  Node->DeviceId = Value;
  return &Node->Header;
}

// Splits the next "-"-separated group off a writable text, as NextParameter
// does at commas: past the last group it returns the empty text.
static CHAR16 *NextGroup(CHAR16 **Text) {
  CHAR16 *Group = *Text;
  CHAR16 *Cursor = Group;
  while (*Cursor != 0 && *Cursor != u'-') {
    Cursor++;
  }
  if (*Cursor == u'-') {
    *Cursor = 0;
    Cursor++;
  }
  *Text = Cursor;
  return Group;
}

// The EUI-64 text is eight hexadecimal groups joined by "-", each keeping its
// low 8 bits, the first stored at offset 15. Missing groups store 0; the
// text after an eighth "-" is never read.
EFI_DEVICE_PATH_PROTOCOL *ParseNvmeNode(CHAR16 *ParameterText) {
  CHAR16 *NamespaceIdText = NextParameter(&ParameterText);
  CHAR16 *EuiText = NextParameter(&ParameterText);
  auto *Node = CreateNodeOf<NVME_NAMESPACE_DEVICE_PATH>(MESSAGING_DEVICE_PATH, MSG_NVME_NAMESPACE_DP);
  if (Node == nullptr) {
    return nullptr;
  }
  Node->NamespaceId = static_cast<UINT32>(TextToUintn(NamespaceIdText));
  for (UINTN Group = 0; Group < sizeof(Node->Eui64); Group++) {
    UINT64 Value = 0;
    ScanHex(NextGroup(&EuiText), nullptr, &Value);
    Node->Eui64[sizeof(Node->Eui64) - 1 - Group] = static_cast<UINT8>(Value);
  }
  return &Node->Header;
}

EFI_DEVICE_PATH_PROTOCOL *ParseUfsNode(CHAR16 *ParameterText) {
  CHAR16 *PunText = NextParameter(&ParameterText);
  CHAR16 *LunText = NextParameter(&ParameterText);
  auto *Node = CreateNodeOf<UFS_DEVICE_PATH>(MESSAGING_DEVICE_PATH, MSG_UFS_DP);
  if (Node == nullptr) {
    return nullptr;
  }
  Node->Pun = static_cast<UINT8>(TextToUintn(PunText));
  Node->Lun = static_cast<UINT8>(TextToUintn(LunText));
  return &Node->Header;
}

static EFI_DEVICE_PATH_PROTOCOL *ParseSlotNode(UINT8 SubType, CHAR16 *ParameterText) {
  CHAR16 *SlotText = NextParameter(&ParameterText);
  auto *Node = CreateNodeOf<SD_DEVICE_PATH>(MESSAGING_DEVICE_PATH, SubType);
  if (Node == nullptr) {
    return nullptr;
  }
  Node->SlotNumber = static_cast<UINT8>(TextToUintn(SlotText));
  return &Node->Header;
}

EFI_DEVICE_PATH_PROTOCOL *ParseSdNode(CHAR16 *ParameterText) {
  return ParseSlotNode(MSG_SD_DP, ParameterText);
}

EFI_DEVICE_PATH_PROTOCOL *ParseEmmcNode(CHAR16 *ParameterText) {
  return ParseSlotNode(MSG_EMMC_DP, ParameterText);
}

// Decided by the first character alone, so "Even" is even parity and
// "DEFAULT" the default; lower-case letters read as the number 0.
static UINT8 UartParity(const CHAR16 *Text) {
  for (UINT8 Value = 0; UartParityLetters[Value] != 0; Value++) {
    if (*Text == UartParityLetters[Value]) {
      return Value;
    }
  }
  return static_cast<UINT8>(TextToUintn(Text));
}

static UINT8 UartStopBits(const CHAR16 *Text) {
  if (TextEquals(Text, u"D")) {
    return 0;
  }
  if (TextEquals(Text, u"1")) {
    return 1;
  }
  if (TextEquals(Text, u"1.5")) {
    return 2;
  }
  if (TextEquals(Text, u"2")) {
    return 3;
  }
  return static_cast<UINT8>(TextToUintn(Text));
}

EFI_DEVICE_PATH_PROTOCOL *ParseUartNode(CHAR16 *ParameterText) {
  CHAR16 *BaudRateText = NextParameter(&ParameterText);
  CHAR16 *DataBitsText = NextParameter(&ParameterText);
  CHAR16 *ParityText = NextParameter(&ParameterText);
  CHAR16 *StopBitsText = NextParameter(&ParameterText);
  auto *Node = CreateNodeOf<UART_DEVICE_PATH>(MESSAGING_DEVICE_PATH, MSG_UART_DP);
  if (Node == nullptr) {
    return nullptr;
  }
  UINT64 BaudRate = UartDefaultBaudRate;
  if (!TextEquals(BaudRateText, u"DEFAULT")) {
    TextToUint64(BaudRateText, &BaudRate);
  }
  Node->BaudRate = BaudRate;
  Node->DataBits = static_cast<UINT8>(KeywordOrNumber(DataBitsText, u"DEFAULT", UartDefaultDataBits));
  Node->Parity = UartParity(ParityText);
  Node->StopBits = UartStopBits(StopBitsText);
  return &Node->Header;
}

EFI_DEVICE_PATH_PROTOCOL *ParseUnitNode(CHAR16 *ParameterText) {
  CHAR16 *LunText = NextParameter(&ParameterText);
  auto *Node =
      CreateNodeOf<DEVICE_LOGICAL_UNIT_DEVICE_PATH>(MESSAGING_DEVICE_PATH, MSG_DEVICE_LOGICAL_UNIT_DP);
  if (Node == nullptr) {
    return nullptr;
  }
  Node->Lun = static_cast<UINT8>(TextToUintn(LunText));
  return &Node->Header;
}

// An empty port multiplier parameter means a device attached directly.
EFI_DEVICE_PATH_PROTOCOL *ParseSataNode(CHAR16 *ParameterText) {
  CHAR16 *HbaPortText = NextParameter(&ParameterText);
  CHAR16 *MultiplierPortText = NextParameter(&ParameterText);
  CHAR16 *LunText = NextParameter(&ParameterText);
  auto *Node = CreateNodeOf<SATA_DEVICE_PATH>(MESSAGING_DEVICE_PATH, MSG_SATA_DP);
  if (Node == nullptr) {
    return nullptr;
  }
  Node->HbaPortNumber = static_cast<UINT16>(TextToUintn(HbaPortText));
  Node->PortMultiplierPortNumber =
      *MultiplierPortText == 0 ? SataNoPortMultiplier : static_cast<UINT16>(TextToUintn(MultiplierPortText));
  Node->Lun = static_cast<UINT16>(TextToUintn(LunText));
  return &Node->Header;
}
