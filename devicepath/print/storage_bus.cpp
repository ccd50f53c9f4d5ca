// Printers of the storage and bus family, in table-row order. Each reads its
// node through its record with NodeAs and appends through AppendFormatted.
#include "devicepath/layout/storage_bus.h"
#include "devicepath/print/accumulator.h"

// A channel or drive byte other than 1 prints as "Primary" or "Master".
VOID PrintAtaNode(TextAccumulator *Accumulator, const EFI_DEVICE_PATH_PROTOCOL *Node, BOOLEAN DisplayOnly,
                  BOOLEAN) {
  const auto *Atapi = NodeAs<ATAPI_DEVICE_PATH>(Node);
  // The display form keeps only the unit number, so nodes that differ just in channel or drive
  // give the same text. Channel 1, drive 0 and unit 0 show as "Ata(0x0)" here and as
  // "Ata(Secondary,Master,0x0)" in the full form.
  if (DisplayOnly) {
    AppendFormatted(Accumulator, u"Ata(0x%x)", Atapi->Lun);
    return;
  }
  AppendFormatted(Accumulator, u"Ata(%s,%s,0x%x)", Atapi->PrimarySecondary == 1 ? u"Secondary" : u"Primary",
                  Atapi->SlaveMaster == 1 ? u"Slave" : u"Master", Atapi->Lun);
}

// Both flags are unnamed because the text does not depend on them, unlike that of the ATA printer
// above.
VOID PrintScsiNode(TextAccumulator *Accumulator, const EFI_DEVICE_PATH_PROTOCOL *Node, BOOLEAN, BOOLEAN) {
  const auto *Scsi = NodeAs<SCSI_DEVICE_PATH>(Node);
  AppendFormatted(Accumulator, u"Scsi(0x%x,0x%x)", Scsi->Pun, Scsi->Lun);
}

VOID PrintFibreNode(TextAccumulator *Accumulator, const EFI_DEVICE_PATH_PROTOCOL *Node, BOOLEAN, BOOLEAN) {
  const auto *Fibre = NodeAs<FIBRECHANNEL_DEVICE_PATH>(Node);
  // Both values print as plain 64-bit numbers without leading zeros, so 16 gives "0x10"; the
  // extended form below pads to sixteen digits.
  AppendFormatted(Accumulator, u"Fibre(0x%lx,0x%lx)", Fibre->Wwn, Fibre->Lun);
}

// The bytes in storage order, most significant first: always sixteen digits
// per value, the text of "%02x" for each byte in turn.
VOID PrintFibreExNode(TextAccumulator *Accumulator, const EFI_DEVICE_PATH_PROTOCOL *Node, BOOLEAN, BOOLEAN) {
  const auto *FibreEx = NodeAs<FIBRECHANNELEX_DEVICE_PATH>(Node);
  // Stored bytes 00 00 00 00 00 00 00 01 print as 0x0000000000000001. Reading the field as a
  // native little-endian number would reverse the bytes.
  AppendFormatted(Accumulator, u"FibreEx(0x%016lx,0x%016lx)", ReadBigEndian64(FibreEx->Wwn),
                  ReadBigEndian64(FibreEx->Lun));
}

// The EUI-64 in text order: from offset 15 down to offset 8.
VOID PrintNvmeNode(TextAccumulator *Accumulator, const EFI_DEVICE_PATH_PROTOCOL *Node, BOOLEAN, BOOLEAN) {
  const auto *Nvme = NodeAs<NVME_NAMESPACE_DEVICE_PATH>(Node);
  const UINT8 *Eui = Nvme->Eui64;
  // Stored bytes 01 02 03 04 05 06 07 08 print as 08-07-06-05-04-03-02-01. Each byte keeps two
  // digits, so the text has a fixed width after the namespace number.
  AppendFormatted(Accumulator, u"NVMe(0x%x,%02x-%02x-%02x-%02x-%02x-%02x-%02x-%02x)", Nvme->NamespaceId,
                  Eui[7], Eui[6], Eui[5], Eui[4], Eui[3], Eui[2], Eui[1], Eui[0]);
}

VOID PrintUfsNode(TextAccumulator *Accumulator, const EFI_DEVICE_PATH_PROTOCOL *Node, BOOLEAN, BOOLEAN) {
  const auto *Ufs = NodeAs<UFS_DEVICE_PATH>(Node);
  AppendFormatted(Accumulator, u"UFS(0x%x,0x%x)", Ufs->Pun, Ufs->Lun);
}

VOID PrintSdNode(TextAccumulator *Accumulator, const EFI_DEVICE_PATH_PROTOCOL *Node, BOOLEAN, BOOLEAN) {
  AppendFormatted(Accumulator, u"SD(0x%x)", NodeAs<SD_DEVICE_PATH>(Node)->SlotNumber);
}

VOID PrintEmmcNode(TextAccumulator *Accumulator, const EFI_DEVICE_PATH_PROTOCOL *Node, BOOLEAN, BOOLEAN) {
  AppendFormatted(Accumulator, u"eMMC(0x%x)", NodeAs<EMMC_DEVICE_PATH>(Node)->SlotNumber);
}

