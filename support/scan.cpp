#include "support/scan.h"

constexpr UINT64 AllOnes = ~static_cast<UINT64>(0);

// A code unit copied out of memory: the text may lie at an odd address (a
// UTF-16 format or string inside a packed node).
static CHAR16 UnitAt(const CHAR16 *Text, UINTN Index) {
  CHAR16 Unit;
  __builtin_memcpy(&Unit, reinterpret_cast<const UINT8 *>(Text) + Index * sizeof(CHAR16), sizeof(Unit));
  return Unit;
}

UINTN BoundedLength(const CHAR16 *Text, UINTN Maximum) {
  if (Text == nullptr || Maximum == 0 || UnitAt(Text, 0) == 0) {
    return 0;
  }
  UINTN Index = 1;
  // Four code units a step while all four lie below Maximum: the format engine
  // measures every format it is given.
  for (; Maximum - Index >= 4; Index += 4) {
    if (UnitAt(Text, Index) == 0 || UnitAt(Text, Index + 1) == 0 || UnitAt(Text, Index + 2) == 0 ||
        UnitAt(Text, Index + 3) == 0) {
      break;
    }
  }
  for (; Index < Maximum; Index++) {
    if (UnitAt(Text, Index) == 0) {
      return Index;
    }
  }
  return Maximum;
}

UINTN BoundedAsciiLength(const CHAR8 *Text) {
  if (Text == nullptr) {
    return 0;
  }
  for (UINTN Index = 0; Index <= MaximumTextLength; Index++) {
    if (Text[Index] == 0) {
      return Index;
    }
  }
  return MaximumTextLength + 1;
}

// The value of each hexadecimal digit below 0x80, 16 for any other character.
constexpr UINT8 DigitValues[0x80] = {
    16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16,  // 0x00
    16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16,  // 0x10
    16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16,  // 0x20
    0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  16, 16, 16, 16, 16, 16,  // 0x30
    16, 10, 11, 12, 13, 14, 15, 16, 16, 16, 16, 16, 16, 16, 16, 16,  // 0x40
    16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16,  // 0x50
    16, 10, 11, 12, 13, 14, 15, 16, 16, 16, 16, 16, 16, 16, 16, 16,  // 0x60
    16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16,  // 0x70
};

// The value of a digit, 16 for any other character; inlined into the digit
// loops of the scanners, where a branch on the digit's range is the faster.
static inline UINTN DigitValue(CHAR16 Character) {
  UINTN Unit = Character;
  if (Unit - u'0' <= 9) {
    return Unit - u'0';
  }
  // Setting bit 5 maps "A" to "F" onto "a" to "f" and no other character there.
  UINTN Lower = Unit | 0x20;
  return Lower - u'a' <= 5 ? Lower - u'a' + 10 : 16;
}

// A lookup: the byte texts of GUIDs and data mix digits and letters, which
// mislead a branch on the digit's range.
UINTN HexDigitValue(CHAR16 Character) {
  return Character < sizeof(DigitValues) ? DigitValues[Character] : 16;
}

// A number read from a text not yet known to be accepted.
struct ScanResult {
  const CHAR16 *End;
  UINT64 Value;
  EFI_STATUS Status;
};

// The length test folded into the scan: the units before Read are known not
// to be the terminator, so only the rest is measured, no further than the
// limit allows (nothing at all when the number ends at the terminator).
static bool IsAcceptedAfter(const CHAR16 *Text, const CHAR16 *Read) {
  UINTN Consumed = static_cast<UINTN>(Read - Text);
  if (Consumed > MaximumTextLength) {
    return false;
  }
  return BoundedLength(Read, MaximumTextLength + 1 - Consumed) <= MaximumTextLength - Consumed;
}

// Every loop below stops at the terminator, so it reads only the text.
static const CHAR16 *SkipBlanksAndZeros(const CHAR16 *Current) {
  while (*Current == u' ' || *Current == u'\t') {
    Current++;
  }
  while (*Current == u'0') {
    Current++;
  }
  return Current;
}

