// Number rendering of the format engine: the conversions "d", "u", "x", "X"
// and "p", laid out by the full rules or, for the printers' usual numbers,
// written straight. Internal to format/.
#pragma once

#include "format/sink.h"

// The promises that only the Promised entries keep; a rendering carries them
// with the caller's bits in the flags of every directive.
constexpr UINTN PromiseFlags = FMT_BOUNDED_FORMAT | FMT_MEASURED_STRINGS;

// 10^0 to 10^19.
struct PowerOfTenTable {
  UINT64 Values[20];
};

constexpr PowerOfTenTable MakePowerOfTenTable() {
  PowerOfTenTable Table = {};
  UINT64 Power = 1;
  for (UINTN Index = 0; Index < 20; Index++, Power *= 10) {
    Table.Values[Index] = Power;
  }
  return Table;
}

constexpr PowerOfTenTable PowersOfTen = MakePowerOfTenTable();

// Without a branch, which numbers of varying length (the bytes of an address)
// would mispredict: 1233 / 4096 is just over log10(2), so Guess is the digit
// count of the smallest number with as many bits, or one less. Zero has one
// digit, as 1 has (every power of ten above 1 is even).
FORMAT_INLINE static UINTN DecimalDigitCount(UINT64 Value) {
  UINTN Bits = static_cast<UINTN>(64 - __builtin_clzll(Value | 1));
  UINTN Guess = Bits * 1233 >> 12;
  return Guess + 1 - ((Value | 1) < PowersOfTen.Values[Guess] ? 1 : 0);
}

// For a 32-bit value whose highest bit is bit K (K = 0 for 0 and 1): the D
// digits of 2^K, shifted up 32 bits, less the power of ten 10^D and plus 2^32
// when 10^D has K + 1 bits too. The value plus its entry then has its digit
// count in the high half: D + 1 from 10^D on, D below it.
struct DigitCountTable {
  UINT64 Entries[32];
};

constexpr DigitCountTable MakeDigitCountTable() {
  DigitCountTable Table = {};
  for (UINTN Bit = 0; Bit < 32; Bit++) {
    UINT64 Lowest = 1ull << Bit;
    UINT64 Highest = (2ull << Bit) - 1;
    UINT64 Digits = 1;
    while (Digits < 20 && PowersOfTen.Values[Digits] <= Lowest) {
      Digits++;
    }
    UINT64 Next = PowersOfTen.Values[Digits];
    Table.Entries[Bit] = Next <= Highest ? ((Digits + 1) << 32) - Next : Digits << 32;
  }
  return Table;
}

constexpr DigitCountTable DigitCounts = MakeDigitCountTable();

// The digits of a 32-bit value: one load and one add after the bit count, a
// shorter chain than DecimalDigitCount's.
FORMAT_INLINE static UINTN DecimalDigitCount32(UINT32 Value) {
  UINTN Bit = static_cast<UINTN>(31 - __builtin_clz(Value | 1));
  return static_cast<UINTN>((Value + DigitCounts.Entries[Bit]) >> 32);
}

FORMAT_INLINE static UINTN HexDigitCount(UINT64 Value) {
  return static_cast<UINTN>(67 - __builtin_clzll(Value | 1)) / 4;
}

// Digits into Scratch behind a zero byte, least significant first; returns
// their number, at least one.
FORMAT_INLINE static UINTN RenderDigits(UINT8 *Scratch, UINT64 Value, bool Hex) {
  Scratch[0] = 0;
  UINTN Digits = 0;
  if (Hex) {
    do {
      Scratch[++Digits] = static_cast<UINT8>(FormatDigits[Value & 0xF]);
      Value >>= 4;
    } while (Value != 0);
  } else if (Value <= 0xFFFFFFFFu) {
    UINT32 Small = static_cast<UINT32>(Value);
    do {
      Scratch[++Digits] = static_cast<UINT8>('0' + Small % 10);
      Small /= 10;
    } while (Small != 0);
  } else {
    do {
      Scratch[++Digits] = static_cast<UINT8>('0' + Value % 10);
      Value /= 10;
    } while (Value != 0);
  }
  return Digits;
}

