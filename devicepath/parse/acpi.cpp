// Keyword parsers of the ACPI family, in keyword order. Numbers keep their low
// 32 bits; strings keep the low 8 bits of each UTF-16 code unit.
#include "devicepath/layout/acpi.h"

#include "support/memory.h"
#include "support/scan.h"

// A letter's code is its character value cut to five bits, so lower-case
// letters give the codes of upper-case ones.
static UINT32 EisaLetterCode(CHAR16 Letter) {
  return Letter & 0x1F;
}

UINT32 EisaIdFromText(const CHAR16 *Text) {
  if (Text[0] == 0 || Text[1] == 0 || Text[2] == 0) {
    return 0;
  }
  UINT64 ProductNumber = 0;
  ScanHex(Text + 3, nullptr, &ProductNumber);
  return (EisaLetterCode(Text[0]) << 10) + (EisaLetterCode(Text[1]) << 5) + EisaLetterCode(Text[2]) +
         (static_cast<UINT32>(ProductNumber) << 16);
}

EFI_DEVICE_PATH_PROTOCOL *ParseAcpiNode(CHAR16 *ParameterText) {
  CHAR16 *HidText = NextParameter(&ParameterText);
  CHAR16 *UidText = NextParameter(&ParameterText);
  auto *Node = CreateNodeOf<ACPI_HID_DEVICE_PATH>(ACPI_DEVICE_PATH, ACPI_DP);
  if (Node == nullptr) {
    return nullptr;
  }
  Node->HID = EisaIdFromText(HidText);
  Node->UID = static_cast<UINT32>(TextToUintn(UidText));
  return &Node->Header;
}

EFI_DEVICE_PATH_PROTOCOL *ParseAcpiShortcut(CHAR16 *ParameterText, UINT16 ProductNumber) {
  CHAR16 *UidText = NextParameter(&ParameterText);
  auto *Node = CreateNodeOf<ACPI_HID_DEVICE_PATH>(ACPI_DEVICE_PATH, ACPI_DP);
  if (Node == nullptr) {
    return nullptr;
  }
  Node->HID = static_cast<UINT32>(ProductNumber) << 16 | PnpEisaVendorId;
  Node->UID = static_cast<UINT32>(TextToUintn(UidText));
  return &Node->Header;
}

EFI_DEVICE_PATH_PROTOCOL *ParsePciRootNode(CHAR16 *ParameterText) {
  return ParseAcpiShortcut(ParameterText, PnpPciRootProduct);
}

EFI_DEVICE_PATH_PROTOCOL *ParsePcieRootNode(CHAR16 *ParameterText) {
  return ParseAcpiShortcut(ParameterText, PnpPcieRootProduct);
}

EFI_DEVICE_PATH_PROTOCOL *ParseFloppyNode(CHAR16 *ParameterText) {
  return ParseAcpiShortcut(ParameterText, PnpFloppyProduct);
}

EFI_DEVICE_PATH_PROTOCOL *ParseKeyboardNode(CHAR16 *ParameterText) {
  return ParseAcpiShortcut(ParameterText, PnpKeyboardProduct);
}

EFI_DEVICE_PATH_PROTOCOL *ParseSerialNode(CHAR16 *ParameterText) {
  return ParseAcpiShortcut(ParameterText, PnpSerialProduct);
}

EFI_DEVICE_PATH_PROTOCOL *ParseParallelPortNode(CHAR16 *ParameterText) {
  return ParseAcpiShortcut(ParameterText, PnpParallelPortProduct);
}

// Copies the text's code units, low byte each, and a terminating zero; returns
// the position after the terminator.
static UINT8 *StoreAsciiString(UINT8 *Position, const CHAR16 *Text, UINTN Length) {
  for (UINTN Index = 0; Index < Length; Index++) {
    Position[Index] = static_cast<UINT8>(Text[Index]);
  }
  Position[Length] = 0;
  return Position + Length + 1;
}

// The expanded node with its fixed part zero and its three strings stored;
// null when the strings would not fit the 16-bit length or the pool fails.
static ACPI_EXTENDED_HID_DEVICE_PATH *CreateExtendedNode(const CHAR16 *HidString, const CHAR16 *UidString,
                                                         const CHAR16 *CidString) {
  UINTN HidLength = BoundedLength(HidString, MaximumAcpiExtendedStringBytes + 1);
  UINTN UidLength = BoundedLength(UidString, MaximumAcpiExtendedStringBytes + 1);
  UINTN CidLength = BoundedLength(CidString, MaximumAcpiExtendedStringBytes + 1);
  if (HidLength + UidLength + CidLength > MaximumAcpiExtendedStringBytes) {
    return nullptr;
  }
  auto *Node = reinterpret_cast<ACPI_EXTENDED_HID_DEVICE_PATH *>(
      CreateDeviceNode(ACPI_DEVICE_PATH, ACPI_EXTENDED_DP,
                       static_cast<UINT16>(AcpiExtendedMinimumLength + HidLength + UidLength + CidLength)));
  if (Node == nullptr) {
    return nullptr;
  }
  UINT8 *Position = reinterpret_cast<UINT8 *>(Node) + sizeof(ACPI_EXTENDED_HID_DEVICE_PATH);
  Position = StoreAsciiString(Position, HidString, HidLength);
  Position = StoreAsciiString(Position, UidString, UidLength);
  StoreAsciiString(Position, CidString, CidLength);
  return Node;
}

