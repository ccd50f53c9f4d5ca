// Printers of the ACPI family, in table-row order.
#include "devicepath/layout/acpi.h"

#include "devicepath/print/accumulator.h"
#include "format/texts.h"

static UINT16 ProductNumber(UINT32 EisaId) {
  return static_cast<UINT16>(EisaId >> 16);
}

// The PNP products that print under a keyword of their own. Each format is
// an array whose length the compiler knows, so the engine does not measure it.
struct PnpShortcut {
  UINT16 ProductNumber;
  CHAR16 Format[sizeof("ParallelPort(0x%x)")];
};

static constexpr PnpShortcut PnpShortcuts[] = {
    {PnpKeyboardProduct, u"Keyboard(0x%x)"}, {PnpParallelPortProduct, u"ParallelPort(0x%x)"},
    {PnpSerialProduct, u"Serial(0x%x)"},     {PnpFloppyProduct, u"Floppy(0x%x)"},
    {PnpPciRootProduct, u"PciRoot(0x%x)"},   {PnpPcieRootProduct, u"PcieRoot(0x%x)"},
};

// A HID that is no PNP id prints as a number, which the "Acpi" parser would
// read as letters: that form does not parse back.
VOID PrintAcpiNode(TextAccumulator *Accumulator, const EFI_DEVICE_PATH_PROTOCOL *Node, BOOLEAN, BOOLEAN) {
  const auto *Acpi = NodeAs<ACPI_HID_DEVICE_PATH>(Node);
  UINT32 Hid = Acpi->HID;
  UINT32 Uid = Acpi->UID;
  if ((Hid & 0xFFFF) != PnpEisaVendorId) {
    AppendFormatted(Accumulator, u"Acpi(0x%08x,0x%x)", Hid, Uid);
    return;
  }
  for (const PnpShortcut &Shortcut : PnpShortcuts) {
    if (Shortcut.ProductNumber == ProductNumber(Hid)) {
      AppendFormatted(Accumulator, Shortcut.Format, Uid);
      return;
    }
  }
  AppendFormatted(Accumulator, u"Acpi(PNP%04x,0x%x)", ProductNumber(Hid), Uid);
}

// One 8-bit string of the expanded node: where it starts and how many bytes
// it has before its terminator or the node's end.
struct NodeString {
  const UINT8 *Text;
  UINTN Length;
};

static NodeString NextNodeString(const UINT8 **Cursor, const UINT8 *End) {
  NodeString String = {*Cursor, NodeByteTextLength(*Cursor, static_cast<UINTN>(End - *Cursor))};
  *Cursor = String.Text + String.Length < End ? String.Text + String.Length + 1 : End;
  return String;
}

struct ExtendedStrings {
  NodeString Hid;
  NodeString Uid;
  NodeString Cid;
};

// The strings lie HIDSTR, UIDSTR, CIDSTR from offset 16. Each is read no
// further than the node's length, so a node that does not terminate them
// cannot make the printer read past it.
static ExtendedStrings LocateStrings(const EFI_DEVICE_PATH_PROTOCOL *Node) {
  const UINT8 *Cursor = reinterpret_cast<const UINT8 *>(Node) + sizeof(ACPI_EXTENDED_HID_DEVICE_PATH);
  const UINT8 *End = reinterpret_cast<const UINT8 *>(Node) + NodeLength(Node);
  ExtendedStrings Strings;
  Strings.Hid = NextNodeString(&Cursor, End);
  Strings.Uid = NextNodeString(&Cursor, End);
  Strings.Cid = NextNodeString(&Cursor, End);
  return Strings;
}

// Seven characters: three letters (each code plus 0x40) and four digits; 0
// renders as @@@0000. Returns the characters written.
static UINTN EisaIdText(CHAR16 (&Text)[8], UINT32 EisaId) {
  return FormatUnicode(Text, sizeof(Text), u"%c%c%c%04X", ((EisaId >> 10) & 0x1F) + 0x40,
                       ((EisaId >> 5) & 0x1F) + 0x40, (EisaId & 0x1F) + 0x40, ProductNumber(EisaId));
}

// The root bridges shown by their UID, or by their UIDSTR when the UID is 0.
// Only the product numbers are compared, whatever the vendor letters.
static BOOLEAN AppendRootShortcut(TextAccumulator *Accumulator, const ACPI_EXTENDED_HID_DEVICE_PATH *Acpi,
                                  const NodeString &UidString) {
  UINT16 HidProduct = ProductNumber(Acpi->HID);
  UINT16 CidProduct = ProductNumber(Acpi->CID);
  const CHAR16 *Keyword = nullptr;
  if (HidProduct == PnpPciRootProduct ||
      (CidProduct == PnpPciRootProduct && HidProduct != PnpPcieRootProduct)) {
    Keyword = u"PciRoot";
  } else if (HidProduct == PnpPcieRootProduct || CidProduct == PnpPcieRootProduct) {
    Keyword = u"PcieRoot";
  } else {
    return FALSE;
  }
  UINT32 Uid = Acpi->UID;
  if (Uid != 0) {
    AppendFormatted(Accumulator, u"%s(0x%x)", Keyword, Uid);
  } else {
    AppendMeasured(Accumulator, u"%s(%.*a)", Keyword, UidString.Length, UidString.Text);
  }
  return TRUE;
}

