#include "format/texts.h"

const CHAR8 *const StatusTextTable[StatusTextRows] = {
    "Success",
    "Warning Unknown Glyph",
    "Warning Delete Failure",
    "Warning Write Failure",
    "Warning Buffer Too Small",
    "Warning Stale Data",
    "Load Error",
    "Invalid Parameter",
    "Unsupported",
    "Bad Buffer Size",
    "Buffer Too Small",
    "Not Ready",
    "Device Error",
    "Write Protected",
    "Out of Resources",
    "Volume Corrupt",
    "Volume Full",
    "No Media",
    "Media changed",
    "Not Found",
    "Access Denied",
    "No Response",
    "No mapping",
    "Time out",
    "Not started",
    "Already started",
    "Aborted",
    "ICMP Error",
    "TFTP Error",
    "Protocol Error",
    "Incompatible Version",
    "Security Violation",
    "CRC Error",
    "End of Media",
    "Reserved (29)",
    "Reserved (30)",
    "End of File",
    "Invalid Language",
    "Compromised Data",
};

constexpr UINTN WarningRows = 5;
constexpr UINTN ErrorRows = StatusTextRows - 1 - WarningRows;

static UINT16 ReadUint16(const UINT8 *Bytes) {
  return static_cast<UINT16>(Bytes[0] | Bytes[1] << 8);
}

static UINT32 ReadUint32(const UINT8 *Bytes) {
  return static_cast<UINT32>(ReadUint16(Bytes)) | static_cast<UINT32>(ReadUint16(Bytes + 2)) << 16;
}

// Digits most significant first; returns the position after them.
static CHAR8 *PutHex(CHAR8 *Text, UINT32 Value, UINTN Digits) {
  for (UINTN Index = Digits; Index > 0; Index--) {
    Text[Index - 1] = FormatDigits[Value & 0xF];
    Value >>= 4;
  }
  return Text + Digits;
}

// The text that "%08x-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x" renders
// from the fields, written straight rather than through eleven directives:
// every field fills its places exactly, so there is nothing to lay out.
const CHAR8 *GuidText(CHAR8 (&Scratch)[FormatScratchSize], const EFI_GUID *Guid) {
  const UINT8 *Bytes = reinterpret_cast<const UINT8 *>(Guid);
  CHAR8 *Text = PutHex(Scratch, ReadUint32(Bytes), 8);
  *Text++ = '-';
  Text = PutHex(Text, ReadUint16(Bytes + 4), 4);
  *Text++ = '-';
  Text = PutHex(Text, ReadUint16(Bytes + 6), 4);
  *Text++ = '-';
  for (UINTN Index = 8; Index < 16; Index++) {
    if (Index == 10) {
      *Text++ = '-';
    }
    Text = PutHex(Text, Bytes[Index], 2);
  }
  *Text = 0;
  return Scratch;
}

// Decimal digits most significant first, at least Digits of them ("%02d",
// "%04d": a wider value keeps all its digits); returns the position after them.
static CHAR8 *PutDecimal(CHAR8 *Text, UINT32 Value, UINTN Digits) {
  UINTN Length = 1;
  for (UINT32 Rest = Value / 10; Rest != 0; Rest /= 10) {
    Length++;
  }
  if (Length < Digits) {
    Length = Digits;
  }
  for (UINTN Index = Length; Index > 0; Index--) {
    Text[Index - 1] = static_cast<CHAR8>('0' + Value % 10);
    Value /= 10;
  }
  return Text + Length;
}

// The text of "%02d/%02d/%04d  %02d:%02d" with month, day, year, hour and
// minute: bytes 2 and 3, the 16-bit year at 0, bytes 4 and 5. At most 22
// characters, a five-digit year and three-digit bytes included.
const CHAR8 *TimeText(CHAR8 (&Scratch)[FormatScratchSize], const EFI_TIME *Time) {
  const UINT8 *Bytes = reinterpret_cast<const UINT8 *>(Time);
  CHAR8 *Text = PutDecimal(Scratch, Bytes[2], 2);
  *Text++ = '/';
  Text = PutDecimal(Text, Bytes[3], 2);
  *Text++ = '/';
  Text = PutDecimal(Text, ReadUint16(Bytes), 4);
  *Text++ = ' ';
  *Text++ = ' ';
  Text = PutDecimal(Text, Bytes[4], 2);
  *Text++ = ':';
  Text = PutDecimal(Text, Bytes[5], 2);
  *Text = 0;
  return Scratch;
}

const CHAR8 *StatusText(CHAR8 (&Scratch)[FormatScratchSize], EFI_STATUS Status) {
  if (EFI_ERROR(Status)) {
    UINT64 Code = Status & ~EFI_ERROR_BIT;
    if (Code >= 1 && Code <= ErrorRows) {
      return StatusTextTable[WarningRows + Code];
    }
  } else if (Status <= WarningRows) {
    return StatusTextTable[Status];
  }
  // "%08X": only the low 32 bits appear, bit 63 and the other high bits dropped.
  *PutHex(Scratch, static_cast<UINT32>(Status), 8) = 0;
  return Scratch;
}
