// Printers of the media family, in table-row order. GUIDs are copied out of
// the packed node before "%g" takes their address.
#include "devicepath/layout/media.h"
#include "devicepath/print/accumulator.h"
#include "support/memory.h"

// The partition number goes to "%d", which reads 32 bits as signed: a number
// with its top bit set prints negative. That is the text form, kept as it is;
// such a text does not parse back, the readers taking no sign.
VOID PrintHardDriveNode(TextAccumulator *Accumulator, const EFI_DEVICE_PATH_PROTOCOL *Node, BOOLEAN,
                        BOOLEAN) {
  const auto *HardDrive = NodeAs<HARDDRIVE_DEVICE_PATH>(Node);
  if (HardDrive->SignatureType == SIGNATURE_TYPE_MBR) {
    AppendFormatted(Accumulator, u"HD(%d,%s,0x%08x,", HardDrive->PartitionNumber, u"MBR",
                    ReadLittleEndian32(HardDrive->Signature));
  } else if (HardDrive->SignatureType == SIGNATURE_TYPE_GUID) {
    EFI_GUID Signature;
    CopyBytes(&Signature, HardDrive->Signature, sizeof(Signature));
    AppendFormatted(Accumulator, u"HD(%d,%s,%g,", HardDrive->PartitionNumber, u"GPT", &Signature);
  } else {
    AppendFormatted(Accumulator, u"HD(%d,%d,0,", HardDrive->PartitionNumber, HardDrive->SignatureType);
  }
  AppendFormatted(Accumulator, u"0x%lx,0x%lx)", HardDrive->PartitionStart, HardDrive->PartitionSize);
}

VOID PrintCdromNode(TextAccumulator *Accumulator, const EFI_DEVICE_PATH_PROTOCOL *Node, BOOLEAN DisplayOnly,
                    BOOLEAN) {
  const auto *Cdrom = NodeAs<CDROM_DEVICE_PATH>(Node);
  if (DisplayOnly) {
    AppendFormatted(Accumulator, u"CDROM(0x%x)", Cdrom->BootEntry);
    return;
  }
  AppendFormatted(Accumulator, u"CDROM(0x%x,0x%lx,0x%lx)", Cdrom->BootEntry, Cdrom->PartitionStart,
                  Cdrom->PartitionSize);
}

VOID PrintMediaProtocolNode(TextAccumulator *Accumulator, const EFI_DEVICE_PATH_PROTOCOL *Node, BOOLEAN,
                            BOOLEAN) {
  const EFI_GUID Protocol = NodeAs<MEDIA_PROTOCOL_DEVICE_PATH>(Node)->Protocol;
  AppendFormatted(Accumulator, u"Media(%g)", &Protocol);
}

// Code units of the path name before its terminator, counting no unit that
// does not lie wholly inside the node. Read byte by byte: the name may lie at
// any alignment.
static UINTN PathNameLength(const EFI_DEVICE_PATH_PROTOCOL *Node) {
  constexpr UINTN NameOffset = EFI_OFFSET_OF(FILEPATH_DEVICE_PATH, PathName);
  const UINT8 *Name = reinterpret_cast<const UINT8 *>(Node) + NameOffset;
  UINTN Units = NodeLength(Node) > NameOffset ? (NodeLength(Node) - NameOffset) / sizeof(CHAR16) : 0;
  return NodeUnitTextLength(Name, Units);
}

// The name's exact length is the precision, so "%s" stops at the node's end
// even without a terminator and adds no padding before a shorter name.
VOID PrintFilePathNode(TextAccumulator *Accumulator, const EFI_DEVICE_PATH_PROTOCOL *Node, BOOLEAN, BOOLEAN) {
  const UINT8 *Name = reinterpret_cast<const UINT8 *>(Node) + EFI_OFFSET_OF(FILEPATH_DEVICE_PATH, PathName);
  AppendMeasured(Accumulator, u"%.*s", PathNameLength(Node), Name);
}

VOID PrintFvNode(TextAccumulator *Accumulator, const EFI_DEVICE_PATH_PROTOCOL *Node, BOOLEAN, BOOLEAN) {
  const EFI_GUID Name = NodeAs<MEDIA_FW_VOL_DEVICE_PATH>(Node)->FvName;
  AppendFormatted(Accumulator, u"Fv(%g)", &Name);
}

VOID PrintFvFileNode(TextAccumulator *Accumulator, const EFI_DEVICE_PATH_PROTOCOL *Node, BOOLEAN, BOOLEAN) {
  const EFI_GUID Name = NodeAs<MEDIA_FW_VOL_FILEPATH_DEVICE_PATH>(Node)->FvFileName;
  AppendFormatted(Accumulator, u"FvFile(%g)", &Name);
}

VOID PrintOffsetNode(TextAccumulator *Accumulator, const EFI_DEVICE_PATH_PROTOCOL *Node, BOOLEAN, BOOLEAN) {
  const auto *Offset = NodeAs<MEDIA_RELATIVE_OFFSET_RANGE_DEVICE_PATH>(Node);
  AppendFormatted(Accumulator, u"Offset(0x%lx,0x%lx)", Offset->StartingOffset, Offset->EndingOffset);
}

// Each format is an array whose length the compiler knows, so the engine
// does not measure it.
struct RamDiskShortcut {
  const EFI_GUID *Type;
  CHAR16 Format[sizeof("PersistentVirtualDisk(0x%lx,0x%lx,%d)")];
};

constexpr RamDiskShortcut RamDiskShortcuts[] = {
    {&EFI_VIRTUAL_DISK_GUID, u"VirtualDisk(0x%lx,0x%lx,%d)"},
    {&EFI_VIRTUAL_CD_GUID, u"VirtualCD(0x%lx,0x%lx,%d)"},
    {&EFI_PERSISTENT_VIRTUAL_DISK_GUID, u"PersistentVirtualDisk(0x%lx,0x%lx,%d)"},
    {&EFI_PERSISTENT_VIRTUAL_CD_GUID, u"PersistentVirtualCD(0x%lx,0x%lx,%d)"},
};

// The 16-bit instance widens without its sign, so "%d" never prints it
// negative.
VOID PrintRamDiskNode(TextAccumulator *Accumulator, const EFI_DEVICE_PATH_PROTOCOL *Node, BOOLEAN, BOOLEAN) {
  const auto *RamDisk = NodeAs<MEDIA_RAM_DISK_DEVICE_PATH>(Node);
  const EFI_GUID Type = RamDisk->TypeGuid;
  for (const RamDiskShortcut &Shortcut : RamDiskShortcuts) {
    if (GuidsEqual(Type, *Shortcut.Type)) {
      AppendFormatted(Accumulator, Shortcut.Format, RamDisk->StartingAddress, RamDisk->EndingAddress,
                      RamDisk->Instance);
      return;
    }
  }
  AppendFormatted(Accumulator, u"RamDisk(0x%lx,0x%lx,%d,%g)", RamDisk->StartingAddress,
                  RamDisk->EndingAddress, RamDisk->Instance, &Type);
}