// Decimal digits. The checked multiply and add find an overflow without
// computing anything wider than 64 bits.
static ScanResult ReadDecimalDigits(const CHAR16 *Current) {
  UINT64 Result = 0;
  for (;; Current++) {
    UINTN Digit = DigitValue(*Current);
    if (Digit >= 10) {
      break;
    }
    if (__builtin_mul_overflow(Result, 10u, &Result) || __builtin_add_overflow(Result, Digit, &Result)) {
      return {Current, AllOnes, EFI_UNSUPPORTED};
    }
  }
  return {Current, Result, EFI_SUCCESS};
}

// Hexadecimal digits: sixteen times a value fits while its top four bits are
// clear, and the digit then fills the four bits the shift cleared. Two digits
// a step while both are digits and both fit, which halves the shifts that each
// step waits on; a digit is never read before the one ahead of it is known not
// to be the terminator.
static ScanResult ReadHexDigits(const CHAR16 *Current) {
  UINT64 Result = 0;
  for (;; Current += 2) {
    UINTN High = DigitValue(Current[0]);
    if (High >= 16) {
      break;
    }
    UINTN Low = DigitValue(Current[1]);
    if (Low >= 16 || (Result >> 56) != 0) {
      if ((Result >> 60) != 0) {
        return {Current, AllOnes, EFI_UNSUPPORTED};
      }
      Result = Result << 4 | High;
      Current++;
      if (Low >= 16) {
        break;
      }
      return {Current, AllOnes, EFI_UNSUPPORTED};
    }
    Result = Result << 8 | High << 4 | Low;
  }
  return {Current, Result, EFI_SUCCESS};
}

static ScanResult ReadHex(const CHAR16 *Text) {
  const CHAR16 *Current = SkipBlanksAndZeros(Text);
  if (*Current == u'x' || *Current == u'X') {
    // Only the last of the skipped zeros makes a prefix: "x1F" and " x1F"
    // hold no number at all.
    if (Current == Text || Current[-1] != u'0') {
      return {Text, 0, EFI_SUCCESS};
    }
    Current++;
  }
  return ReadHexDigits(Current);
}

static EFI_STATUS Deliver(const ScanResult &Result, const CHAR16 **End, UINT64 *Value) {
  *Value = Result.Value;
  if (End != nullptr) {
    *End = Result.End;
  }
  return Result.Status;
}

// A refused text gets nothing written. Measuring from the end of the number
// gives the text's length, as the end never lies past the terminator.
static EFI_STATUS DeliverAccepted(const CHAR16 *Text, const ScanResult &Result, const CHAR16 **End,
                                  UINT64 *Value) {
  if (!IsAcceptedAfter(Text, Result.End)) {
    return EFI_INVALID_PARAMETER;
  }
  return Deliver(Result, End, Value);
}

EFI_STATUS ScanDecimalUnmeasured(const CHAR16 *Text, const CHAR16 **End, UINT64 *Value) {
  if (Text == nullptr || Value == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  return Deliver(ReadDecimalDigits(SkipBlanksAndZeros(Text)), End, Value);
}

EFI_STATUS ScanDecimal(const CHAR16 *Text, const CHAR16 **End, UINT64 *Value) {
  if (Text == nullptr || Value == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  return DeliverAccepted(Text, ReadDecimalDigits(SkipBlanksAndZeros(Text)), End, Value);
}

EFI_STATUS ScanHexUnmeasured(const CHAR16 *Text, const CHAR16 **End, UINT64 *Value) {
  if (Text == nullptr || Value == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  return Deliver(ReadHex(Text), End, Value);
}

EFI_STATUS ScanHex(const CHAR16 *Text, const CHAR16 **End, UINT64 *Value) {
  if (Text == nullptr || Value == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  return DeliverAccepted(Text, ReadHex(Text), End, Value);
}

UINT64 HexTextToUint64(const CHAR16 *Text) {
  UINT64 Value = 0;
  ScanHex(Text, nullptr, &Value);
  return Value;
}
