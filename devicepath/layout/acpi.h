// The ACPI family (node type 2): the ACPI node with its PNP shortcuts, the
// expanded ACPI node with its three 8-bit strings, and the _ADR node with its
// list of 32-bit values.
#pragma once

#include "devicepath/node.h"

struct TextAccumulator;

constexpr UINT8 ACPI_DP = 0x01;
constexpr UINT8 ACPI_EXTENDED_DP = 0x02;
constexpr UINT8 ACPI_ADR_DP = 0x03;

// A compressed EISA id holds three 5-bit letter codes in bits 0-14 and the
// product number in bits 16-31; the letters "PNP" compress to 0x41D0.
constexpr UINT32 PnpEisaVendorId = 0x41D0;

constexpr UINT16 PnpPciRootProduct = 0x0A03;
constexpr UINT16 PnpPcieRootProduct = 0x0A08;
constexpr UINT16 PnpFloppyProduct = 0x0604;
constexpr UINT16 PnpKeyboardProduct = 0x0301;
constexpr UINT16 PnpSerialProduct = 0x0501;
constexpr UINT16 PnpParallelPortProduct = 0x0401;

#pragma pack(push, 1)

struct ACPI_HID_DEVICE_PATH {
  EFI_DEVICE_PATH_PROTOCOL Header;
  UINT32 HID;
  UINT32 UID;
};
static_assert(sizeof(ACPI_HID_DEVICE_PATH) == 12, "ACPI node size");
static_assert(EFI_OFFSET_OF(ACPI_HID_DEVICE_PATH, HID) == 4, "ACPI node layout");
static_assert(EFI_OFFSET_OF(ACPI_HID_DEVICE_PATH, UID) == 8, "ACPI node layout");

// The fixed part of the expanded node. From offset 16 follow three
// zero-terminated 8-bit strings in the order HIDSTR, UIDSTR, CIDSTR.
struct ACPI_EXTENDED_HID_DEVICE_PATH {
  EFI_DEVICE_PATH_PROTOCOL Header;
  UINT32 HID;
  UINT32 UID;
  UINT32 CID;
};
static_assert(sizeof(ACPI_EXTENDED_HID_DEVICE_PATH) == 16, "expanded ACPI node size");
static_assert(EFI_OFFSET_OF(ACPI_EXTENDED_HID_DEVICE_PATH, HID) == 4, "expanded ACPI node layout");
static_assert(EFI_OFFSET_OF(ACPI_EXTENDED_HID_DEVICE_PATH, UID) == 8, "expanded ACPI node layout");
static_assert(EFI_OFFSET_OF(ACPI_EXTENDED_HID_DEVICE_PATH, CID) == 12, "expanded ACPI node layout");

// The shortest expanded node: the fixed part and three empty strings.
constexpr UINT16 AcpiExtendedMinimumLength = sizeof(ACPI_EXTENDED_HID_DEVICE_PATH) + 3;

// Most string bytes an expanded node can hold, terminators not counted.
constexpr UINTN MaximumAcpiExtendedStringBytes = 0xFFFF - AcpiExtendedMinimumLength;

// The first of the node's ADR values; the others follow, four bytes each, up
// to the node's length.
struct ACPI_ADR_DEVICE_PATH {
  EFI_DEVICE_PATH_PROTOCOL Header;
  UINT32 ADR;
};
static_assert(sizeof(ACPI_ADR_DEVICE_PATH) == 8, "_ADR node size");
static_assert(EFI_OFFSET_OF(ACPI_ADR_DEVICE_PATH, ADR) == 4, "_ADR node layout");

// Most values an _ADR node's 16-bit length can cover.
constexpr UINTN MaximumAdrValues = (0xFFFF - MinimumNodeLength) / sizeof(UINT32);

#pragma pack(pop)

// The compressed EISA id of a text such as "PNP0A03": three letters, then a
// hexadecimal product number of which the low 16 bits are kept. A text of
// fewer than three characters gives 0, and nothing past its terminator is read.
UINT32 EisaIdFromText(const CHAR16 *Text);

// An ACPI node for the PNP product number given, its UID read from the first
// parameter; null when the pool fails.
EFI_DEVICE_PATH_PROTOCOL *ParseAcpiShortcut(CHAR16 *ParameterText, UINT16 ProductNumber);

// Parsers of "Acpi", "PciRoot", "PcieRoot", "Floppy", "Keyboard", "Serial",
// "ParallelPort", "AcpiEx", "AcpiExp" and "AcpiAdr". Each returns a new node
// that the caller frees with FreePool, or null when the pool fails. "AcpiEx"
// and "AcpiExp" also return null for strings, and "AcpiAdr" for a list of
// values, too long for the node's 16-bit length.
EFI_DEVICE_PATH_PROTOCOL *ParseAcpiNode(CHAR16 *ParameterText);
EFI_DEVICE_PATH_PROTOCOL *ParsePciRootNode(CHAR16 *ParameterText);
EFI_DEVICE_PATH_PROTOCOL *ParsePcieRootNode(CHAR16 *ParameterText);
EFI_DEVICE_PATH_PROTOCOL *ParseFloppyNode(CHAR16 *ParameterText);
EFI_DEVICE_PATH_PROTOCOL *ParseKeyboardNode(CHAR16 *ParameterText);
EFI_DEVICE_PATH_PROTOCOL *ParseSerialNode(CHAR16 *ParameterText);
EFI_DEVICE_PATH_PROTOCOL *ParseParallelPortNode(CHAR16 *ParameterText);
EFI_DEVICE_PATH_PROTOCOL *ParseAcpiExNode(CHAR16 *ParameterText);
EFI_DEVICE_PATH_PROTOCOL *ParseAcpiExpNode(CHAR16 *ParameterText);
EFI_DEVICE_PATH_PROTOCOL *ParseAcpiAdrNode(CHAR16 *ParameterText);

// Printers of the rows (2,1), (2,2) and (2,3). Only the expanded printer
// reads DisplayOnly; none reads AllowShortcuts. The expanded printer reads
// its strings no further than the node's length: a string the node does not
// terminate ends with the node, and a string that starts past it is empty.
// The _ADR printer prints as many values as the node's length covers.
VOID PrintAcpiNode(TextAccumulator *Accumulator, const EFI_DEVICE_PATH_PROTOCOL *Node, BOOLEAN DisplayOnly,
                   BOOLEAN AllowShortcuts);
VOID PrintAcpiExtendedNode(TextAccumulator *Accumulator, const EFI_DEVICE_PATH_PROTOCOL *Node,
                           BOOLEAN DisplayOnly, BOOLEAN AllowShortcuts);
VOID PrintAcpiAdrNode(TextAccumulator *Accumulator, const EFI_DEVICE_PATH_PROTOCOL *Node, BOOLEAN DisplayOnly,
                      BOOLEAN AllowShortcuts);
