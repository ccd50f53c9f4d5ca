#include "format/engine.h"

#include "format/texts.h"
#include "support/scan.h"

// The rendering of one format is inlined into a single loop, so that the
// output position and the format position stay in registers.
#define FORMAT_INLINE __attribute__((always_inline)) inline

constexpr UINTN CallerFlags = FMT_WIDE_OUTPUT | FMT_WIDE_FORMAT | FMT_COUNT_ONLY;

static const UINT8 *Bytes(const CHAR8 *Text) {
  return reinterpret_cast<const UINT8 *>(Text);
}
static UINT8 *Bytes(CHAR8 *Text) {
  return reinterpret_cast<UINT8 *>(Text);
}

constexpr const CHAR8 *NullStringText = "<null string>";
constexpr const CHAR8 *NullGuidText = "<null guid>";
constexpr const CHAR8 *NullTimeText = "<null time>";
constexpr const CHAR8 *LineBreakText = "\r\n";
constexpr const CHAR8 *CarriageReturnText = "\r";
constexpr const CHAR8 *EmptyText = "";

// Format characters and UTF-16 texts are little-endian units, copied out of
// memory so that they may lie at any alignment (a string inside a packed node).
template <UINTN Step>
FORMAT_INLINE static UINTN ReadUnit(const UINT8 *At) {
  if constexpr (Step == 2) {
    UINT16 Unit;
    __builtin_memcpy(&Unit, At, sizeof(Unit));
    return Unit;
  } else {
    return At[0];
  }
}

// Characters before the terminator, four to a turn of the loop: its branch
// back costs more than the tests.
template <UINTN Step>
FORMAT_INLINE static UINT64 StringLength(const UINT8 *Text) {
  UINT64 Length = 0;
  for (;; Length += 4) {
    const UINT8 *At = Text + Length * Step;
    if (ReadUnit<Step>(At) == 0) {
      return Length;
    }
    if (ReadUnit<Step>(At + Step) == 0) {
      return Length + 1;
    }
    if (ReadUnit<Step>(At + 2 * Step) == 0) {
      return Length + 2;
    }
    if (ReadUnit<Step>(At + 3 * Step) == 0) {
      return Length + 3;
    }
  }
}

// No more than Limit characters are looked at.
template <UINTN Step>
FORMAT_INLINE static UINT64 TextLength(const UINT8 *Text, UINT64 Limit) {
  UINT64 Length = 0;
  while (Length < Limit && ReadUnit<Step>(Text + Length * Step) != 0) {
    Length++;
  }
  return Length;
}

FORMAT_INLINE static UINT64 SaturatingAdd(UINT64 Left, UINT64 Right) {
  UINT64 Sum = Left + Right;
  return Sum < Left ? ~0ull : Sum;
}

UINT8 *FillRepeated(UINT8 *Position, UINT8 *EndPosition, INTN Count, UINTN Character, UINTN Step) {
  if (Step != 1 && Step != 2) {
    return Position;
  }
  for (; Count > 0 && EndPosition - Position >= static_cast<INTN>(Step); Count--) {
    Position[0] = static_cast<UINT8>(Character);
    if (Step == 2) {
      Position[1] = static_cast<UINT8>(Character >> 8);
    }
    Position += Step;
  }
  return Position;
}

// The slots behind a cursor of its own; a slot past the list reads as 0.
struct ArgumentCursor {
  FormatArguments List;
  UINTN Next;

  FORMAT_INLINE UINT64 Take() {
    UINT64 Slot = Next < List.Count ? List.Slots[Next] : 0;
    Next++;
    return Slot;
  }
};

// One text to emit with its layout. A number (FMT_BACKWARD_TEXT) has its sign in
// Prefix and its Digits in the scratch area, least significant first at Text;
// its Count covers the prefix, the digits and the commas.
struct Piece {
  UINTN Flags;
  UINT64 Width;
  UINT64 Precision;
  UINT64 Count;
  const UINT8 *Text;
  UINTN Prefix;
  UINTN Digits;
};