// The flags each number conversion sets, FMT_BACKWARD_TEXT marking them all,
// indexed by the conversion character; 0 for every other character. A table
// rather than a switch: one load, no indirect jump.
struct NumberConversionTable {
  UINT16 Flags['x' + 1];
};

constexpr NumberConversionTable MakeNumberConversionTable() {
  NumberConversionTable Table = {};
  Table.Flags[UINTN{'d'}] = FMT_BACKWARD_TEXT;
  Table.Flags[UINTN{'u'}] = FMT_BACKWARD_TEXT | FMT_UNSIGNED;
  Table.Flags[UINTN{'x'}] = FMT_BACKWARD_TEXT | FMT_HEX;
  Table.Flags[UINTN{'X'}] = FMT_BACKWARD_TEXT | FMT_HEX | FMT_ZERO_FILL;
  Table.Flags[UINTN{'p'}] = FMT_BACKWARD_TEXT | FMT_HEX | FMT_ZERO_FILL | FMT_64BIT_VALUE;
  return Table;
}

constexpr NumberConversionTable NumberConversions = MakeNumberConversionTable();

FORMAT_INLINE static UINTN NumberConversionFlags(UINTN Conversion) {
  return Conversion <= 'x' ? NumberConversions.Flags[Conversion] : 0;
}

// "d" reads its slot signed, the others unsigned; 32 bits unless 64 are asked for.
FORMAT_INLINE static UINT64 NumberValue(UINTN Flags, UINT64 Slot) {
  if ((Flags & FMT_64BIT_VALUE) != 0) {
    return Slot;
  }
  if ((Flags & (FMT_HEX | FMT_UNSIGNED)) != 0) {
    return static_cast<UINT32>(Slot);
  }
  return static_cast<UINT64>(static_cast<INT64>(static_cast<INT32>(static_cast<UINT32>(Slot))));
}

// Digits straight from the value, most significant first, one at a time up
// to the end position.
template <typename Shape>
FORMAT_INLINE static void PutHexDigits(Sink<Shape> &Out, UINT64 Value, UINTN Digits) {
  for (UINTN Shift = Digits * 4;
       Shift > 0 && Out.Put(static_cast<UINT8>(FormatDigits[(Value >> (Shift - 4)) & 0xF]));) {
    Shift -= 4;
  }
}

template <typename Shape>
FORMAT_INLINE static void PutDecimalDigits(Sink<Shape> &Out, UINT64 Value) {
  UINT8 Scratch[FormatScratchSize];
  const UINT8 *Digit = Scratch + RenderDigits(Scratch, Value, false);
  while (*Digit != 0 && Out.Put(*Digit)) {
    Digit--;
  }
}

// "00" to "99", two characters each.
struct DigitPairTable {
  CHAR8 Text[200];
};

constexpr DigitPairTable MakeDigitPairTable() {
  DigitPairTable Table = {};
  for (UINTN Index = 0; Index < 100; Index++) {
    Table.Text[2 * Index] = static_cast<CHAR8>('0' + Index / 10);
    Table.Text[2 * Index + 1] = static_cast<CHAR8>('0' + Index % 10);
  }
  return Table;
}

constexpr DigitPairTable DigitPairs = MakeDigitPairTable();

// The same pairs as two little-endian UTF-16 units each: one load and one
// store put two digits into UTF-16 output. Only the host build has it.
struct WideDigitPairTable {
  UINT32 Units[100];
};

constexpr WideDigitPairTable MakeWideDigitPairTable() {
  WideDigitPairTable Table = {};
  for (UINTN Index = 0; Index < 100; Index++) {
    Table.Units[Index] = static_cast<UINT32>(DigitPairs.Text[2 * Index]) |
                         static_cast<UINT32>(DigitPairs.Text[2 * Index + 1]) << 16;
  }
  return Table;
}

constexpr WideDigitPairTable WideDigitPairs = MakeWideDigitPairTable();

