// Keyword parsers of the hardware family, in keyword order. The shape every
// parser keeps: split all parameters first (so that a missing one reads as
// empty text), create the node from its record, and only then fill the fields.
// Every value is stored truncated to its field: only the low-order bits reach
// the node, with no range check.
#include "devicepath/layout/hardware.h"
#include "support/scan.h"

EFI_DEVICE_PATH_PROTOCOL *ParsePciNode(CHAR16 *ParameterText) {
  CHAR16 *DeviceText = NextParameter(&ParameterText);
  CHAR16 *FunctionText = NextParameter(&ParameterText);
  auto *Node = CreateNodeOf<PCI_DEVICE_PATH>(HARDWARE_DEVICE_PATH, HW_PCI_DP);
  if (Node == nullptr) {
    return nullptr;
  }
  Node->Function = static_cast<UINT8>(TextToUintn(FunctionText));
  Node->Device = static_cast<UINT8>(TextToUintn(DeviceText));
  return &Node->Header;
}

EFI_DEVICE_PATH_PROTOCOL *ParsePcCardNode(CHAR16 *ParameterText) {
  CHAR16 *FunctionText = NextParameter(&ParameterText);
  auto *Node = CreateNodeOf<PCCARD_DEVICE_PATH>(HARDWARE_DEVICE_PATH, HW_PCCARD_DP);
  if (Node == nullptr) {
    return nullptr;
  }
  Node->FunctionNumber = static_cast<UINT8>(TextToUintn(FunctionText));
  return &Node->Header;
}

EFI_DEVICE_PATH_PROTOCOL *ParseMemoryMappedNode(CHAR16 *ParameterText) {
  CHAR16 *MemoryTypeText = NextParameter(&ParameterText);
  CHAR16 *StartingAddressText = NextParameter(&ParameterText);
  CHAR16 *EndingAddressText = NextParameter(&ParameterText);
  auto *Node = CreateNodeOf<MEMMAP_DEVICE_PATH>(HARDWARE_DEVICE_PATH, HW_MEMMAP_DP);
  if (Node == nullptr) {
    return nullptr;
  }
  Node->MemoryType = static_cast<UINT32>(TextToUintn(MemoryTypeText));
  UINT64 Address = 0;
  TextToUint64(StartingAddressText, &Address);
  Node->StartingAddress = Address;
  TextToUint64(EndingAddressText, &Address);
  Node->EndingAddress = Address;
  return &Node->Header;
}

EFI_DEVICE_PATH_PROTOCOL *ParseControllerNode(CHAR16 *ParameterText) {
  CHAR16 *ControllerText = NextParameter(&ParameterText);
  auto *Node = CreateNodeOf<CONTROLLER_DEVICE_PATH>(HARDWARE_DEVICE_PATH, HW_CONTROLLER_DP);
  if (Node == nullptr) {
    return nullptr;
  }
  Node->ControllerNumber = static_cast<UINT32>(TextToUintn(ControllerText));
  return &Node->Header;
}

// The base address is always hexadecimal, with or without "0x": BMC(0x1,1000)
// and BMC(0x1,0x1000) give the same node.
EFI_DEVICE_PATH_PROTOCOL *ParseBmcNode(CHAR16 *ParameterText) {
  CHAR16 *InterfaceTypeText = NextParameter(&ParameterText);
  CHAR16 *BaseAddressText = NextParameter(&ParameterText);
  auto *Node = CreateNodeOf<BMC_DEVICE_PATH>(HARDWARE_DEVICE_PATH, HW_BMC_DP);
  if (Node == nullptr) {
    return nullptr;
  }
  Node->InterfaceType = static_cast<UINT8>(TextToUintn(InterfaceTypeText));
  Node->BaseAddress = HexTextToUint64(BaseAddressText);
  return &Node->Header;
}
