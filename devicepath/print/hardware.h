// Printers of the hardware nodes (1,1) PCI, (1,2) PC Card, (1,3) memory-mapped,
// (1,5) controller and (1,6) BMC. Each appends one text and prints the same
// whatever DisplayOnly and AllowShortcuts say.
#pragma once

#include "devicepath/print/accumulator.h"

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
