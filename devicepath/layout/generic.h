// The generic node forms that any node can take: a type, a sub-type and the
// node's data as hexadecimal digit pairs ("Path"), or a sub-type and data
// under a keyword that fixes the type ("HardwarePath" to "BbsPath").
#pragma once

#include "devicepath/node.h"

// Longest data parameter a node can hold: 65,531 data bytes after the header
// fill the 16-bit length field.
constexpr UINTN MaximumGenericDataText = 2 * (0xFFFF - MinimumNodeLength) + 1;

// Splits the sub-type and data parameters off the text and builds a node of
// the given type holding the data. Data that is not all hexadecimal digit
// pairs leaves the data bytes zero; an odd last digit is ignored. Null when the
// pool fails or the data parameter is longer than MaximumGenericDataText.
EFI_DEVICE_PATH_PROTOCOL *ParseGenericNode(UINT8 Type, CHAR16 *ParameterText);

EFI_DEVICE_PATH_PROTOCOL *ParsePathNode(CHAR16 *ParameterText);
EFI_DEVICE_PATH_PROTOCOL *ParseHardwarePathNode(CHAR16 *ParameterText);
EFI_DEVICE_PATH_PROTOCOL *ParseAcpiPathNode(CHAR16 *ParameterText);
EFI_DEVICE_PATH_PROTOCOL *ParseMsgNode(CHAR16 *ParameterText);
EFI_DEVICE_PATH_PROTOCOL *ParseMediaPathNode(CHAR16 *ParameterText);
EFI_DEVICE_PATH_PROTOCOL *ParseBbsPathNode(CHAR16 *ParameterText);

// The index of the data parameter in a generic keyword's parameter text: 2
// for "Path", which leads with the type, 1 for the keywords that fix the
// type; 0 for a parser that is no generic one.
UINTN GenericDataParameterIndex(EFI_DEVICE_PATH_PROTOCOL *(*Parser)(CHAR16 *ParameterText));
