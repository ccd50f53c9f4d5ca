// The media family (node type 4): hard-drive partitions, CD-ROM boot entries,
// file paths, media protocols, firmware files and volumes, relative offset
// ranges and RAM disks. The vendor-defined media node belongs to the vendor
// family.
#pragma once

#include "devicepath/node.h"

struct TextAccumulator;

constexpr UINT8 MEDIA_HARDDRIVE_DP = 0x01;
constexpr UINT8 MEDIA_CDROM_DP = 0x02;
constexpr UINT8 MEDIA_FILEPATH_DP = 0x04;
constexpr UINT8 MEDIA_PROTOCOL_DP = 0x05;
constexpr UINT8 MEDIA_PIWG_FW_FILE_DP = 0x06;
constexpr UINT8 MEDIA_PIWG_FW_VOL_DP = 0x07;
constexpr UINT8 MEDIA_RELATIVE_OFFSET_RANGE_DP = 0x08;
constexpr UINT8 MEDIA_RAM_DISK_DP = 0x09;

// Partition formats and signature types of the hard-drive node.
constexpr UINT8 MBR_TYPE_PCAT = 0x01;
constexpr UINT8 MBR_TYPE_EFI_PARTITION_TABLE_HEADER = 0x02;
constexpr UINT8 SIGNATURE_TYPE_MBR = 0x01;
constexpr UINT8 SIGNATURE_TYPE_GUID = 0x02;

// The RAM disk types that print under keywords of their own, in the order the
// printer tries them.
constexpr EFI_GUID EFI_VIRTUAL_DISK_GUID = {
    0x77AB535A, 0x45FC, 0x624B, {0x55, 0x60, 0xF7, 0xB2, 0x81, 0xD1, 0xF9, 0x6E}};
constexpr EFI_GUID EFI_VIRTUAL_CD_GUID = {
    0x3D5ABD30, 0x4175, 0x87CE, {0x6D, 0x64, 0xD2, 0xAD, 0xE5, 0x23, 0xC4, 0xBB}};
constexpr EFI_GUID EFI_PERSISTENT_VIRTUAL_DISK_GUID = {
    0x5CEA02C9, 0x4D07, 0x69D3, {0x26, 0x9F, 0x44, 0x96, 0xFB, 0xE0, 0x96, 0xF9}};
constexpr EFI_GUID EFI_PERSISTENT_VIRTUAL_CD_GUID = {
    0x08018188, 0x42CD, 0xBB48, {0x10, 0x0F, 0x53, 0x87, 0xD5, 0x3D, 0xED, 0x3D}};

#pragma pack(push, 1)

struct HARDDRIVE_DEVICE_PATH {
  EFI_DEVICE_PATH_PROTOCOL Header;
  UINT32 PartitionNumber;
  UINT64 PartitionStart;  // in logical blocks
  UINT64 PartitionSize;
  // A 32-bit MBR signature in the first four bytes, or a GUID, or all zero.
  UINT8 Signature[16];
  UINT8 MBRType;  // the partition format
  UINT8 SignatureType;
};
static_assert(sizeof(HARDDRIVE_DEVICE_PATH) == 42, "hard-drive node size");
static_assert(EFI_OFFSET_OF(HARDDRIVE_DEVICE_PATH, PartitionNumber) == 4, "hard-drive node layout");
static_assert(EFI_OFFSET_OF(HARDDRIVE_DEVICE_PATH, PartitionStart) == 8, "hard-drive node layout");
static_assert(EFI_OFFSET_OF(HARDDRIVE_DEVICE_PATH, PartitionSize) == 16, "hard-drive node layout");
static_assert(EFI_OFFSET_OF(HARDDRIVE_DEVICE_PATH, Signature) == 24, "hard-drive node layout");
static_assert(EFI_OFFSET_OF(HARDDRIVE_DEVICE_PATH, MBRType) == 40, "hard-drive node layout");
static_assert(EFI_OFFSET_OF(HARDDRIVE_DEVICE_PATH, SignatureType) == 41, "hard-drive node layout");