VOID PrintI1394Node(TextAccumulator *Accumulator, const EFI_DEVICE_PATH_PROTOCOL *Node, BOOLEAN, BOOLEAN) {
  // The Guid here is a 64-bit number, not an EFI_GUID, hence sixteen padded digits instead of
  // "%g". They carry no "0x" prefix, unlike the other numbers in this family.
  AppendFormatted(Accumulator, u"I1394(%016lx)", NodeAs<F1394_DEVICE_PATH>(Node)->Guid);
}

VOID PrintUnitNode(TextAccumulator *Accumulator, const EFI_DEVICE_PATH_PROTOCOL *Node, BOOLEAN, BOOLEAN) {
  AppendFormatted(Accumulator, u"Unit(0x%x)", NodeAs<DEVICE_LOGICAL_UNIT_DEVICE_PATH>(Node)->Lun);
}

VOID PrintSataNode(TextAccumulator *Accumulator, const EFI_DEVICE_PATH_PROTOCOL *Node, BOOLEAN, BOOLEAN) {
  const auto *Sata = NodeAs<SATA_DEVICE_PATH>(Node);
  AppendFormatted(Accumulator, u"Sata(0x%x,0x%x,0x%x)", Sata->HbaPortNumber, Sata->PortMultiplierPortNumber,
                  Sata->Lun);
}

VOID PrintI2oNode(TextAccumulator *Accumulator, const EFI_DEVICE_PATH_PROTOCOL *Node, BOOLEAN, BOOLEAN) {
  AppendFormatted(Accumulator, u"I2O(0x%x)", NodeAs<I2O_DEVICE_PATH>(Node)->Tid);
}

VOID PrintInfinibandNode(TextAccumulator *Accumulator, const EFI_DEVICE_PATH_PROTOCOL *Node, BOOLEAN,
                         BOOLEAN) {
  const auto *Infiniband = NodeAs<INFINIBAND_DEVICE_PATH>(Node);
  // PortGid is passed without "&" because it already yields the pointer that "%g" expects; its
  // bytes appear in GUID form, not as one run of digits.
  AppendFormatted(Accumulator, u"Infiniband(0x%x,%g,0x%lx,0x%lx,0x%lx)", Infiniband->ResourceFlags,
                  Infiniband->PortGid, Infiniband->ServiceId, Infiniband->TargetPortId, Infiniband->DeviceId);
}

static CHAR16 UartParityLetter(UINT8 Parity) {
  // Subtracting one leaves out the array's last element, the string's terminator, so a parity
  // equal to the number of letters gives 'x' and not a zero character.
  constexpr UINTN NamedValues = sizeof(UartParityLetters) / sizeof(CHAR16) - 1;
  return Parity < NamedValues ? UartParityLetters[Parity] : u'x';
}

static const CHAR16 *UartStopBitsText(UINT8 StopBits) {
  // Each text brings its own closing parenthesis, so the caller must not append another. The index
  // is the stored code, not a count of bits: 2 gives "1.5)", and 4 or more gives "x)".
  static constexpr const CHAR16 *Texts[] = {u"D)", u"1)", u"1.5)", u"2)"};
  return StopBits < sizeof(Texts) / sizeof(Texts[0]) ? Texts[StopBits] : u"x)";
}

// Zero stands for the device's default. The baud rate goes through the signed
// directive, so a stored value of 2^63 or more prints as a negative number.
VOID PrintUartNode(TextAccumulator *Accumulator, const EFI_DEVICE_PATH_PROTOCOL *Node, BOOLEAN, BOOLEAN) {
  const auto *Uart = NodeAs<UART_DEVICE_PATH>(Node);
  // The single call serves only nodes where both numbers print as digits, as a zero needs the word
  // DEFAULT. When the room is short, the pieces below start again from "Uart(", which relies on
  // the failed attempt having appended nothing.
  if (Uart->BaudRate != 0 && Uart->DataBits != 0 &&
      AppendFormattedIfRoom(Accumulator, u"Uart(%ld,%d,%c,%s", Uart->BaudRate, Uart->DataBits,
                            UartParityLetter(Uart->Parity), UartStopBitsText(Uart->StopBits))) {
    return;
  }
  if (Uart->BaudRate == 0) {
    AppendFormatted(Accumulator, u"Uart(DEFAULT,");
  } else {
    AppendFormatted(Accumulator, u"Uart(%ld,", Uart->BaudRate);
  }
  // Each number takes its default on its own: baud rate 9600 with data bits 0 gives
  // "Uart(9600,DEFAULT,".
  if (Uart->DataBits == 0) {
    AppendFormatted(Accumulator, u"DEFAULT,");
  } else {
    AppendFormatted(Accumulator, u"%d,", Uart->DataBits);
  }
  AppendFormatted(Accumulator, u"%c,", UartParityLetter(Uart->Parity));
  // This piece also closes the text: both numbers zero, a parity without a letter and stop bits 0
  // end up as "Uart(DEFAULT,DEFAULT,x,D)".
  AppendFormatted(Accumulator, u"%s", UartStopBitsText(Uart->StopBits));
}
