// Keyword parsers of the media family, in keyword order. Each splits all of
// its parameters, creates its node and then fills it; numbers keep only their
// field's low-order bits, and a GUID text that does not parse leaves its field
// zero.
#include "devicepath/layout/media.h"
#include "support/memory.h"
#include "support/text_parse.h"

// Whole texts, case-sensitive, nothing trimmed.
// The all-zero GUID when the text is not one.
static EFI_GUID GuidOf(const CHAR16 *Text) {
  // Zeroed up front because the parse result is not looked at: a caller cannot tell a malformed
  // text from a GUID that is written as all zeros.
  EFI_GUID Guid = {};
  ParseGuidText(Text, &Guid);
  return Guid;
}

// Gives the number by value, so the caller can assign it to a field of a packed record rather than
// pass that field's address. "0x800" and "2048" both give 2048, "800" is read as decimal, and an
// omitted parameter gives 0.
static UINT64 Uint64Of(const CHAR16 *Text) {
  UINT64 Value = 0;
  TextToUint64(Text, &Value);
  return Value;
}

// "MBR" and "GPT" set the partition format along with the signature type;
// any other text is a signature type number whose signature is not read.
static VOID SetHardDriveSignature(HARDDRIVE_DEVICE_PATH *Node, const CHAR16 *SignatureTypeText,
                                  const CHAR16 *SignatureText) {
  // The node must arrive zero-filled, as CreateDeviceNode leaves it, because no branch writes
  // every field.
  if (TextEquals(SignatureTypeText, u"MBR")) {
    Node->MBRType = MBR_TYPE_PCAT;
    Node->SignatureType = SIGNATURE_TYPE_MBR;
    // Only the first four bytes are written, lowest first, and the rest of the signature stays
    // zero: 0xA1B2C3D4 is stored as D4 C3 B2 A1. Without "0x" the text is read as decimal.
    WriteLittleEndian32(Node->Signature, static_cast<UINT32>(TextToUintn(SignatureText)));
  } else if (TextEquals(SignatureTypeText, u"GPT")) {
    Node->MBRType = MBR_TYPE_EFI_PARTITION_TABLE_HEADER;
    Node->SignatureType = SIGNATURE_TYPE_GUID;
    EFI_GUID Signature = GuidOf(SignatureText);
    // Signature is a plain byte array, so the GUID goes in as its bytes in memory.
    CopyBytes(Node->Signature, &Signature, sizeof(Signature));
  } else {
    // MBRType and Signature stay zero here. A lower-case "mbr" also lands here and, having no
    // digits, gives type 0; "0x102" keeps its low byte, 2.
    Node->SignatureType = static_cast<UINT8>(TextToUintn(SignatureTypeText));
  }
}

EFI_DEVICE_PATH_PROTOCOL *ParseHardDriveNode(CHAR16 *ParameterText) {
  CHAR16 *PartitionText = NextParameter(&ParameterText);
  CHAR16 *SignatureTypeText = NextParameter(&ParameterText);
  // Split off even when the signature type is a plain number and this text goes unused; otherwise
  // the start and size would be taken from the wrong parameters.
  CHAR16 *SignatureText = NextParameter(&ParameterText);
  CHAR16 *StartText = NextParameter(&ParameterText);
  CHAR16 *SizeText = NextParameter(&ParameterText);
  auto *Node = CreateNodeOf<HARDDRIVE_DEVICE_PATH>(MEDIA_DEVICE_PATH, MEDIA_HARDDRIVE_DP);
  if (Node == nullptr) {
    return nullptr;
  }
  Node->PartitionNumber = static_cast<UINT32>(TextToUintn(PartitionText));
  SetHardDriveSignature(Node, SignatureTypeText, SignatureText);
  Node->PartitionStart = Uint64Of(StartText);
  Node->PartitionSize = Uint64Of(SizeText);
  return &Node->Header;
}

// Omitted trailing parameters read as empty text, so a text of just "1" gives boot entry 1 with
// start and size 0.
EFI_DEVICE_PATH_PROTOCOL *ParseCdromNode(CHAR16 *ParameterText) {
  CHAR16 *BootEntryText = NextParameter(&ParameterText);
  CHAR16 *StartText = NextParameter(&ParameterText);
  CHAR16 *SizeText = NextParameter(&ParameterText);
  auto *Node = CreateNodeOf<CDROM_DEVICE_PATH>(MEDIA_DEVICE_PATH, MEDIA_CDROM_DP);
  if (Node == nullptr) {
    return nullptr;
  }
  Node->BootEntry = static_cast<UINT32>(TextToUintn(BootEntryText));
  Node->PartitionStart = Uint64Of(StartText);
  Node->PartitionSize = Uint64Of(SizeText);
  return &Node->Header;
}

