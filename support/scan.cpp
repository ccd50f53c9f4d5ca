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

UINTN HexDigitValue(CHAR16 Character) {
  if (Character >= u'0' && Character <= u'9') {
    return static_cast<UINTN>(Character - u'0');
  }
  if (Character >= u'a' && Character <= u'f') {
    Character = static_cast<CHAR16>(Character - (u'a' - u'A'));
  }
  if (Character >= u'A' && Character <= u'F') {
    return static_cast<UINTN>(Character - 55);
  }
  return 16;
}

static bool IsAcceptedText(const CHAR16 *Text) {
  return BoundedLength(Text, MaximumTextLength + 1) <= MaximumTextLength;
}

static const CHAR16 *SkipBlanksAndZeros(const CHAR16 *Current) {
  while (*Current == u' ' || *Current == u'\t') {
    Current++;
  }
  while (*Current == u'0') {
    Current++;
  }
  return Current;
}

// The digit loop shared by both scanners. The overflow test compares with
// (all ones - digit) / base before each step, so nothing wider than 64 bits
// is computed.
static EFI_STATUS ReadDigits(const CHAR16 *Current, UINTN Base, const CHAR16 **End, UINT64 *Value) {
  UINT64 Result = 0;
  for (;; Current++) {
    UINTN Digit = HexDigitValue(*Current);
    if (Digit >= Base) {
      break;
    }
    if (Result > (AllOnes - Digit) / Base) {
      *Value = AllOnes;
      if (End != nullptr) {
        *End = Current;
      }
      return EFI_UNSUPPORTED;
    }
    Result = Result * Base + Digit;
  }
  *Value = Result;
  if (End != nullptr) {
    *End = Current;
  }
  return EFI_SUCCESS;
}

EFI_STATUS ScanDecimalUnmeasured(const CHAR16 *Text, const CHAR16 **End, UINT64 *Value) {
  if (Text == nullptr || Value == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  return ReadDigits(SkipBlanksAndZeros(Text), 10, End, Value);
}

EFI_STATUS ScanDecimal(const CHAR16 *Text, const CHAR16 **End, UINT64 *Value) {
  if (Text == nullptr || Value == nullptr || !IsAcceptedText(Text)) {
    return EFI_INVALID_PARAMETER;
  }
  return ScanDecimalUnmeasured(Text, End, Value);
}

EFI_STATUS ScanHex(const CHAR16 *Text, const CHAR16 **End, UINT64 *Value) {
  if (Text == nullptr || Value == nullptr || !IsAcceptedText(Text)) {
    return EFI_INVALID_PARAMETER;
  }
  const CHAR16 *Current = SkipBlanksAndZeros(Text);
  if (*Current == u'x' || *Current == u'X') {
    // Only the last of the skipped zeros makes a prefix: "x1F" and " x1F"
    // hold no number at all.
    if (Current == Text || Current[-1] != u'0') {
      *Value = 0;
      if (End != nullptr) {
        *End = Text;
      }
      return EFI_SUCCESS;
    }
    Current++;
  }
  return ReadDigits(Current, 16, End, Value);
}

UINT64 HexTextToUint64(const CHAR16 *Text) {
  UINT64 Value = 0;
  ScanHex(Text, nullptr, &Value);
  return Value;
}
