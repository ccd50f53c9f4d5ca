// The storage and bus family of the messaging nodes (node type 3): ATAPI,
// SCSI, Fibre Channel and Fibre Channel Ex, 1394, I2O, InfiniBand, UART,
// device logical unit, SATA, NVM Express namespace, UFS, SD and eMMC. Every
// node of the family has a fixed length.
#pragma once

#include "devicepath/node.h"

struct TextAccumulator;

constexpr UINT8 MSG_ATAPI_DP = 0x01;
constexpr UINT8 MSG_SCSI_DP = 0x02;
constexpr UINT8 MSG_FIBRECHANNEL_DP = 0x03;
constexpr UINT8 MSG_1394_DP = 0x04;
constexpr UINT8 MSG_I2O_DP = 0x06;
constexpr UINT8 MSG_INFINIBAND_DP = 0x09;
constexpr UINT8 MSG_UART_DP = 0x0E;
constexpr UINT8 MSG_DEVICE_LOGICAL_UNIT_DP = 0x11;
constexpr UINT8 MSG_SATA_DP = 0x12;
constexpr UINT8 MSG_FIBRECHANNELEX_DP = 0x15;
constexpr UINT8 MSG_NVME_NAMESPACE_DP = 0x17;
constexpr UINT8 MSG_UFS_DP = 0x19;
constexpr UINT8 MSG_SD_DP = 0x1A;
constexpr UINT8 MSG_EMMC_DP = 0x1D;

// Baud rate and data bits that "DEFAULT" stands for in the UART text.
constexpr UINT64 UartDefaultBaudRate = 115200;
constexpr UINT8 UartDefaultDataBits = 8;

// The UART parity letters, the value of each its index: "D" default, "N"
// none, "E" even, "O" odd, "M" mark, "S" space.
inline constexpr CHAR16 UartParityLetters[] = u"DNEOMS";

// Port multiplier port number of a SATA device attached directly.
constexpr UINT16 SataNoPortMultiplier = 0xFFFF;

#pragma pack(push, 1)

struct ATAPI_DEVICE_PATH {
  EFI_DEVICE_PATH_PROTOCOL Header;
  UINT8 PrimarySecondary;  // 0 primary channel, 1 secondary
  UINT8 SlaveMaster;       // 0 master, 1 slave
  UINT16 Lun;
};
static_assert(sizeof(ATAPI_DEVICE_PATH) == 8, "ATAPI node size");
static_assert(EFI_OFFSET_OF(ATAPI_DEVICE_PATH, PrimarySecondary) == 4, "ATAPI node layout");
static_assert(EFI_OFFSET_OF(ATAPI_DEVICE_PATH, SlaveMaster) == 5, "ATAPI node layout");
static_assert(EFI_OFFSET_OF(ATAPI_DEVICE_PATH, Lun) == 6, "ATAPI node layout");

struct SCSI_DEVICE_PATH {
  EFI_DEVICE_PATH_PROTOCOL Header;
  UINT16 Pun;  // target id
  UINT16 Lun;
};
static_assert(sizeof(SCSI_DEVICE_PATH) == 8, "SCSI node size");
static_assert(EFI_OFFSET_OF(SCSI_DEVICE_PATH, Pun) == 4, "SCSI node layout");
static_assert(EFI_OFFSET_OF(SCSI_DEVICE_PATH, Lun) == 6, "SCSI node layout");

struct FIBRECHANNEL_DEVICE_PATH {
  EFI_DEVICE_PATH_PROTOCOL Header;
  UINT32 Reserved;
  UINT64 Wwn;
  UINT64 Lun;
};
static_assert(sizeof(FIBRECHANNEL_DEVICE_PATH) == 24, "Fibre Channel node size");
static_assert(EFI_OFFSET_OF(FIBRECHANNEL_DEVICE_PATH, Reserved) == 4, "Fibre Channel node layout");
static_assert(EFI_OFFSET_OF(FIBRECHANNEL_DEVICE_PATH, Wwn) == 8, "Fibre Channel node layout");
static_assert(EFI_OFFSET_OF(FIBRECHANNEL_DEVICE_PATH, Lun) == 16, "Fibre Channel node layout");