FORMAT_INLINE static UINTN DecimalDigitCount(UINT64 Value) {
  UINTN Digits = 1;
  for (; Value >= 10000; Value /= 10000) {
    Digits += 4;
  }
  if (Value >= 100) {
    Digits += 2;
    Value /= 100;
  }
  return Value >= 10 ? Digits + 1 : Digits;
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

// The characters a text takes: its layout's precision, widened to the width.
FORMAT_INLINE static UINT64 LaidOutLength(const Piece &Item) {
  UINT64 Precision = Item.Precision > Item.Count ? Item.Precision : Item.Count;
  return (Item.Flags & FMT_HAS_WIDTH) != 0 && Item.Width > Precision ? Item.Width : Precision;
}

// Counting: nothing is written. Directives add their laid-out length at once,
// saturating rather than wrapping, so a huge width can never look small; the
// literal characters, at most two for each of the 1,000,000 format characters,
// are counted apart and cannot overflow.
struct CountingSink {
  static constexpr bool Writes = false;
  UINT64 Count;
  UINT64 Literal;

  bool Full() const { return false; }
  bool Put(UINTN) {
    Literal++;
    return true;
  }
  FORMAT_INLINE void LineBreak(const CHAR8 *Text) { Literal += Text[1] != 0 ? 2 : 1; }
  void Add(UINT64 Length) { Count = SaturatingAdd(Count, Length); }
  FORMAT_INLINE void Emit(const Piece &Item) { Add(LaidOutLength(Item)); }
  template <UINTN TextStep>
  FORMAT_INLINE void CopyString(const UINT8 *Text) {
    Add(StringLength<TextStep>(Text));
  }
  UINT64 Total() const { return SaturatingAdd(Count, Literal); }
};

// Printing: every character is written only while the position is before the
// end position, the slot kept for the terminator.
template <UINTN Step>
struct WritingSink {
  static constexpr bool Writes = true;
  UINT8 *Position;
  UINT8 *EndPosition;

  bool Full() const { return Position >= EndPosition; }

  FORMAT_INLINE static void Store(UINT8 *At, UINTN Character) {
    At[0] = static_cast<UINT8>(Character);
    if constexpr (Step == 2) {
      At[1] = static_cast<UINT8>(Character >> 8);
    }
  }

  // False, writing nothing, once the end position is reached.
  FORMAT_INLINE bool Put(UINTN Character) {
    if (Position >= EndPosition) {
      return false;
    }
    Store(Position, Character);
    Position += Step;
    return true;
  }

  FORMAT_INLINE void LineBreak(const CHAR8 *Text) { Copy<1>(Bytes(Text), Text[1] != 0 ? 2 : 1); }

  // The room left bounds the repeat count, which may exceed what INTN holds.
  FORMAT_INLINE void Fill(UINT64 Repeat, UINTN Character) {
    if (Repeat == 0) {
      return;
    }
    UINT64 Room = static_cast<UINT64>(EndPosition - Position) / Step;
    Position = FillRepeated(Position, EndPosition, static_cast<INTN>(Repeat < Room ? Repeat : Room),
                            Character, Step);
  }

  // As many characters as the room before the end position holds, in one
  // counted loop that the compiler can widen.
  template <UINTN TextStep>
  FORMAT_INLINE void Copy(const UINT8 *Text, UINT64 Length) {
    UINT64 Room = static_cast<UINT64>(EndPosition - Position) / Step;
    if (Length > Room) {
      Length = Room;
    }
    for (UINT64 Index = 0; Index < Length; Index++) {
      Store(Position + Index * Step, ReadUnit<TextStep>(Text + Index * TextStep));
    }
    Position += Length * Step;
  }

  // A whole string with no width or precision.
  template <UINTN TextStep>
  FORMAT_INLINE void CopyString(const UINT8 *Text) {
    Copy<TextStep>(Text, StringLength<TextStep>(Text));
  }

  // Digits straight from the value, most significant first.
  FORMAT_INLINE void HexDigits(UINT64 Value, UINTN Digits) {
    for (UINTN Shift = Digits * 4;
         Shift > 0 && Put(static_cast<UINT8>(FormatDigits[(Value >> (Shift - 4)) & 0xF]));) {
      Shift -= 4;
    }
  }

  FORMAT_INLINE void DecimalDigits(UINT8 *Scratch, UINT64 Value) {
    const UINT8 *Digit = Scratch + RenderDigits(Scratch, Value, false);
    while (*Digit != 0 && Put(*Digit)) {
      Digit--;
    }
  }

  // The digits from the most significant. Under grouping a counter that starts
  // at (3 - digits mod 3) mod 3 puts a "," after every third digit but the last.
  FORMAT_INLINE void Digits(const Piece &Number) {
    UINT64 Positions = Number.Count - (Number.Prefix != 0);
    const UINT8 *Digit = Number.Text + Number.Digits - 1;
    if ((Number.Flags & FMT_GROUP_DIGITS) == 0) {
      for (; Positions > 0 && Put(*Digit); Positions--) {
        Digit--;
      }
      return;
    }
    UINTN Group = (3 - Number.Digits % 3) % 3;
    while (Positions > 0 && Put(*Digit--)) {
      Positions--;
      if (++Group == 3) {
        Group = 0;
        if (Positions > 0) {
          Put(',');
          Positions--;
        }
      }
    }
  }

  FORMAT_INLINE void Emit(const Piece &Item) {
    UINT64 Precision = Item.Precision > Item.Count ? Item.Precision : Item.Count;
    UINT64 Padding = LaidOutLength(Item) - Precision;
    if ((Item.Flags & FMT_LEFT_ALIGN) == 0) {
      Fill(Padding, ' ');
    }
    if ((Item.Flags & FMT_BACKWARD_TEXT) != 0) {
      if (Item.Prefix != 0) {
        Put(Item.Prefix);
      }
      Fill(Precision - Item.Count, '0');
      Digits(Item);
    } else {
      // A precision longer than the text puts blanks in front of it.
      Fill(Precision - Item.Count, ' ');
      if ((Item.Flags & FMT_WIDE_TEXT) != 0) {
        Copy<2>(Item.Text, Item.Count);
      } else {
        Copy<1>(Item.Text, Item.Count);
      }
    }
    if ((Item.Flags & FMT_LEFT_ALIGN) != 0) {
      Fill(Padding, ' ');
    }
  }
};

// A text that is not a number: as many characters as it has before its
// terminator, no more than the precision when one is given.
FORMAT_INLINE static void SetText(Piece &Item, const UINT8 *Characters, UINTN WideFlag) {
  Item.Flags |= WideFlag;
  Item.Text = Characters;
  if ((Item.Flags & FMT_HAS_PRECISION) != 0) {
    Item.Count =
        WideFlag != 0 ? TextLength<2>(Characters, Item.Precision) : TextLength<1>(Characters, Item.Precision);
  } else {
    Item.Count = WideFlag != 0 ? StringLength<2>(Characters) : StringLength<1>(Characters);
  }
}

// One UTF-16 character, held in Scratch; the character 0 is an empty text.
FORMAT_INLINE static void SetCharacter(Piece &Item, CHAR8 *Scratch, UINTN Character) {
  UINT8 *Unit = Bytes(Scratch);
  Unit[0] = static_cast<UINT8>(Character);
  Unit[1] = static_cast<UINT8>(Character >> 8);
  Unit[2] = 0;
  Unit[3] = 0;
  SetText(Item, Unit, FMT_WIDE_TEXT);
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

// The printers' usual numbers take a shorter path: no sign, grouping,
// alignment or precision, and either no width or zero fill to it ("%x", "%lx",
// "%02x", "%08X", "%d" of a value that is not negative). They come out as the
// digits with zeros in front up to the width, as the full rules give them;
// false for every other number, which the full rules then render.
template <typename Sink>
FORMAT_INLINE static bool PlainNumber(Sink &Out, const Piece &Item, UINTN Flags, UINT64 Slot,
                                      CHAR8 *Scratch) {
  constexpr UINTN PlainFlags = CallerFlags | FMT_64BIT_VALUE | FMT_ZERO_FILL | FMT_HAS_WIDTH | FMT_HEX |
                               FMT_UNSIGNED | FMT_BACKWARD_TEXT;
  if ((Flags & ~PlainFlags) != 0 || (Flags & (FMT_HAS_WIDTH | FMT_ZERO_FILL)) == FMT_HAS_WIDTH) {
    return false;
  }
  UINT64 Value = NumberValue(Flags, Slot);
  bool Hex = (Flags & FMT_HEX) != 0;
  if (!Hex && (Flags & FMT_UNSIGNED) == 0 && static_cast<INT64>(Value) < 0) {
    return false;
  }
  UINTN Digits = Hex ? HexDigitCount(Value) : DecimalDigitCount(Value);
  UINT64 Zeros = (Flags & FMT_HAS_WIDTH) != 0 && Item.Width > Digits ? Item.Width - Digits : 0;
  if constexpr (Sink::Writes) {
    Out.Fill(Zeros, '0');
    if (Hex) {
      Out.HexDigits(Value, Digits);
    } else {
      Out.DecimalDigits(Bytes(Scratch), Value);
    }
  } else {
    Out.Add(Zeros + Digits);
  }
  return true;
}

// Every other number, by the full rules. Flags hold the conversion's flags.
template <bool Render>
FORMAT_INLINE static void SetNumber(Piece &Number, UINTN Conversion, UINTN Flags, UINT64 Slot,
                                    CHAR8 *Scratch) {
  if (Conversion == 'u') {
    Flags &= ~FMT_PLUS_SIGN;
  } else if (Conversion == 'p') {
    Flags &= ~(FMT_PLUS_SIGN | FMT_BLANK_SIGN);
  }
  UINT64 Value = NumberValue(Flags, Slot);
  if ((Flags & FMT_PLUS_SIGN) != 0) {
    Number.Prefix = '+';
  } else if ((Flags & FMT_BLANK_SIGN) != 0) {
    Number.Prefix = ' ';
  }
  bool Hex = (Flags & FMT_HEX) != 0;
  if (Hex) {
    Flags &= ~FMT_GROUP_DIGITS;
  } else {
    // Grouping turns zero fill off and drops the precision the directive held.
    if ((Flags & FMT_GROUP_DIGITS) != 0) {
      Flags &= ~FMT_ZERO_FILL;
      Number.Precision = 1;
    }
    // Unsigned negation gives the magnitude of the most negative value too.
    if ((Flags & FMT_UNSIGNED) == 0 && static_cast<INT64>(Value) < 0) {
      Number.Prefix = '-';
      Value = 0 - Value;
    }
  }
  if constexpr (Render) {
    Number.Digits = RenderDigits(Bytes(Scratch), Value, Hex);
    Number.Text = Bytes(Scratch) + 1;
  } else {
    Number.Digits = Hex ? HexDigitCount(Value) : DecimalDigitCount(Value);
  }
  Number.Count = Value == 0 && Number.Precision == 0 ? 0 : Number.Digits;
  if ((Flags & FMT_GROUP_DIGITS) != 0 && Number.Count > 0) {
    Number.Count += (Number.Count - 1) / 3;
  }
  if (Number.Prefix != 0) {
    Number.Count++;
    Number.Precision = SaturatingAdd(Number.Precision, 1);
  }
  if ((Flags & (FMT_ZERO_FILL | FMT_HAS_WIDTH | FMT_LEFT_ALIGN | FMT_HAS_PRECISION)) ==
      (FMT_ZERO_FILL | FMT_HAS_WIDTH)) {
    Number.Precision = Number.Width;
  }
  Number.Flags = Flags;
}

FORMAT_INLINE static void SetWidthOrPrecision(Piece &Item, UINT64 Value) {
  if ((Item.Flags & FMT_HAS_PRECISION) != 0) {
    Item.Precision = Value;
  } else {
    Item.Width = Value;
    Item.Flags |= FMT_HAS_WIDTH;
  }
}

FORMAT_INLINE static bool IsDigit(UINTN Character) {
  return Character >= '0' && Character <= '9';
}

// Reads the flags, width and precision after a "%"; returns the position of
// the conversion character.
template <UINTN FormatStep>
FORMAT_INLINE static const UINT8 *ReadDirective(Piece &Item, const UINT8 *Format, ArgumentCursor &Arguments) {
  for (;;) {
    UINTN Character = ReadUnit<FormatStep>(Format);
    // Every flag, digit and "*" lies at or below "L": most directives end here.
    if (Character > 'L' && Character != 'l') {
      return Format;
    }
    if (IsDigit(Character)) {
      if (Character == '0' && (Item.Flags & FMT_HAS_PRECISION) == 0) {
        Item.Flags |= FMT_ZERO_FILL;
      }
      // Modulo 2^64, as an unsigned number.
      UINT64 Number = 0;
      do {
        Number = Number * 10 + (Character - '0');
        Format += FormatStep;
        Character = ReadUnit<FormatStep>(Format);
      } while (IsDigit(Character));
      SetWidthOrPrecision(Item, Number);
      continue;
    }
    switch (Character) {
      case '-':
        Item.Flags |= FMT_LEFT_ALIGN;
        break;
      case '+':
        Item.Flags |= FMT_PLUS_SIGN;
        break;
      case ' ':
        Item.Flags |= FMT_BLANK_SIGN;
        break;
      case ',':
        Item.Flags |= FMT_GROUP_DIGITS;
        break;
      case 'l':
      case 'L':
        Item.Flags |= FMT_64BIT_VALUE;
        break;
      case '.':
        Item.Flags |= FMT_HAS_PRECISION;
        break;
      case '*':
        SetWidthOrPrecision(Item, Arguments.Take());
        break;
      default:
        return Format;
    }
    Format += FormatStep;
  }
}

// A newline, alone or followed by a carriage return, and a carriage return
// followed by a newline both print CR LF; a carriage return alone prints CR.
// Returns the position after the characters consumed.
template <UINTN FormatStep>
FORMAT_INLINE static const UINT8 *LineBreak(const UINT8 *Format, const CHAR8 *&Text) {
  UINTN First = ReadUnit<FormatStep>(Format);
  UINTN Second = ReadUnit<FormatStep>(Format + FormatStep);
  if (First == '\n' || Second == '\n') {
    Text = LineBreakText;
    bool Pair = First == '\n' ? Second == '\r' : true;
    return Format + (Pair ? 2 : 1) * FormatStep;
  }
  Text = CarriageReturnText;
  return Format + FormatStep;
}

// One directive, from the character after the "%"; returns the position after
// it, or at the format's terminator when that ended the directive.
template <UINTN FormatStep, typename Sink>
FORMAT_INLINE static const UINT8 *Directive(Sink &Out, const UINT8 *Format, UINTN CallerBits,
                                            ArgumentCursor &Arguments) {
  Piece Item = {CallerBits, 0, 1, 0, nullptr, 0, 0};
  Format = ReadDirective<FormatStep>(Item, Format, Arguments);
  UINTN Conversion = ReadUnit<FormatStep>(Format);
  const UINT8 *Next = Format + FormatStep;
  CHAR8 Scratch[FormatScratchSize];
  UINTN NumberFlags = NumberConversionFlags(Conversion);
  if (NumberFlags != 0) {
    UINT64 Slot = Arguments.Take();
    if (!PlainNumber(Out, Item, Item.Flags | NumberFlags, Slot, Scratch)) {
      SetNumber<Sink::Writes>(Item, Conversion, Item.Flags | NumberFlags, Slot, Scratch);
      Out.Emit(Item);
    }
    return Next;
  }
  switch (Conversion) {
    case 'a':
    case 's':
    case 'S': {
      if ((Item.Flags & FMT_HAS_PRECISION) == 0) {
        Item.Precision = 0;
      }
      const UINT8 *String = reinterpret_cast<const UINT8 *>(Arguments.Take());
      if (String == nullptr) {
        SetText(Item, Bytes(NullStringText), 0);
        break;
      }
      // Without width or precision the string is all there is to emit.
      if ((Item.Flags & (FMT_HAS_WIDTH | FMT_HAS_PRECISION)) == 0) {
        if (Conversion == 'a') {
          Out.template CopyString<1>(String);
        } else {
          Out.template CopyString<2>(String);
        }
        return Next;
      }
      SetText(Item, String, Conversion == 'a' ? 0 : FMT_WIDE_TEXT);
      break;
    }
    case 'c':
      SetCharacter(Item, Scratch, Arguments.Take() & 0xFFFF);
      break;
    case 'g': {
      const EFI_GUID *Guid = reinterpret_cast<const EFI_GUID *>(Arguments.Take());
      if (Guid == nullptr) {
        SetText(Item, Bytes(NullGuidText), 0);
        break;
      }
      // Every GUID text has the same length, so counting need not render it.
      Item.Text = Sink::Writes ? Bytes(GuidText(Scratch, Guid)) : nullptr;
      Item.Count = GuidTextLength;
      if ((Item.Flags & FMT_HAS_PRECISION) != 0 && Item.Precision < Item.Count) {
        Item.Count = Item.Precision;
      }
      break;
    }
    case 't': {
      const EFI_TIME *Time = reinterpret_cast<const EFI_TIME *>(Arguments.Take());
      SetText(Item, Bytes(Time == nullptr ? NullTimeText : TimeText(Scratch, Time)), 0);
      break;
    }
    case 'r':
      SetText(Item, Bytes(StatusText(Scratch, Arguments.Take())), 0);
      break;
    case '\n':
    case '\r': {
      const CHAR8 *Break;
      Next = LineBreak<FormatStep>(Format, Break);
      SetText(Item, Bytes(Break), 0);
      break;
    }
    case 0:
      // The terminator ends the directive: only the fill to a width is printed.
      Item.Precision = 0;
      SetText(Item, Bytes(EmptyText), 0);
      Next = Format;
      break;
    default:
      // Any other character, "%" included, prints itself.
      SetCharacter(Item, Scratch, Conversion);
      break;
  }
  Out.Emit(Item);
  return Next;
}

template <UINTN FormatStep, typename Sink>
static void Render(Sink &Out, const UINT8 *Format, UINTN CallerBits, ArgumentCursor &Arguments) {
  for (;;) {
    UINTN Character = ReadUnit<FormatStep>(Format);
    // Every character above "%" is literal: the common case takes one test,
    // and a full buffer ends the rendering.
    for (; Character > '%'; Character = ReadUnit<FormatStep>(Format)) {
      if (!Out.Put(Character)) {
        return;
      }
      Format += FormatStep;
    }
    if (Character == '%' && !Out.Full()) {
      Format = Directive<FormatStep>(Out, Format + FormatStep, CallerBits, Arguments);
      continue;
    }
    if (Character == 0 || Out.Full()) {
      return;
    }
    if (Character == '\n' || Character == '\r') {
      const CHAR8 *Break;
      Format = LineBreak<FormatStep>(Format, Break);
      Out.LineBreak(Break);
    } else {
      Out.Put(Character);
      Format += FormatStep;
    }
  }
}

template <typename Sink>
static void RenderFormat(Sink &Out, const VOID *Format, UINTN CallerBits, ArgumentCursor &Arguments) {
  const UINT8 *Characters = static_cast<const UINT8 *>(Format);
  if ((CallerBits & FMT_WIDE_FORMAT) != 0) {
    Render<2>(Out, Characters, CallerBits, Arguments);
  } else {
    Render<1>(Out, Characters, CallerBits, Arguments);
  }
}

template <UINTN Step>
static UINTN Print(VOID *Buffer, UINTN BufferSize, const VOID *Format, UINTN CallerBits,
                   ArgumentCursor &Arguments) {
  UINT8 *Start = static_cast<UINT8 *>(Buffer);
  WritingSink<Step> Out = {Start, Start + (BufferSize - 1) * Step};
  RenderFormat(Out, Format, CallerBits, Arguments);
  Out.Position[0] = 0;
  if constexpr (Step == 2) {
    Out.Position[1] = 0;
  }
  return static_cast<UINTN>(Out.Position - Start) / Step;
}

static bool FormatTooLong(const VOID *Format, UINTN CallerBits) {
  if ((CallerBits & FMT_WIDE_FORMAT) != 0) {
    return BoundedLength(static_cast<const CHAR16 *>(Format), FormatMaximumSize + 1) > FormatMaximumSize;
  }
  return BoundedAsciiLength(static_cast<const CHAR8 *>(Format)) > FormatMaximumSize;
}

UINTN FormatToBuffer(VOID *Buffer, UINTN BufferSize, UINTN Flags, const VOID *Format,
                     FormatArguments Arguments) {
  UINTN CallerBits = Flags & CallerFlags;
  bool Counting = (CallerBits & FMT_COUNT_ONLY) != 0;
  if (BufferSize > 0 && !Counting && Buffer == nullptr) {
    return 0;
  }
  if ((BufferSize > 0 || Counting) && Format == nullptr) {
    return 0;
  }
  if (BufferSize > FormatMaximumSize) {
    return 0;
  }
  if (Format == nullptr || FormatTooLong(Format, CallerBits)) {
    return 0;
  }
  if (Arguments.Slots == nullptr) {
    Arguments.Count = 0;
  }
  ArgumentCursor Cursor = {Arguments, 0};
  if (Counting) {
    // Counting never moves the output position: a buffer of one character is
    // full before the first format character.
    if (BufferSize == 1) {
      return 0;
    }
    CountingSink Out = {0, 0};
    RenderFormat(Out, Format, CallerBits, Cursor);
    return Out.Total();
  }
  if (BufferSize == 0) {
    return 0;
  }
  if ((CallerBits & FMT_WIDE_OUTPUT) != 0) {
    return Print<2>(Buffer, BufferSize, Format, CallerBits, Cursor);
  }
  return Print<1>(Buffer, BufferSize, Format, CallerBits, Cursor);
}