// The Digits digits of a 32-bit value at At; 32-bit division is the cheaper
// one, and one makes two digits.
template <typename Shape>
FORMAT_INLINE static void WriteDecimal32(Sink<Shape> &Out, UINT8 *At, UINT32 Value, UINTN Digits) {
  const UINTN Step = Out.Mode.OutputStep;
  UINTN Index = Digits;
  for (; Index >= 2; Index -= 2) {
    if (FormatForSpeed && Step == 2) {
      __builtin_memcpy(At + (Index - 2) * Step, &WideDigitPairs.Units[Value % 100], sizeof(UINT32));
    } else {
      const CHAR8 *Pair = DigitPairs.Text + 2 * (Value % 100);
      Out.Store(At + (Index - 1) * Step, static_cast<UINT8>(Pair[1]));
      Out.Store(At + (Index - 2) * Step, static_cast<UINT8>(Pair[0]));
    }
    Value /= 100;
  }
  if (Index == 1) {
    Out.Store(At, static_cast<UINT8>('0' + Value));
  }
}

// The zeros and digits at once, when the room holds them all.
template <typename Shape>
FORMAT_INLINE static void WriteNumber(Sink<Shape> &Out, UINT64 Value, bool Hex, UINTN Digits, UINT64 Zeros) {
  const UINTN Step = Out.Mode.OutputStep;
  UINT8 *At = Out.Position;
  for (UINT64 Index = 0; Index < Zeros; Index++) {
    Out.Store(At + Index * Step, '0');
  }
  At += Zeros * Step;
  if (Hex) {
    for (UINTN Index = Digits; Index > 0; Index--) {
      Out.Store(At + (Index - 1) * Step, static_cast<UINT8>(FormatDigits[Value & 0xF]));
      Value >>= 4;
    }
  } else if (Value <= 0xFFFFFFFFu) {
    WriteDecimal32(Out, At, static_cast<UINT32>(Value), Digits);
  } else {
    for (UINTN Index = Digits; Index > 0; Index--) {
      Out.Store(At + (Index - 1) * Step, static_cast<UINT8>('0' + Value % 10));
      Value /= 10;
    }
  }
  Out.Position = At + Digits * Step;
}

// A number with no sign and no layout but zeros in front: Zeros, then its
// Digits. Counted without being rendered; Small says that Zeros is below 100,
// so that the count cannot overflow without saturation.
template <typename Shape>
FORMAT_INLINE static void PutNumber(Sink<Shape> &Out, UINT64 Value, bool Hex, UINTN Digits, UINT64 Zeros,
                                    bool Small) {
  bool Fits = Out.Mode.Writes && Out.Room() >= Zeros && Out.Room() - Zeros >= Digits;
  if (!Out.Mode.Writes || (Out.Mode.Counts && Fits)) {
    if (Small) {
      Out.Literal += Zeros + Digits;
    } else {
      Out.Count = SaturatingAdd(Out.Count, Zeros + Digits);
    }
  }
  if (!Out.Mode.Writes) {
    return;
  }
  if (Fits) {
    WriteNumber(Out, Value, Hex, Digits, Zeros);
    return;
  }
  // Cut at the end position; Fill and Put count what they are given.
  Out.Fill(Zeros, '0');
  if (Hex) {
    PutHexDigits(Out, Value, Digits);
  } else {
    PutDecimalDigits(Out, Value);
  }
}

// A 32-bit magnitude with no layout ("%d", "%u"): the digits straight
// when the room holds them, with no test of the value's width.
template <typename Shape>
FORMAT_INLINE static void PutDecimal32(Sink<Shape> &Out, UINT32 Value) {
  UINTN Digits = DecimalDigitCount32(Value);
  if (!Out.Mode.Writes || Out.Room() < Digits) {
    PutNumber(Out, Value, false, Digits, 0, true);
    return;
  }
  WriteDecimal32(Out, Out.Position, Value, Digits);
  Out.Position += Digits * Out.Mode.OutputStep;
  if (Out.Mode.Counts) {
    Out.Literal += Digits;
  }
}