// Both values most significant byte first, unlike the Fibre Channel node.
struct FIBRECHANNELEX_DEVICE_PATH {
  EFI_DEVICE_PATH_PROTOCOL Header;
  UINT32 Reserved;
  UINT8 Wwn[8];
  UINT8 Lun[8];
};
static_assert(sizeof(FIBRECHANNELEX_DEVICE_PATH) == 24, "Fibre Channel Ex node size");
static_assert(EFI_OFFSET_OF(FIBRECHANNELEX_DEVICE_PATH, Reserved) == 4, "Fibre Channel Ex node layout");
static_assert(EFI_OFFSET_OF(FIBRECHANNELEX_DEVICE_PATH, Wwn) == 8, "Fibre Channel Ex node layout");
static_assert(EFI_OFFSET_OF(FIBRECHANNELEX_DEVICE_PATH, Lun) == 16, "Fibre Channel Ex node layout");

struct F1394_DEVICE_PATH {
  EFI_DEVICE_PATH_PROTOCOL Header;
  UINT32 Reserved;
  UINT64 Guid;
};
static_assert(sizeof(F1394_DEVICE_PATH) == 16, "1394 node size");
static_assert(EFI_OFFSET_OF(F1394_DEVICE_PATH, Reserved) == 4, "1394 node layout");
static_assert(EFI_OFFSET_OF(F1394_DEVICE_PATH, Guid) == 8, "1394 node layout");

struct I2O_DEVICE_PATH {
  EFI_DEVICE_PATH_PROTOCOL Header;
  UINT32 Tid;
};
static_assert(sizeof(I2O_DEVICE_PATH) == 8, "I2O node size");
static_assert(EFI_OFFSET_OF(I2O_DEVICE_PATH, Tid) == 4, "I2O node layout");

// The port GID is an EFI_GUID in its 16-byte layout, kept as bytes so that
// no misaligned EFI_GUID pointer into the node is ever formed.
struct INFINIBAND_DEVICE_PATH {
  EFI_DEVICE_PATH_PROTOCOL Header;
  UINT32 ResourceFlags;
  UINT8 PortGid[16];
  UINT64 ServiceId;
  UINT64 TargetPortId;
  UINT64 DeviceId;
};
static_assert(sizeof(INFINIBAND_DEVICE_PATH) == 48, "InfiniBand node size");
static_assert(EFI_OFFSET_OF(INFINIBAND_DEVICE_PATH, ResourceFlags) == 4, "InfiniBand node layout");
static_assert(EFI_OFFSET_OF(INFINIBAND_DEVICE_PATH, PortGid) == 8, "InfiniBand node layout");
static_assert(EFI_OFFSET_OF(INFINIBAND_DEVICE_PATH, ServiceId) == 24, "InfiniBand node layout");
static_assert(EFI_OFFSET_OF(INFINIBAND_DEVICE_PATH, TargetPortId) == 32, "InfiniBand node layout");
static_assert(EFI_OFFSET_OF(INFINIBAND_DEVICE_PATH, DeviceId) == 40, "InfiniBand node layout");

// 19 bytes: no trailing byte is added. Zero in any field means the device's
// default.
struct UART_DEVICE_PATH {
  EFI_DEVICE_PATH_PROTOCOL Header;
  UINT32 Reserved;
  UINT64 BaudRate;
  UINT8 DataBits;
  UINT8 Parity;    // 1 none, 2 even, 3 odd, 4 mark, 5 space
  UINT8 StopBits;  // 1 one, 2 one and a half, 3 two
};
static_assert(sizeof(UART_DEVICE_PATH) == 19, "UART node size");
static_assert(EFI_OFFSET_OF(UART_DEVICE_PATH, Reserved) == 4, "UART node layout");
static_assert(EFI_OFFSET_OF(UART_DEVICE_PATH, BaudRate) == 8, "UART node layout");
static_assert(EFI_OFFSET_OF(UART_DEVICE_PATH, DataBits) == 16, "UART node layout");
static_assert(EFI_OFFSET_OF(UART_DEVICE_PATH, Parity) == 17, "UART node layout");
static_assert(EFI_OFFSET_OF(UART_DEVICE_PATH, StopBits) == 18, "UART node layout");

