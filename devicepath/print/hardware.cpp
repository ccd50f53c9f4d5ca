// Printers of the hardware family, in table-row order. A printer sees the node
// through its record with NodeAs (the caller has checked the length against
// the row's MinimumLength) and appends through AppendFormatted only.
#include "devicepath/layout/hardware.h"
#include "devicepath/print/accumulator.h"

VOID PrintPciNode(TextAccumulator *Accumulator, const EFI_DEVICE_PATH_PROTOCOL *Node, BOOLEAN, BOOLEAN) {
  const auto *Pci = NodeAs<PCI_DEVICE_PATH>(Node);
  AppendFormatted(Accumulator, u"Pci(0x%x,0x%x)", Pci->Device, Pci->Function);
}

VOID PrintPcCardNode(TextAccumulator *Accumulator, const EFI_DEVICE_PATH_PROTOCOL *Node, BOOLEAN, BOOLEAN) {
  const auto *PcCard = NodeAs<PCCARD_DEVICE_PATH>(Node);
  AppendFormatted(Accumulator, u"PcCard(0x%x)", PcCard->FunctionNumber);
}

VOID PrintMemoryMappedNode(TextAccumulator *Accumulator, const EFI_DEVICE_PATH_PROTOCOL *Node, BOOLEAN,
                           BOOLEAN) {
  const auto *MemoryMapped = NodeAs<MEMMAP_DEVICE_PATH>(Node);
  AppendFormatted(Accumulator, u"MemoryMapped(0x%x,0x%lx,0x%lx)", MemoryMapped->MemoryType,
                  MemoryMapped->StartingAddress, MemoryMapped->EndingAddress);
}

VOID PrintControllerNode(TextAccumulator *Accumulator, const EFI_DEVICE_PATH_PROTOCOL *Node, BOOLEAN,
                         BOOLEAN) {
  const auto *Controller = NodeAs<CONTROLLER_DEVICE_PATH>(Node);
  AppendFormatted(Accumulator, u"Ctrl(0x%x)", Controller->ControllerNumber);
}

VOID PrintBmcNode(TextAccumulator *Accumulator, const EFI_DEVICE_PATH_PROTOCOL *Node, BOOLEAN, BOOLEAN) {
  const auto *Bmc = NodeAs<BMC_DEVICE_PATH>(Node);
  AppendFormatted(Accumulator, u"BMC(0x%x,0x%lx)", Bmc->InterfaceType, Bmc->BaseAddress);
}
