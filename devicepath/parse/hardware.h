// Keyword parsers of the hardware nodes: "Pci", "PcCard", "MemoryMapped",
// "Ctrl" and "BMC". Each splits its writable parameter text in place and
// returns a new node that the caller frees with FreePool, or null when the
// pool fails.
#pragma once

#include "devicepath/node.h"

EFI_DEVICE_PATH_PROTOCOL *ParsePciNode(CHAR16 *ParameterText);
EFI_DEVICE_PATH_PROTOCOL *ParsePcCardNode(CHAR16 *ParameterText);
EFI_DEVICE_PATH_PROTOCOL *ParseMemoryMappedNode(CHAR16 *ParameterText);
EFI_DEVICE_PATH_PROTOCOL *ParseControllerNode(CHAR16 *ParameterText);
EFI_DEVICE_PATH_PROTOCOL *ParseBmcNode(CHAR16 *ParameterText);