struct DEVICE_LOGICAL_UNIT_DEVICE_PATH {
  EFI_DEVICE_PATH_PROTOCOL Header;
  UINT8 Lun;
};
static_assert(sizeof(DEVICE_LOGICAL_UNIT_DEVICE_PATH) == 5, "device logical unit node size");
static_assert(EFI_OFFSET_OF(DEVICE_LOGICAL_UNIT_DEVICE_PATH, Lun) == 4, "device logical unit node layout");

struct SATA_DEVICE_PATH {
  EFI_DEVICE_PATH_PROTOCOL Header;
  UINT16 HbaPortNumber;
  UINT16 PortMultiplierPortNumber;  // SataNoPortMultiplier when attached directly
  UINT16 Lun;
};
static_assert(sizeof(SATA_DEVICE_PATH) == 10, "SATA node size");
static_assert(EFI_OFFSET_OF(SATA_DEVICE_PATH, HbaPortNumber) == 4, "SATA node layout");
static_assert(EFI_OFFSET_OF(SATA_DEVICE_PATH, PortMultiplierPortNumber) == 6, "SATA node layout");
static_assert(EFI_OFFSET_OF(SATA_DEVICE_PATH, Lun) == 8, "SATA node layout");

// The EUI-64 is stored last byte of its text first: the text's first group
// is Eui64[7] (offset 15), its last Eui64[0] (offset 8).
struct NVME_NAMESPACE_DEVICE_PATH {
  EFI_DEVICE_PATH_PROTOCOL Header;
  UINT32 NamespaceId;
  UINT8 Eui64[8];
};
static_assert(sizeof(NVME_NAMESPACE_DEVICE_PATH) == 16, "NVMe namespace node size");
static_assert(EFI_OFFSET_OF(NVME_NAMESPACE_DEVICE_PATH, NamespaceId) == 4, "NVMe namespace node layout");
static_assert(EFI_OFFSET_OF(NVME_NAMESPACE_DEVICE_PATH, Eui64) == 8, "NVMe namespace node layout");

struct UFS_DEVICE_PATH {
  EFI_DEVICE_PATH_PROTOCOL Header;
  UINT8 Pun;  // target id
  UINT8 Lun;
};
static_assert(sizeof(UFS_DEVICE_PATH) == 6, "UFS node size");
static_assert(EFI_OFFSET_OF(UFS_DEVICE_PATH, Pun) == 4, "UFS node layout");
static_assert(EFI_OFFSET_OF(UFS_DEVICE_PATH, Lun) == 5, "UFS node layout");

// The SD and eMMC nodes share this layout.
struct SD_DEVICE_PATH {
  EFI_DEVICE_PATH_PROTOCOL Header;
  UINT8 SlotNumber;
};
static_assert(sizeof(SD_DEVICE_PATH) == 5, "SD node size");
static_assert(EFI_OFFSET_OF(SD_DEVICE_PATH, SlotNumber) == 4, "SD node layout");

using EMMC_DEVICE_PATH = SD_DEVICE_PATH;

#pragma pack(pop)

// Parsers of "Ata", "Scsi", "Fibre", "FibreEx", "I1394", "I2O",
// "Infiniband", "NVMe", "UFS", "SD", "eMMC", "Uart", "Unit" and "Sata", in
// keyword order. Each splits its writable parameter text in place and
// returns a new node that the caller frees with FreePool, or null when the
// pool fails.
EFI_DEVICE_PATH_PROTOCOL *ParseAtaNode(CHAR16 *ParameterText);
EFI_DEVICE_PATH_PROTOCOL *ParseScsiNode(CHAR16 *ParameterText);
EFI_DEVICE_PATH_PROTOCOL *ParseFibreNode(CHAR16 *ParameterText);
EFI_DEVICE_PATH_PROTOCOL *ParseFibreExNode(CHAR16 *ParameterText);
EFI_DEVICE_PATH_PROTOCOL *ParseI1394Node(CHAR16 *ParameterText);
EFI_DEVICE_PATH_PROTOCOL *ParseI2oNode(CHAR16 *ParameterText);
EFI_DEVICE_PATH_PROTOCOL *ParseInfinibandNode(CHAR16 *ParameterText);
EFI_DEVICE_PATH_PROTOCOL *ParseNvmeNode(CHAR16 *ParameterText);
EFI_DEVICE_PATH_PROTOCOL *ParseUfsNode(CHAR16 *ParameterText);
EFI_DEVICE_PATH_PROTOCOL *ParseSdNode(CHAR16 *ParameterText);
EFI_DEVICE_PATH_PROTOCOL *ParseEmmcNode(CHAR16 *ParameterText);
EFI_DEVICE_PATH_PROTOCOL *ParseUartNode(CHAR16 *ParameterText);
EFI_DEVICE_PATH_PROTOCOL *ParseUnitNode(CHAR16 *ParameterText);
EFI_DEVICE_PATH_PROTOCOL *ParseSataNode(CHAR16 *ParameterText);