// The short forms with "0" and a width of one or two digits, or "l", or both.
template <typename Shape>
FORMAT_INLINE static const UINT8 *ShortNumberWithWidth(Sink<Shape> &Out, const UINT8 *Format,
                                                       ArgumentCursor &Arguments) {
  const UINTN Step = Out.Mode.FormatStep;
  UINTN First = ReadUnit(Format, Step);
  UINT64 Width = 0;
  if (First == '0') {
    Width = ReadUnit(Format + Step, Step) - '0';
    if (Width < 1 || Width > 9) {
      return nullptr;
    }
    Format += 2 * Step;
    UINT64 Second = ReadUnit(Format, Step) - '0';
    if (Second <= 9) {
      Width = Width * 10 + Second;
      Format += Step;
    }
    First = ReadUnit(Format, Step);
  }
  bool Long = First == 'l';
  if (Long) {
    Format += Step;
    First = ReadUnit(Format, Step);
  }
  bool Hex = First == 'x' || First == 'X';
  if (!Hex && First != 'd' && First != 'u') {
    return nullptr;
  }
  UINT64 Slot = Arguments.Take();
  UINT64 Value = Long ? Slot : static_cast<UINT32>(Slot);
  bool Negative = Long ? static_cast<INT64>(Value) < 0 : static_cast<INT32>(Value) < 0;
  if (First == 'd' && Negative) {
    Out.Put('-');
    Value = Long ? 0 - Value : static_cast<UINT64>(-static_cast<INT64>(static_cast<INT32>(Value)));
    Width = Width > 0 ? Width - 1 : 0;
  }
  UINTN Digits = Hex ? HexDigitCount(Value) : DecimalDigitCount(Value);
  PutNumber(Out, Value, Hex, Digits, Width > Digits ? Width - Digits : 0, true);
  return Format + Step;
}

// "%x", "%X", "%d" and "%u", each with "l" in front or not, and the same
// after "0" and a width of one or two digits ("%02x", "%016lx"): the
// directives of nearly every printer, read without the general directive
// reader. They take the same slot and give the same text as the full rules.
// Returns the position after the directive, or null for any other one.
template <typename Shape>
FORMAT_INLINE static const UINT8 *ShortNumber(Sink<Shape> &Out, const UINT8 *Format,
                                              ArgumentCursor &Arguments) {
  const UINTN Step = Out.Mode.FormatStep;
  UINTN First = ReadUnit(Format, Step);
  if (First == 'x' || First == 'X') {
    UINT64 Value = static_cast<UINT32>(Arguments.Take());
    PutNumber(Out, Value, true, HexDigitCount(Value), 0, true);
    return Format + Step;
  }
  // "%02x" of a byte, the printers' commonest directive, is always two digits.
  if (First == '0' && ReadUnit(Format + Step, Step) == '2' &&
      (ReadUnit(Format + 2 * Step, Step) | 0x20) == 'x') {
    UINT64 Value = static_cast<UINT32>(Arguments.Take());
    if (Value >= 0x100 || (Out.Mode.Writes && Out.Room() < 2)) {
      UINTN Digits = HexDigitCount(Value);
      PutNumber(Out, Value, true, Digits, Digits < 2 ? 2 - Digits : 0, true);
    } else {
      if (Out.Mode.Writes) {
        Out.Store(Out.Position, static_cast<UINT8>(FormatDigits[Value >> 4]));
        Out.Store(Out.Position + Out.Mode.OutputStep, static_cast<UINT8>(FormatDigits[Value & 0xF]));
        Out.Position += 2 * Out.Mode.OutputStep;
      }
      if (Out.Mode.Counts) {
        Out.Literal += 2;
      }
    }
    return Format + 3 * Step;
  }
  if (First == 'd' || First == 'u') {
    UINT64 Value = static_cast<UINT32>(Arguments.Take());
    if (First == 'd' && static_cast<INT32>(Value) < 0) {
      Out.Put('-');
      Value = static_cast<UINT64>(-static_cast<INT64>(static_cast<INT32>(Value)));
    }
    PutDecimal32(Out, static_cast<UINT32>(Value));
    return Format + Step;
  }
  // Only a width or an "l" comes before the conversion of the other forms.
  if (First != '0' && First != 'l') {
    return nullptr;
  }
  return ShortNumberWithWidth(Out, Format, Arguments);
}

