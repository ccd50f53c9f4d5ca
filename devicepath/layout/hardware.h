// Layouts of the hardware nodes (node type 1) that the hardware family parses
// and prints. The vendor-defined hardware node belongs to the vendor family.
#pragma once

#include "devicepath/node.h"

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

struct PCCARD_DEVICE_PATH {
  EFI_DEVICE_PATH_PROTOCOL Header;
  UINT8 FunctionNumber;
};

struct MEMMAP_DEVICE_PATH {
  EFI_DEVICE_PATH_PROTOCOL Header;
  UINT32 MemoryType;
  UINT64 StartingAddress;
  UINT64 EndingAddress;
};

struct CONTROLLER_DEVICE_PATH {
  EFI_DEVICE_PATH_PROTOCOL Header;
  UINT32 ControllerNumber;
};

// 13 bytes: the base address is unaligned and no trailing byte is added.
struct BMC_DEVICE_PATH {
  EFI_DEVICE_PATH_PROTOCOL Header;
  UINT8 InterfaceType;
  UINT64 BaseAddress;
};
#pragma pack(pop)

static_assert(sizeof(PCI_DEVICE_PATH) == 6, "PCI node size");
static_assert(EFI_OFFSET_OF(PCI_DEVICE_PATH, Function) == 4, "PCI node layout");
static_assert(EFI_OFFSET_OF(PCI_DEVICE_PATH, Device) == 5, "PCI node layout");

static_assert(sizeof(PCCARD_DEVICE_PATH) == 5, "PC Card node size");
static_assert(EFI_OFFSET_OF(PCCARD_DEVICE_PATH, FunctionNumber) == 4, "PC Card node layout");

static_assert(sizeof(MEMMAP_DEVICE_PATH) == 24, "memory-mapped node size");
static_assert(EFI_OFFSET_OF(MEMMAP_DEVICE_PATH, MemoryType) == 4, "memory-mapped node layout");
static_assert(EFI_OFFSET_OF(MEMMAP_DEVICE_PATH, StartingAddress) == 8, "memory-mapped node layout");
static_assert(EFI_OFFSET_OF(MEMMAP_DEVICE_PATH, EndingAddress) == 16, "memory-mapped node layout");

static_assert(sizeof(CONTROLLER_DEVICE_PATH) == 8, "controller node size");
static_assert(EFI_OFFSET_OF(CONTROLLER_DEVICE_PATH, ControllerNumber) == 4, "controller node layout");

static_assert(sizeof(BMC_DEVICE_PATH) == 13, "BMC node size");
static_assert(EFI_OFFSET_OF(BMC_DEVICE_PATH, InterfaceType) == 4, "BMC node layout");
static_assert(EFI_OFFSET_OF(BMC_DEVICE_PATH, BaseAddress) == 5, "BMC node layout");