// Printers of the rows (3,0x01), (3,0x02), (3,0x03), (3,0x15), (3,0x17),
// (3,0x19), (3,0x1A), (3,0x1D), (3,0x04), (3,0x11), (3,0x12), (3,0x06),
// (3,0x09) and (3,0x0E), in row order. Only the ATAPI printer reads
// DisplayOnly; none reads AllowShortcuts.
VOID PrintAtaNode(TextAccumulator *Accumulator, const EFI_DEVICE_PATH_PROTOCOL *Node, BOOLEAN DisplayOnly,
                  BOOLEAN AllowShortcuts);
VOID PrintScsiNode(TextAccumulator *Accumulator, const EFI_DEVICE_PATH_PROTOCOL *Node, BOOLEAN DisplayOnly,
                   BOOLEAN AllowShortcuts);
VOID PrintFibreNode(TextAccumulator *Accumulator, const EFI_DEVICE_PATH_PROTOCOL *Node, BOOLEAN DisplayOnly,
                    BOOLEAN AllowShortcuts);
VOID PrintFibreExNode(TextAccumulator *Accumulator, const EFI_DEVICE_PATH_PROTOCOL *Node, BOOLEAN DisplayOnly,
                      BOOLEAN AllowShortcuts);
VOID PrintNvmeNode(TextAccumulator *Accumulator, const EFI_DEVICE_PATH_PROTOCOL *Node, BOOLEAN DisplayOnly,
                   BOOLEAN AllowShortcuts);
VOID PrintUfsNode(TextAccumulator *Accumulator, const EFI_DEVICE_PATH_PROTOCOL *Node, BOOLEAN DisplayOnly,
                  BOOLEAN AllowShortcuts);
VOID PrintSdNode(TextAccumulator *Accumulator, const EFI_DEVICE_PATH_PROTOCOL *Node, BOOLEAN DisplayOnly,
                 BOOLEAN AllowShortcuts);
VOID PrintEmmcNode(TextAccumulator *Accumulator, const EFI_DEVICE_PATH_PROTOCOL *Node, BOOLEAN DisplayOnly,
                   BOOLEAN AllowShortcuts);
VOID PrintI1394Node(TextAccumulator *Accumulator, const EFI_DEVICE_PATH_PROTOCOL *Node, BOOLEAN DisplayOnly,
                    BOOLEAN AllowShortcuts);
VOID PrintUnitNode(TextAccumulator *Accumulator, const EFI_DEVICE_PATH_PROTOCOL *Node, BOOLEAN DisplayOnly,
                   BOOLEAN AllowShortcuts);
VOID PrintSataNode(TextAccumulator *Accumulator, const EFI_DEVICE_PATH_PROTOCOL *Node, BOOLEAN DisplayOnly,
                   BOOLEAN AllowShortcuts);
VOID PrintI2oNode(TextAccumulator *Accumulator, const EFI_DEVICE_PATH_PROTOCOL *Node, BOOLEAN DisplayOnly,
                  BOOLEAN AllowShortcuts);
VOID PrintInfinibandNode(TextAccumulator *Accumulator, const EFI_DEVICE_PATH_PROTOCOL *Node,
                         BOOLEAN DisplayOnly, BOOLEAN AllowShortcuts);
VOID PrintUartNode(TextAccumulator *Accumulator, const EFI_DEVICE_PATH_PROTOCOL *Node, BOOLEAN DisplayOnly,
                   BOOLEAN AllowShortcuts);