// The display form: a zero id or UID is shown by its string instead.
static VOID AppendDisplayForm(TextAccumulator *Accumulator, const ACPI_EXTENDED_HID_DEVICE_PATH *Acpi,
                              const ExtendedStrings &Strings, const CHAR16 *HidText, const CHAR16 *CidText) {
  if (Acpi->HID == 0) {
    AppendMeasured(Accumulator, u"AcpiEx(%.*a,", Strings.Hid.Length, Strings.Hid.Text);
  } else {
    AppendFormatted(Accumulator, u"AcpiEx(%s,", HidText);
  }
  if (Acpi->CID == 0) {
    AppendMeasured(Accumulator, u"%.*a,", Strings.Cid.Length, Strings.Cid.Text);
  } else {
    AppendFormatted(Accumulator, u"%s,", CidText);
  }
  UINT32 Uid = Acpi->UID;
  if (Uid == 0) {
    AppendMeasured(Accumulator, u"%.*a)", Strings.Uid.Length, Strings.Uid.Text);
  } else {
    AppendFormatted(Accumulator, u"0x%x)", Uid);
  }
}

// Strings are printed with their measured length as precision, which gives
// the text of "%a" for a terminated string and stops at the node's end for
// one that is not.
VOID PrintAcpiExtendedNode(TextAccumulator *Accumulator, const EFI_DEVICE_PATH_PROTOCOL *Node,
                           BOOLEAN DisplayOnly, BOOLEAN) {
  const auto *Acpi = NodeAs<ACPI_EXTENDED_HID_DEVICE_PATH>(Node);
  ExtendedStrings Strings = LocateStrings(Node);
  if (DisplayOnly && AppendRootShortcut(Accumulator, Acpi, Strings.Uid)) {
    return;
  }
  CHAR16 HidText[8];
  CHAR16 CidText[8];
  UINTN HidLength = EisaIdText(HidText, Acpi->HID);
  UINTN CidLength = EisaIdText(CidText, Acpi->CID);
  // The "AcpiExp" form leaves out the UID.
  if (Strings.Hid.Length == 0 && Strings.Cid.Length == 0 && Strings.Uid.Length != 0) {
    if (Acpi->CID == 0) {
      AppendMeasured(Accumulator, u"AcpiExp(%s,0,%.*a)", HidText, Strings.Uid.Length, Strings.Uid.Text);
    } else {
      AppendMeasured(Accumulator, u"AcpiExp(%s,%s,%.*a)", HidText, CidText, Strings.Uid.Length,
                     Strings.Uid.Text);
    }
    return;
  }
  if (DisplayOnly) {
    AppendDisplayForm(Accumulator, Acpi, Strings, HidText, CidText);
    return;
  }
  // The id texts go in with the lengths written, measured like the strings.
  UINT32 Uid = Acpi->UID;
  AppendMeasured(Accumulator, u"AcpiEx(%.*s,%.*s,0x%x,%.*a,%.*a,%.*a)", HidLength, HidText, CidLength,
                 CidText, Uid, Strings.Hid.Length, Strings.Hid.Text, Strings.Cid.Length, Strings.Cid.Text,
                 Strings.Uid.Length, Strings.Uid.Text);
}

// Value 0 always; then as many further values as the length covers, a
// remainder of fewer than four bytes dropped.
VOID PrintAcpiAdrNode(TextAccumulator *Accumulator, const EFI_DEVICE_PATH_PROTOCOL *Node, BOOLEAN, BOOLEAN) {
  const UINT8 *Values = reinterpret_cast<const UINT8 *>(Node) + sizeof(EFI_DEVICE_PATH_PROTOCOL);
  UINTN Count = (NodeLength(Node) - sizeof(EFI_DEVICE_PATH_PROTOCOL)) / 4;
  if (Count == 1 && AppendFormattedIfRoom(Accumulator, u"AcpiAdr(0x%x)", ReadLittleEndian32(Values))) {
    return;
  }
  AppendFormatted(Accumulator, u"AcpiAdr(0x%x", ReadLittleEndian32(Values));
  for (UINTN Index = 1; Index < Count; Index++) {
    AppendFormatted(Accumulator, u",0x%x", ReadLittleEndian32(Values + 4 * Index));
  }
  AppendFormatted(Accumulator, u")");
}