// The printers' usual numbers take a shorter path: no sign, grouping,
// alignment or precision, and either no width or zero fill to it ("%x", "%lx",
// "%02x", "%08X", "%d" of a value that is not negative). They come out as the
// digits with zeros in front up to the width, as the full rules give them;
// false for every other number, which the full rules then render.
template <typename Shape>
FORMAT_INLINE static bool PlainNumber(Sink<Shape> &Out, const Piece &Item, UINTN Flags, UINT64 Slot) {
  constexpr UINTN PlainFlags = FormatCallerFlags | PromiseFlags | FMT_64BIT_VALUE | FMT_ZERO_FILL |
                               FMT_HAS_WIDTH | FMT_HEX | FMT_UNSIGNED | FMT_BACKWARD_TEXT;
  if ((Flags & ~PlainFlags) != 0 || (Flags & (FMT_HAS_WIDTH | FMT_ZERO_FILL)) == FMT_HAS_WIDTH) {
    return false;
  }
  UINT64 Value = NumberValue(Flags, Slot);
  bool Hex = (Flags & FMT_HEX) != 0;
  if (!Hex && (Flags & FMT_UNSIGNED) == 0 && static_cast<INT64>(Value) < 0) {
    return false;
  }
  UINTN Digits = Hex ? HexDigitCount(Value) : DecimalDigitCount(Value);
  UINT64 Zeros = (Flags & FMT_HAS_WIDTH) != 0 && Item.Width > Digits ? FillLength(Item.Width - Digits) : 0;
  PutNumber(Out, Value, Hex, Digits, Zeros, false);
  return true;
}

// The sign prefix and the magnitude; decimal grouping turns zero fill off and
// drops the precision the directive held.
FORMAT_INLINE static UINT64 SignedValue(Piece &Number, UINTN &Flags, UINT64 Slot) {
  UINT64 Value = NumberValue(Flags, Slot);
  if ((Flags & FMT_PLUS_SIGN) != 0) {
    Number.Prefix = '+';
  } else if ((Flags & FMT_BLANK_SIGN) != 0) {
    Number.Prefix = ' ';
  }
  if ((Flags & FMT_HEX) != 0) {
    Flags &= ~FMT_GROUP_DIGITS;
    return Value;
  }
  if ((Flags & FMT_GROUP_DIGITS) != 0) {
    Flags &= ~FMT_ZERO_FILL;
    Number.Precision = 1;
  }
  // Unsigned negation gives the magnitude of the most negative value too.
  if ((Flags & FMT_UNSIGNED) == 0 && static_cast<INT64>(Value) < 0) {
    Number.Prefix = '-';
    Value = 0 - Value;
  }
  return Value;
}

// Every other number, by the full rules. Flags hold the conversion's flags;
// the digits are rendered only for a sink that writes.
FORMAT_INLINE static void SetNumber(Piece &Number, UINTN Conversion, UINTN Flags, UINT64 Slot, UINT8 *Scratch,
                                    bool Render) {
  if (Conversion == 'u') {
    Flags &= ~FMT_PLUS_SIGN;
  } else if (Conversion == 'p') {
    Flags &= ~(FMT_PLUS_SIGN | FMT_BLANK_SIGN);
  }
  UINT64 Value = SignedValue(Number, Flags, Slot);
  bool Hex = (Flags & FMT_HEX) != 0;
  if (Render) {
    Number.Digits = RenderDigits(Scratch, Value, Hex);
    Number.Text = Scratch + 1;
  } else {
    Number.Digits = Hex ? HexDigitCount(Value) : DecimalDigitCount(Value);
  }
  Number.Count = Value == 0 && Number.Precision == 0 ? 0 : Number.Digits;
  if ((Flags & FMT_GROUP_DIGITS) != 0 && Number.Count > 0) {
    Number.Count += (Number.Count - 1) / 3;
  }
  // The precision is a 64-bit number: one more than the largest is 0.
  if (Number.Prefix != 0) {
    Number.Count++;
    Number.Precision++;
  }
  if ((Flags & (FMT_ZERO_FILL | FMT_HAS_WIDTH | FMT_LEFT_ALIGN | FMT_HAS_PRECISION)) ==
      (FMT_ZERO_FILL | FMT_HAS_WIDTH)) {
    Number.Precision = Number.Width;
  }
  Number.Flags = Flags;
}
