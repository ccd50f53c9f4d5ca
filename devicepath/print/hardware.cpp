#include "devicepath/print/hardware.h"

#include "devicepath/layout/hardware.h"

VOID PrintPciNode(TextAccumulator *Accumulator, const EFI_DEVICE_PATH_PROTOCOL *Node, BOOLEAN, BOOLEAN) {
  const auto *Pci = reinterpret_cast<const PCI_DEVICE_PATH *>(Node);
  AppendFormatted(Accumulator, u"Pci(0x%x,0x%x)", Pci->Device, Pci->Function);
}

VOID PrintPcCardNode(TextAccumulator *Accumulator, const EFI_DEVICE_PATH_PROTOCOL *Node, BOOLEAN, BOOLEAN) {
  const auto *PcCard = reinterpret_cast<const PCCARD_DEVICE_PATH *>(Node);
  AppendFormatted(Accumulator, u"PcCard(0x%x)", PcCard->FunctionNumber);
}

VOID PrintMemoryMappedNode(TextAccumulator *Accumulator, const EFI_DEVICE_PATH_PROTOCOL *Node, BOOLEAN,
                           BOOLEAN) {
  const auto *MemoryMapped = reinterpret_cast<const MEMMAP_DEVICE_PATH *>(Node);
  AppendFormatted(Accumulator, u"MemoryMapped(0x%x,0x%lx,0x%lx)", MemoryMapped->MemoryType,
                  MemoryMapped->StartingAddress, MemoryMapped->EndingAddress);
}

VOID PrintControllerNode(TextAccumulator *Accumulator, const EFI_DEVICE_PATH_PROTOCOL *Node, BOOLEAN,
                         BOOLEAN) {
  const auto *Controller = reinterpret_cast<const CONTROLLER_DEVICE_PATH *>(Node);
  AppendFormatted(Accumulator, u"Ctrl(0x%x)", Controller->ControllerNumber);
}

VOID PrintBmcNode(TextAccumulator *Accumulator, const EFI_DEVICE_PATH_PROTOCOL *Node, BOOLEAN, BOOLEAN) {
  const auto *Bmc = reinterpret_cast<const BMC_DEVICE_PATH *>(Node);
  AppendFormatted(Accumulator, u"BMC(0x%x,0x%lx)", Bmc->InterfaceType, Bmc->BaseAddress);
}