struct CDROM_DEVICE_PATH {
  EFI_DEVICE_PATH_PROTOCOL Header;
  UINT32 BootEntry;
  UINT64 PartitionStart;  // in logical blocks
  UINT64 PartitionSize;
};
static_assert(sizeof(CDROM_DEVICE_PATH) == 24, "CD-ROM node size");
static_assert(EFI_OFFSET_OF(CDROM_DEVICE_PATH, BootEntry) == 4, "CD-ROM node layout");
static_assert(EFI_OFFSET_OF(CDROM_DEVICE_PATH, PartitionStart) == 8, "CD-ROM node layout");
static_assert(EFI_OFFSET_OF(CDROM_DEVICE_PATH, PartitionSize) == 16, "CD-ROM node layout");

// The path name fills the rest of the node: UTF-16 text and its terminator.
// The record holds the shortest name, the terminator alone.
struct FILEPATH_DEVICE_PATH {
  EFI_DEVICE_PATH_PROTOCOL Header;
  CHAR16 PathName[1];
};
static_assert(sizeof(FILEPATH_DEVICE_PATH) == 6, "file-path node size");
static_assert(EFI_OFFSET_OF(FILEPATH_DEVICE_PATH, PathName) == 4, "file-path node layout");

// The media protocol, firmware-file and firmware-volume nodes: one GUID each.
struct MEDIA_PROTOCOL_DEVICE_PATH {
  EFI_DEVICE_PATH_PROTOCOL Header;
  EFI_GUID Protocol;
};
static_assert(sizeof(MEDIA_PROTOCOL_DEVICE_PATH) == 20, "media protocol node size");
static_assert(EFI_OFFSET_OF(MEDIA_PROTOCOL_DEVICE_PATH, Protocol) == 4, "media protocol node layout");

struct MEDIA_FW_VOL_FILEPATH_DEVICE_PATH {
  EFI_DEVICE_PATH_PROTOCOL Header;
  EFI_GUID FvFileName;
};
static_assert(sizeof(MEDIA_FW_VOL_FILEPATH_DEVICE_PATH) == 20, "firmware-file node size");
static_assert(EFI_OFFSET_OF(MEDIA_FW_VOL_FILEPATH_DEVICE_PATH, FvFileName) == 4, "firmware-file node layout");

struct MEDIA_FW_VOL_DEVICE_PATH {
  EFI_DEVICE_PATH_PROTOCOL Header;
  EFI_GUID FvName;
};
static_assert(sizeof(MEDIA_FW_VOL_DEVICE_PATH) == 20, "firmware-volume node size");
static_assert(EFI_OFFSET_OF(MEDIA_FW_VOL_DEVICE_PATH, FvName) == 4, "firmware-volume node layout");

struct MEDIA_RELATIVE_OFFSET_RANGE_DEVICE_PATH {
  EFI_DEVICE_PATH_PROTOCOL Header;
  UINT32 Reserved;
  UINT64 StartingOffset;
  UINT64 EndingOffset;
};
static_assert(sizeof(MEDIA_RELATIVE_OFFSET_RANGE_DEVICE_PATH) == 24, "offset range node size");
static_assert(EFI_OFFSET_OF(MEDIA_RELATIVE_OFFSET_RANGE_DEVICE_PATH, Reserved) == 4,
              "offset range node layout");
static_assert(EFI_OFFSET_OF(MEDIA_RELATIVE_OFFSET_RANGE_DEVICE_PATH, StartingOffset) == 8,
              "offset range node layout");
static_assert(EFI_OFFSET_OF(MEDIA_RELATIVE_OFFSET_RANGE_DEVICE_PATH, EndingOffset) == 16,
              "offset range node layout");

// 38 bytes: both addresses lie off their 8-byte boundaries.
struct MEDIA_RAM_DISK_DEVICE_PATH {
  EFI_DEVICE_PATH_PROTOCOL Header;
  UINT64 StartingAddress;
  UINT64 EndingAddress;
  EFI_GUID TypeGuid;
  UINT16 Instance;
};
static_assert(sizeof(MEDIA_RAM_DISK_DEVICE_PATH) == 38, "RAM disk node size");
static_assert(EFI_OFFSET_OF(MEDIA_RAM_DISK_DEVICE_PATH, StartingAddress) == 4, "RAM disk node layout");
static_assert(EFI_OFFSET_OF(MEDIA_RAM_DISK_DEVICE_PATH, EndingAddress) == 12, "RAM disk node layout");
static_assert(EFI_OFFSET_OF(MEDIA_RAM_DISK_DEVICE_PATH, TypeGuid) == 20, "RAM disk node layout");
static_assert(EFI_OFFSET_OF(MEDIA_RAM_DISK_DEVICE_PATH, Instance) == 36, "RAM disk node layout");

