// The hardware family (node type 1): PCI, PC Card, memory-mapped, controller
// and BMC nodes. The vendor-defined hardware node belongs to the vendor family.
//
// This is the example every family copies. A family header holds, in order:
// the family's sub-type constants; each packed record with its size and offset
// static_asserts directly below it; the declarations of the family's parsers
// (parse/<family>.cpp, in keyword order) and printers (print/<family>.cpp, in
// table-row order). Both source files include this header and nothing else of
// the family; tables.cpp includes it to bind the keywords and rows.
#pragma once

#include "devicepath/node.h"

struct TextAccumulator;

constexpr UINT8 HW_PCI_DP = 0x01;
constexpr UINT8 HW_PCCARD_DP = 0x02;
constexpr UINT8 HW_MEMMAP_DP = 0x03;
constexpr UINT8 HW_VENDOR_DP = 0x04;
constexpr UINT8 HW_CONTROLLER_DP = 0x05;
constexpr UINT8 HW_BMC_DP = 0x06;

#pragma pack(push, 1)

struct PCI_DEVICE_PATH {
  EFI_DEVICE_PATH_PROTOCOL Header;
  UINT8 Function;  // stored before the device, which the text names first
  UINT8 Device;
};
static_assert(sizeof(PCI_DEVICE_PATH) == 6, "PCI node size");
static_assert(EFI_OFFSET_OF(PCI_DEVICE_PATH, Function) == 4, "PCI node layout");
static_assert(EFI_OFFSET_OF(PCI_DEVICE_PATH, Device) == 5, "PCI node layout");

struct PCCARD_DEVICE_PATH {
  EFI_DEVICE_PATH_PROTOCOL Header;
  UINT8 FunctionNumber;
};
static_assert(sizeof(PCCARD_DEVICE_PATH) == 5, "PC Card node size");
static_assert(EFI_OFFSET_OF(PCCARD_DEVICE_PATH, FunctionNumber) == 4, "PC Card node layout");

struct MEMMAP_DEVICE_PATH {
  EFI_DEVICE_PATH_PROTOCOL Header;
  UINT32 MemoryType;
  UINT64 StartingAddress;
  UINT64 EndingAddress;
};
static_assert(sizeof(MEMMAP_DEVICE_PATH) == 24, "memory-mapped node size");
static_assert(EFI_OFFSET_OF(MEMMAP_DEVICE_PATH, MemoryType) == 4, "memory-mapped node layout");
static_assert(EFI_OFFSET_OF(MEMMAP_DEVICE_PATH, StartingAddress) == 8, "memory-mapped node layout");
static_assert(EFI_OFFSET_OF(MEMMAP_DEVICE_PATH, EndingAddress) == 16, "memory-mapped node layout");

struct CONTROLLER_DEVICE_PATH {
  EFI_DEVICE_PATH_PROTOCOL Header;
  UINT32 ControllerNumber;
};
static_assert(sizeof(CONTROLLER_DEVICE_PATH) == 8, "controller node size");
static_assert(EFI_OFFSET_OF(CONTROLLER_DEVICE_PATH, ControllerNumber) == 4, "controller node layout");

// 13 bytes: the base address is unaligned and no trailing byte is added.
struct BMC_DEVICE_PATH {
  EFI_DEVICE_PATH_PROTOCOL Header;
  UINT8 InterfaceType;
  UINT64 BaseAddress;
};
static_assert(sizeof(BMC_DEVICE_PATH) == 13, "BMC node size");
static_assert(EFI_OFFSET_OF(BMC_DEVICE_PATH, InterfaceType) == 4, "BMC node layout");
static_assert(EFI_OFFSET_OF(BMC_DEVICE_PATH, BaseAddress) == 5, "BMC node layout");

#pragma pack(pop)

// Parsers of "Pci", "PcCard", "MemoryMapped", "Ctrl" and "BMC". Each splits its
// writable parameter text in place and returns a new node that the caller
// frees with FreePool, or null when the pool fails.
EFI_DEVICE_PATH_PROTOCOL *ParsePciNode(CHAR16 *ParameterText);
EFI_DEVICE_PATH_PROTOCOL *ParsePcCardNode(CHAR16 *ParameterText);
EFI_DEVICE_PATH_PROTOCOL *ParseMemoryMappedNode(CHAR16 *ParameterText);
EFI_DEVICE_PATH_PROTOCOL *ParseControllerNode(CHAR16 *ParameterText);
EFI_DEVICE_PATH_PROTOCOL *ParseBmcNode(CHAR16 *ParameterText);

// Printers of the rows (1,1), (1,2), (1,3), (1,5) and (1,6). Each appends one
// text and prints the same whatever DisplayOnly and AllowShortcuts say.
VOID PrintPciNode(TextAccumulator *Accumulator, const EFI_DEVICE_PATH_PROTOCOL *Node, BOOLEAN DisplayOnly,
                  BOOLEAN AllowShortcuts);
VOID PrintPcCardNode(TextAccumulator *Accumulator, const EFI_DEVICE_PATH_PROTOCOL *Node, BOOLEAN DisplayOnly,
                     BOOLEAN AllowShortcuts);
VOID PrintMemoryMappedNode(TextAccumulator *Accumulator, const EFI_DEVICE_PATH_PROTOCOL *Node,
                           BOOLEAN DisplayOnly, BOOLEAN AllowShortcuts);
VOID PrintControllerNode(TextAccumulator *Accumulator, const EFI_DEVICE_PATH_PROTOCOL *Node,
                         BOOLEAN DisplayOnly, BOOLEAN AllowShortcuts);
VOID PrintBmcNode(TextAccumulator *Accumulator, const EFI_DEVICE_PATH_PROTOCOL *Node, BOOLEAN DisplayOnly,
                  BOOLEAN AllowShortcuts);