// The text names the strings HIDSTR, CIDSTR, UIDSTR; the node stores them
// HIDSTR, UIDSTR, CIDSTR.
EFI_DEVICE_PATH_PROTOCOL *ParseAcpiExNode(CHAR16 *ParameterText) {
  CHAR16 *HidText = NextParameter(&ParameterText);
  CHAR16 *CidText = NextParameter(&ParameterText);
  CHAR16 *UidText = NextParameter(&ParameterText);
  CHAR16 *HidString = NextParameter(&ParameterText);
  CHAR16 *CidString = NextParameter(&ParameterText);
  CHAR16 *UidString = NextParameter(&ParameterText);
  ACPI_EXTENDED_HID_DEVICE_PATH *Node = CreateExtendedNode(HidString, UidString, CidString);
  if (Node == nullptr) {
    return nullptr;
  }
  Node->HID = EisaIdFromText(HidText);
  Node->CID = EisaIdFromText(CidText);
  Node->UID = static_cast<UINT32>(TextToUintn(UidText));
  return &Node->Header;
}

// Only the UIDSTR is given; the UID stays 0, and a CID text that is empty or
// starts with "0" stands for no CID.
EFI_DEVICE_PATH_PROTOCOL *ParseAcpiExpNode(CHAR16 *ParameterText) {
  CHAR16 *HidText = NextParameter(&ParameterText);
  CHAR16 *CidText = NextParameter(&ParameterText);
  CHAR16 *UidString = NextParameter(&ParameterText);
  ACPI_EXTENDED_HID_DEVICE_PATH *Node = CreateExtendedNode(u"", UidString, u"");
  if (Node == nullptr) {
    return nullptr;
  }
  Node->HID = EisaIdFromText(HidText);
  Node->CID = CidText[0] == 0 || CidText[0] == u'0' ? 0 : EisaIdFromText(CidText);
  return &Node->Header;
}

// The values before the first empty parameter, counted without splitting.
static UINTN CountAdrValues(const CHAR16 *Text) {
  UINTN Count = 0;
  while (*Text != 0 && *Text != u',') {
    Count++;
    while (*Text != 0 && *Text != u',') {
      Text++;
    }
    if (*Text == 0) {
      break;
    }
    Text++;
  }
  return Count;
}

// The list ends at the first empty parameter; with none the node keeps its
// single value 0. A list longer than the 16-bit length can cover is refused.
// A node of one value is made at its length; a longer list is counted and
// the node grown once to its final length: growing it value by value would
// copy it once per value, quadratic in a long list.
EFI_DEVICE_PATH_PROTOCOL *ParseAcpiAdrNode(CHAR16 *ParameterText) {
  EFI_DEVICE_PATH_PROTOCOL *Node =
      CreateDeviceNode(ACPI_DEVICE_PATH, ACPI_ADR_DP, sizeof(ACPI_ADR_DEVICE_PATH));
  if (Node == nullptr) {
    return nullptr;
  }
  CHAR16 *ValueText = NextParameter(&ParameterText);
  UINT8 *Values = reinterpret_cast<UINT8 *>(Node) + sizeof(EFI_DEVICE_PATH_PROTOCOL);
  WriteLittleEndian32(Values, static_cast<UINT32>(TextToUintn(ValueText)));
  UINTN More = ValueText[0] == 0 ? 0 : CountAdrValues(ParameterText);
  if (More == 0) {
    return Node;
  }
  if (More >= MaximumAdrValues) {
    FreeBootPool(Node);
    return nullptr;
  }
  UINT16 Length = static_cast<UINT16>(sizeof(ACPI_ADR_DEVICE_PATH) + 4 * More);
  auto *Grown =
      static_cast<EFI_DEVICE_PATH_PROTOCOL *>(ReallocateBootPool(sizeof(ACPI_ADR_DEVICE_PATH), Length, Node));
  if (Grown == nullptr) {
    FreeBootPool(Node);
    return nullptr;
  }
  SetNodeLength(Grown, Length);
  Values = reinterpret_cast<UINT8 *>(Grown) + sizeof(EFI_DEVICE_PATH_PROTOCOL);
  for (UINTN Index = 1; Index <= More; Index++) {
    WriteLittleEndian32(Values + 4 * Index, static_cast<UINT32>(TextToUintn(NextParameter(&ParameterText))));
  }
  return Grown;
}