#pragma pack(pop)

// Parsers of "HD", "CDROM", "Media", "Fv", "FvFile", "Offset", "RamDisk",
// "VirtualDisk", "VirtualCD", "PersistentVirtualDisk" and
// "PersistentVirtualCD". Each splits its writable parameter text in place and
// returns a new node that the caller frees with FreePool, or null when the
// pool fails.
EFI_DEVICE_PATH_PROTOCOL *ParseHardDriveNode(CHAR16 *ParameterText);
EFI_DEVICE_PATH_PROTOCOL *ParseCdromNode(CHAR16 *ParameterText);
EFI_DEVICE_PATH_PROTOCOL *ParseMediaNode(CHAR16 *ParameterText);
EFI_DEVICE_PATH_PROTOCOL *ParseFvNode(CHAR16 *ParameterText);
EFI_DEVICE_PATH_PROTOCOL *ParseFvFileNode(CHAR16 *ParameterText);
EFI_DEVICE_PATH_PROTOCOL *ParseOffsetNode(CHAR16 *ParameterText);
EFI_DEVICE_PATH_PROTOCOL *ParseRamDiskNode(CHAR16 *ParameterText);
EFI_DEVICE_PATH_PROTOCOL *ParseVirtualDiskNode(CHAR16 *ParameterText);
EFI_DEVICE_PATH_PROTOCOL *ParseVirtualCdNode(CHAR16 *ParameterText);
EFI_DEVICE_PATH_PROTOCOL *ParsePersistentVirtualDiskNode(CHAR16 *ParameterText);
EFI_DEVICE_PATH_PROTOCOL *ParsePersistentVirtualCdNode(CHAR16 *ParameterText);

// Printers of the rows (4,1), (4,2), (4,5), (4,4), (4,7), (4,6), (4,8) and
// (4,9). Only the CD-ROM printer reads DisplayOnly; none reads AllowShortcuts,
// so the RAM disk printer writes its shortcut forms in every mode.
VOID PrintHardDriveNode(TextAccumulator *Accumulator, const EFI_DEVICE_PATH_PROTOCOL *Node,
                        BOOLEAN DisplayOnly, BOOLEAN AllowShortcuts);
VOID PrintCdromNode(TextAccumulator *Accumulator, const EFI_DEVICE_PATH_PROTOCOL *Node, BOOLEAN DisplayOnly,
                    BOOLEAN AllowShortcuts);
VOID PrintMediaProtocolNode(TextAccumulator *Accumulator, const EFI_DEVICE_PATH_PROTOCOL *Node,
                            BOOLEAN DisplayOnly, BOOLEAN AllowShortcuts);
// The path name itself, no keyword: read up to its terminator, and never past
// the node's length when the node holds no terminator.
VOID PrintFilePathNode(TextAccumulator *Accumulator, const EFI_DEVICE_PATH_PROTOCOL *Node,
                       BOOLEAN DisplayOnly, BOOLEAN AllowShortcuts);
VOID PrintFvNode(TextAccumulator *Accumulator, const EFI_DEVICE_PATH_PROTOCOL *Node, BOOLEAN DisplayOnly,
                 BOOLEAN AllowShortcuts);
VOID PrintFvFileNode(TextAccumulator *Accumulator, const EFI_DEVICE_PATH_PROTOCOL *Node, BOOLEAN DisplayOnly,
                     BOOLEAN AllowShortcuts);
VOID PrintOffsetNode(TextAccumulator *Accumulator, const EFI_DEVICE_PATH_PROTOCOL *Node, BOOLEAN DisplayOnly,
                     BOOLEAN AllowShortcuts);
VOID PrintRamDiskNode(TextAccumulator *Accumulator, const EFI_DEVICE_PATH_PROTOCOL *Node, BOOLEAN DisplayOnly,
                      BOOLEAN AllowShortcuts);
