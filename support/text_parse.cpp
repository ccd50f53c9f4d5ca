#include "support/text_parse.h"

#include "support/memory.h"
#include "support/scan.h"

static bool IsHexDigit(CHAR16 Character) {
  return HexDigitValue(Character) < 16;
}

static bool IsDecimalDigit(CHAR16 Character) {
  return Character >= u'0' && Character <= u'9';
}

// A prefix length after "/": decimal, at least one character, at most 128.
static bool IsIpv6PrefixLength(const CHAR16 *Current) {
  const CHAR16 *End;
  UINT64 Length;
  return ScanDecimal(Current, &End, &Length) == EFI_SUCCESS && End != Current && Length <= 128;
}

EFI_STATUS ParseIpv6Text(const CHAR16 *Text, EFI_IPv6_ADDRESS *Address) {
  if (Text == nullptr || Address == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  UINT8 Bytes[16];
  UINTN Filled = 0;
  UINTN Compressed = 16;  // byte position of the double colon; 16 while none
  bool Prefix = false;
  const CHAR16 *Current = Text;
  for (;;) {
    if (!IsHexDigit(*Current)) {
      if (*Current != u':' || Prefix || Compressed != 16) {
        return EFI_UNSUPPORTED;
      }
      // After a group its trailing colon has been passed already, so only at
      // the start of the text does a double colon show both of its colons.
      Current++;
      Compressed = Filled;
      if (Filled == 0) {
        if (*Current != u':') {
          return EFI_UNSUPPORTED;
        }
        Current++;
      }
    }
    if (!IsHexDigit(*Current)) {
      if (*Current != u'/') {
        break;
      }
      Prefix = true;
      Current++;
      continue;
    }
    if (Prefix) {
      if (!IsIpv6PrefixLength(Current)) {
        return EFI_UNSUPPORTED;
      }
      break;
    }
    // Once the first group's scan has accepted the text, every later
    // position passes its length test too.
    const CHAR16 *End;
    UINT64 Group;
    EFI_STATUS Status =
        Filled == 0 ? ScanHex(Current, &End, &Group) : ScanHexUnmeasured(Current, &End, &Group);
    if (Status != EFI_SUCCESS || End - Current > 4) {
      return EFI_UNSUPPORTED;
    }
    // At most four characters were read, so the group fits in 16 bits. Fewer
    // than 16 bytes are filled here: a colon is passed after a group only
    // below 16 bytes, and after a "/" a digit is read as the prefix length.
    Bytes[Filled++] = static_cast<UINT8>(Group >> 8);
    Bytes[Filled++] = static_cast<UINT8>(Group);
    Current = End;
    if (*Current == u'/') {
      Prefix = true;
    } else if (*Current != u':' || Filled == 16) {
      break;
    }
    Current++;
  }
  if ((Filled == 16) == (Compressed != 16)) {
    return EFI_UNSUPPORTED;
  }
  // Without a double colon Compressed and Filled are both 16: all bytes are
  // head bytes.
  UINTN Head = Compressed;
  UINTN Tail = Filled - Compressed;
  ZeroBytes(Address->Addr, sizeof(Address->Addr));
  CopyBytes(Address->Addr, Bytes, Head);
  CopyBytes(Address->Addr + sizeof(Address->Addr) - Tail, Bytes + Head, Tail);
  return EFI_SUCCESS;
}

EFI_STATUS ParseIpv4Text(const CHAR16 *Text, EFI_IPv4_ADDRESS *Address) {
  if (Text == nullptr || Address == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  UINT8 Bytes[4];
  UINTN Count = 0;
  const CHAR16 *Current = Text;
  while (IsDecimalDigit(*Current)) {
    // Only the first number starts at the text's start; once ScanDecimal has
    // accepted that, every later position passes its length test too.
    const CHAR16 *End;
    UINT64 Number;
    EFI_STATUS Status =
        Current == Text ? ScanDecimal(Current, &End, &Number) : ScanDecimalUnmeasured(Current, &End, &Number);
    if (Status != EFI_SUCCESS) {
      return EFI_UNSUPPORTED;
    }
    Current = End;
    if (Count == 4) {
      if (Number > 32) {
        return EFI_UNSUPPORTED;
      }
    } else {
      if (Number > 255) {
        return EFI_UNSUPPORTED;
      }
      Bytes[Count++] = static_cast<UINT8>(Number);
    }
    if (Count == 4) {
      if (*Current != u'/') {
        break;
      }
    } else if (*Current != u'.') {
      return EFI_UNSUPPORTED;
    }
    Current++;
  }
  if (Count < 4) {
    return EFI_UNSUPPORTED;
  }
  CopyBytes(Address->Addr, Bytes, sizeof(Bytes));
  return EFI_SUCCESS;
}

namespace {
struct GuidField {
  UINTN Position;
  UINTN Digits;
};
}  // namespace

// Each field but the last is followed by a "-".
constexpr GuidField GuidFields[] = {{0, 8}, {9, 4}, {14, 4}, {19, 4}, {24, 12}};
constexpr UINTN GuidFieldCount = sizeof(GuidFields) / sizeof(GuidFields[0]);

static VOID ReverseBytes(UINT8 *Bytes, UINTN Count) {
  for (UINTN Low = 0, High = Count - 1; Low < High; Low++, High--) {
    UINT8 Byte = Bytes[Low];
    Bytes[Low] = Bytes[High];
    Bytes[High] = Byte;
  }
}

EFI_STATUS ParseGuidText(const CHAR16 *Text, EFI_GUID *Guid) {
  if (Text == nullptr || Guid == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  UINT8 Bytes[sizeof(EFI_GUID)];
  UINTN Filled = 0;
  for (UINTN Index = 0; Index < GuidFieldCount; Index++) {
    const GuidField &Field = GuidFields[Index];
    // A conversion stops at the first non-digit, so no character past a
    // short text's terminator is read, here or at the "-" test.
    if (HexTextToBytes(Text + Field.Position, Field.Digits, Bytes + Filled, Field.Digits / 2) !=
        EFI_SUCCESS) {
      return EFI_UNSUPPORTED;
    }
    Filled += Field.Digits / 2;
    if (Index + 1 < GuidFieldCount && Text[Field.Position + Field.Digits] != u'-') {
      return EFI_UNSUPPORTED;
    }
  }
  // The text shows the three leading fields most significant digit first;
  // they are stored little-endian. The last eight bytes keep text order.
  ReverseBytes(Bytes, 4);
  ReverseBytes(Bytes + 4, 2);
  ReverseBytes(Bytes + 6, 2);
  CopyBytes(Guid, Bytes, sizeof(Bytes));
  return EFI_SUCCESS;
}

EFI_STATUS HexTextToBytes(const CHAR16 *Text, UINTN Length, UINT8 *Buffer, UINTN Capacity) {
  if (Text == nullptr || Buffer == nullptr || Length > MaximumTextLength || Length % 2 != 0) {
    return EFI_INVALID_PARAMETER;
  }
  if (Capacity < Length / 2) {
    return EFI_BUFFER_TOO_SMALL;
  }
  for (UINTN Index = 0; Index < Length; Index++) {
    if (!IsHexDigit(Text[Index])) {
      return EFI_UNSUPPORTED;
    }
  }
  for (UINTN Index = 0; Index < Length / 2; Index++) {
    Buffer[Index] =
        static_cast<UINT8>(HexDigitValue(Text[2 * Index]) << 4 | HexDigitValue(Text[2 * Index + 1]));
  }
  return EFI_SUCCESS;
}
