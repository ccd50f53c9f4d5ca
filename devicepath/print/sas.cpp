// Printers of the SAS family: the SAS text that the vendor printer appends,
// and the extended SAS printer. Both write the topology word the same way.
#include "devicepath/layout/sas.h"

#include "devicepath/print/accumulator.h"

// Four fields, no comma after the last. A word with bits 0-3 and bit 7 clear
// shows as "NoTopology" whatever its other bits; with bits 0-3 at 1 the bay
// shows as 0 whatever bits 8-15 hold.
static VOID AppendTopologyText(TextAccumulator *Accumulator, UINT16 Word) {
  UINT16 Amount = Word & 0x0F;
  if (Amount == 0 && (Word & 0x80) == 0) {
    AppendFormatted(Accumulator, u"NoTopology,0,0,0");
    return;
  }
  if (Amount > 2 || (Word & 0x80) != 0) {
    AppendFormatted(Accumulator, u"0x%x,0,0,0", Word);
    return;
  }
  const CHAR16 *Link = (Word & 0x10) != 0 ? u"SATA" : u"SAS";
  const CHAR16 *Location = (Word & 0x20) != 0 ? u"External" : u"Internal";
  const CHAR16 *Connection = (Word & 0x40) != 0 ? u"Expanded" : u"Direct";
  if (Amount == 2 &&
      AppendFormattedIfRoom(Accumulator, u"%s,%s,%s,0x%x", Link, Location, Connection, (Word >> 8) + 1)) {
    return;
  }
  AppendFormatted(Accumulator, u"%s,%s,%s,", Link, Location, Connection);
  if (Amount == 1) {
    AppendFormatted(Accumulator, u"0");
  } else {
    AppendFormatted(Accumulator, u"0x%x", (Word >> 8) + 1);
  }
}

VOID AppendSasText(TextAccumulator *Accumulator, const EFI_DEVICE_PATH_PROTOCOL *Node) {
  const auto *Sas = NodeAs<SAS_DEVICE_PATH>(Node);
  AppendFormatted(Accumulator, u"SAS(0x%lx,0x%lx,0x%x,", Sas->SasAddress, Sas->Lun, Sas->RelativeTargetPort);
  AppendTopologyText(Accumulator, Sas->DeviceTopology);
  AppendFormatted(Accumulator, u",0x%x)", Sas->Reserved);
}

// Sixteen digits, the bytes in stored order (most significant first), the
// text of "%02x" for each byte in turn.
static VOID AppendBigEndian64(TextAccumulator *Accumulator, const UINT8 (&Bytes)[8]) {
  AppendFormatted(Accumulator, u"0x%016lx", ReadBigEndian64(Bytes));
}

VOID PrintSasExNode(TextAccumulator *Accumulator, const EFI_DEVICE_PATH_PROTOCOL *Node, BOOLEAN, BOOLEAN) {
  const auto *SasEx = NodeAs<SASEX_DEVICE_PATH>(Node);
  if (!AppendFormattedIfRoom(Accumulator, u"SasEx(0x%016lx,0x%016lx,0x%x,",
                             ReadBigEndian64(SasEx->SasAddress), ReadBigEndian64(SasEx->Lun),
                             SasEx->RelativeTargetPort)) {
    AppendFormatted(Accumulator, u"SasEx(");
    AppendBigEndian64(Accumulator, SasEx->SasAddress);
    AppendFormatted(Accumulator, u",");
    AppendBigEndian64(Accumulator, SasEx->Lun);
    AppendFormatted(Accumulator, u",0x%x,", SasEx->RelativeTargetPort);
  }
  AppendTopologyText(Accumulator, SasEx->DeviceTopology);
  AppendFormatted(Accumulator, u")");
}