// Null means only that the pool failed; a malformed GUID still yields a node.
EFI_DEVICE_PATH_PROTOCOL *ParseMediaNode(CHAR16 *ParameterText) {
  CHAR16 *ProtocolText = NextParameter(&ParameterText);
  auto *Node = CreateNodeOf<MEDIA_PROTOCOL_DEVICE_PATH>(MEDIA_DEVICE_PATH, MEDIA_PROTOCOL_DP);
  if (Node == nullptr) {
    return nullptr;
  }
  Node->Protocol = GuidOf(ProtocolText);
  return &Node->Header;
}

EFI_DEVICE_PATH_PROTOCOL *ParseFvNode(CHAR16 *ParameterText) {
  CHAR16 *NameText = NextParameter(&ParameterText);
  auto *Node = CreateNodeOf<MEDIA_FW_VOL_DEVICE_PATH>(MEDIA_DEVICE_PATH, MEDIA_PIWG_FW_VOL_DP);
  if (Node == nullptr) {
    return nullptr;
  }
  Node->FvName = GuidOf(NameText);
  return &Node->Header;
}

EFI_DEVICE_PATH_PROTOCOL *ParseFvFileNode(CHAR16 *ParameterText) {
  CHAR16 *NameText = NextParameter(&ParameterText);
  auto *Node = CreateNodeOf<MEDIA_FW_VOL_FILEPATH_DEVICE_PATH>(MEDIA_DEVICE_PATH, MEDIA_PIWG_FW_FILE_DP);
  if (Node == nullptr) {
    return nullptr;
  }
  Node->FvFileName = GuidOf(NameText);
  return &Node->Header;
}

// The two offsets are stored as given, without comparing them: a start above the end is kept.
EFI_DEVICE_PATH_PROTOCOL *ParseOffsetNode(CHAR16 *ParameterText) {
  CHAR16 *StartText = NextParameter(&ParameterText);
  CHAR16 *EndText = NextParameter(&ParameterText);
  auto *Node = CreateNodeOf<MEDIA_RELATIVE_OFFSET_RANGE_DEVICE_PATH>(MEDIA_DEVICE_PATH,
                                                                     MEDIA_RELATIVE_OFFSET_RANGE_DP);
  if (Node == nullptr) {
    return nullptr;
  }
  Node->StartingOffset = Uint64Of(StartText);
  Node->EndingOffset = Uint64Of(EndText);
  return &Node->Header;
}

// "RamDisk" reads the disk type from its fourth parameter; each shortcut
// passes its own type instead and reads three parameters.
static EFI_DEVICE_PATH_PROTOCOL *ParseRamDisk(CHAR16 *ParameterText, const EFI_GUID *FixedType) {
  CHAR16 *StartText = NextParameter(&ParameterText);
  CHAR16 *EndText = NextParameter(&ParameterText);
  CHAR16 *InstanceText = NextParameter(&ParameterText);
  // Must follow the three splits above, since each split moves ParameterText on. With a fixed type
  // a fourth parameter is left unread and TypeText is null, which is harmless because the type
  // assignment below tests the same condition before using it.
  CHAR16 *TypeText = FixedType == nullptr ? NextParameter(&ParameterText) : nullptr;
  auto *Node = CreateNodeOf<MEDIA_RAM_DISK_DEVICE_PATH>(MEDIA_DEVICE_PATH, MEDIA_RAM_DISK_DP);
  if (Node == nullptr) {
    return nullptr;
  }
  Node->StartingAddress = Uint64Of(StartText);
  Node->EndingAddress = Uint64Of(EndText);
  // Keeps the low 16 bits: 0x10001 is stored as 1.
  Node->Instance = static_cast<UINT16>(TextToUintn(InstanceText));
  // The fixed GUID is copied into the node, which keeps no pointer to it.
  Node->TypeGuid = FixedType == nullptr ? GuidOf(TypeText) : *FixedType;
  return &Node->Header;
}

// The null type is what makes ParseRamDisk read the GUID from the text.
EFI_DEVICE_PATH_PROTOCOL *ParseRamDiskNode(CHAR16 *ParameterText) {
  return ParseRamDisk(ParameterText, nullptr);
}

// Builds the same node as ParseRamDiskNode would with this GUID written out as the fourth
// parameter.
EFI_DEVICE_PATH_PROTOCOL *ParseVirtualDiskNode(CHAR16 *ParameterText) {
  return ParseRamDisk(ParameterText, &EFI_VIRTUAL_DISK_GUID);
}

EFI_DEVICE_PATH_PROTOCOL *ParseVirtualCdNode(CHAR16 *ParameterText) {
  return ParseRamDisk(ParameterText, &EFI_VIRTUAL_CD_GUID);
}

EFI_DEVICE_PATH_PROTOCOL *ParsePersistentVirtualDiskNode(CHAR16 *ParameterText) {
  return ParseRamDisk(ParameterText, &EFI_PERSISTENT_VIRTUAL_DISK_GUID);
}

EFI_DEVICE_PATH_PROTOCOL *ParsePersistentVirtualCdNode(CHAR16 *ParameterText) {
  return ParseRamDisk(ParameterText, &EFI_PERSISTENT_VIRTUAL_CD_GUID);
}
