// The directive reader and the main loop of the format engine, and its entry.
#include "format/engine.h"

#include "format/numbers.h"
#include "format/sink.h"
#include "format/texts.h"

static const UINT8 *Bytes(const CHAR8 *Text) {
  return reinterpret_cast<const UINT8 *>(Text);
}

constexpr CHAR8 NullStringText[] = "<null string>";
constexpr CHAR8 NullGuidText[] = "<null guid>";
constexpr const CHAR8 *NullTimeText = "<null time>";
constexpr const CHAR8 *LineBreakText = "\r\n";
constexpr const CHAR8 *CarriageReturnText = "\r";
constexpr const CHAR8 *EmptyText = "";

UINT8 *FillRepeated(UINT8 *Position, UINT8 *EndPosition, INTN Count, UINTN Character, UINTN Step) {
  return RepeatCharacter(Position, EndPosition, Count, Character, Step);
}

// A text that is not a number: as many characters as it has before its
// terminator, no more than the precision when one is given.
FORMAT_INLINE static void SetText(Piece &Item, const UINT8 *Characters, UINTN WideFlag) {
  Item.Flags |= WideFlag;
  Item.Text = Characters;
  UINT64 Limit = (Item.Flags & FMT_HAS_PRECISION) != 0 ? Item.Precision : ~0ull;
  Item.Count = TextLengthWithin(Characters, WideFlag != 0 ? 2 : 1, Limit);
}

// One UTF-16 character, held in Scratch; the character 0 is an empty text.
FORMAT_INLINE static void SetCharacter(Piece &Item, UINT8 *Scratch, UINTN Character) {
  Scratch[0] = static_cast<UINT8>(Character);
  Scratch[1] = static_cast<UINT8>(Character >> 8);
  Scratch[2] = 0;
  Scratch[3] = 0;
  SetText(Item, Scratch, FMT_WIDE_TEXT);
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

// The flag that a flag character sets, 0 for any other character.
FORMAT_INLINE static UINTN FlagOf(UINTN Character) {
  switch (Character) {
    case '-':
      return FMT_LEFT_ALIGN;
    case '+':
      return FMT_PLUS_SIGN;
    case ' ':
      return FMT_BLANK_SIGN;
    case ',':
      return FMT_GROUP_DIGITS;
    case 'l':
    case 'L':
      return FMT_64BIT_VALUE;
    case '.':
      return FMT_HAS_PRECISION;
    default:
      return 0;
  }
}

// A run of decimal digits, modulo 2^64; returns the position after it.
FORMAT_INLINE static const UINT8 *ReadNumber(Piece &Item, const UINT8 *Format, UINTN Step) {
  UINTN Character = ReadUnit(Format, Step);
  if (Character == '0' && (Item.Flags & FMT_HAS_PRECISION) == 0) {
    Item.Flags |= FMT_ZERO_FILL;
  }
  UINT64 Number = 0;
  do {
    Number = Number * 10 + (Character - '0');
    Format += Step;
    Character = ReadUnit(Format, Step);
  } while (IsDigit(Character));
  SetWidthOrPrecision(Item, Number);
  return Format;
}

// Reads the flags, width and precision after a "%"; returns the position of
// the conversion character.
FORMAT_INLINE static const UINT8 *ReadDirective(Piece &Item, const UINT8 *Format, UINTN Step,
                                                ArgumentCursor &Arguments) {
  for (;;) {
    UINTN Character = ReadUnit(Format, Step);
    // Every flag, digit and "*" lies at or below "L": most directives end here.
    if (Character > 'L' && Character != 'l') {
      return Format;
    }
    if (IsDigit(Character)) {
      Format = ReadNumber(Item, Format, Step);
      continue;
    }
    if (Character == '*') {
      SetWidthOrPrecision(Item, Arguments.Take());
    } else {
      UINTN Flag = FlagOf(Character);
      if (Flag == 0) {
        return Format;
      }
      Item.Flags |= Flag;
    }
    Format += Step;
  }
}

// A newline, alone or followed by a carriage return, and a carriage return
// followed by a newline both print CR LF; a carriage return alone prints CR.
// Returns the position after the characters consumed.
FORMAT_INLINE static const UINT8 *LineBreak(const UINT8 *Format, UINTN Step, const CHAR8 *&Text) {
  UINTN First = ReadUnit(Format, Step);
  UINTN Second = ReadUnit(Format + Step, Step);
  if (First == '\n' || Second == '\n') {
    Text = LineBreakText;
    bool Pair = First == '\n' ? Second == '\r' : true;
    return Format + (Pair ? 2 : 1) * Step;
  }
  Text = CarriageReturnText;
  return Format + Step;
}

// "a", "s" and "S". Without width or precision the string is all there is to
// emit, and it is copied straight; true when it was.
template <typename Shape>
FORMAT_INLINE static bool SetString(Sink<Shape> &Out, Piece &Item, UINTN Conversion, const UINT8 *String) {
  if ((Item.Flags & FMT_HAS_PRECISION) == 0) {
    Item.Precision = 0;
  }
  if (String == nullptr) {
    SetText(Item, Bytes(NullStringText), 0);
    return false;
  }
  UINTN TextStep = Conversion == 'a' ? 1 : 2;
  if ((Item.Flags & (FMT_HAS_WIDTH | FMT_HAS_PRECISION)) == 0) {
    Out.CopyString(String, TextStep);
    return true;
  }
  SetText(Item, String, TextStep == 2 ? FMT_WIDE_TEXT : 0);
  return false;
}

// Every GUID text has the same length, so counting need not render it.
FORMAT_INLINE static void SetGuid(Piece &Item, CHAR8 (&Scratch)[FormatScratchSize], const EFI_GUID *Guid,
                                  bool Render) {
  if (Guid == nullptr) {
    SetText(Item, Bytes(NullGuidText), 0);
    return;
  }
  Item.Text = Render ? Bytes(GuidText(Scratch, Guid)) : nullptr;
  Item.Count = GuidTextLength;
  if ((Item.Flags & FMT_HAS_PRECISION) != 0 && Item.Precision < Item.Count) {
    Item.Count = Item.Precision;
  }
}

// The conversions that are not numbers. Returns the position after the
// directive, or at the format's terminator when that ended it.
template <typename Shape>
FORMAT_INLINE static const UINT8 *OtherConversion(Sink<Shape> &Out, Piece &Item, const UINT8 *Format,
                                                  ArgumentCursor &Arguments) {
  const UINTN Step = Out.Mode.FormatStep;
  UINTN Conversion = ReadUnit(Format, Step);
  const UINT8 *Next = Format + Step;
  CHAR8 Scratch[FormatScratchSize];
  switch (Conversion) {
    case 'a':
    case 's':
    case 'S':
      if (SetString(Out, Item, Conversion, reinterpret_cast<const UINT8 *>(Arguments.Take()))) {
        return Next;
      }
      break;
    case 'g':
      SetGuid(Item, Scratch, reinterpret_cast<const EFI_GUID *>(Arguments.Take()), Out.Mode.Writes);
      break;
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
      Next = LineBreak(Format, Step, Break);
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
      // "c" prints the low 16 bits of its slot; any other character, "%"
      // included, prints itself.
      SetCharacter(Item, reinterpret_cast<UINT8 *>(Scratch),
                   Conversion == 'c' ? Arguments.Take() & 0xFFFF : Conversion);
      break;
  }
  Out.Emit(Item);
  return Next;
}

// "%.*a", "%.*s" and "%.*S": blanks in front of the text up to the
// precision, as the full rules give them. A measured string is its
// precision's units.
template <typename Shape>
FORMAT_INLINE static void PutStringToPrecision(Sink<Shape> &Out, UINTN Conversion, UINTN CallerBits,
                                               ArgumentCursor &Arguments) {
  UINT64 Precision = Arguments.Take();
  const UINT8 *String = reinterpret_cast<const UINT8 *>(Arguments.Take());
  UINTN TextStep = Conversion == 'a' ? 1 : 2;
  if (String == nullptr) {
    String = Bytes(NullStringText);
    TextStep = 1;
  } else if ((CallerBits & FMT_MEASURED_STRINGS) != 0) {
    Out.Copy(String, TextStep, Precision);
    return;
  }
  UINT64 Length = TextLengthWithin(String, TextStep, Precision);
  Out.Fill(FillLength(Precision - Length), ' ');
  Out.Copy(String, TextStep, Length);
}

// A bare "%g": the GUID's text, rendered only for a sink that writes, or the
// placeholder of a null pointer.
template <typename Shape>
FORMAT_INLINE static void PutGuid(Sink<Shape> &Out, const EFI_GUID *Guid) {
  if (Guid == nullptr) {
    Out.Copy(Bytes(NullGuidText), 1, sizeof(NullGuidText) - 1);
    return;
  }
  CHAR8 Scratch[FormatScratchSize];
  Out.Copy(Out.Mode.Writes ? Bytes(GuidText(Scratch, Guid)) : nullptr, 1, GuidTextLength);
}

// A bare "%a", "%s" or "%S" is its whole string (a null pointer its
// placeholder), "%.*a", "%.*s" and "%.*S" the string to the precision, a bare
// "%g" its GUID, and a bare "%c" of a character other than 0 that character;
// the others of ShortNumber are numbers. Null for any other directive, which the general
// reader then reads.
template <typename Shape>
FORMAT_INLINE static const UINT8 *ShortDirective(Sink<Shape> &Out, const UINT8 *Format, UINTN CallerBits,
                                                 ArgumentCursor &Arguments) {
  if (const UINT8 *Next = ShortNumber(Out, Format, Arguments)) {
    return Next;
  }
  const UINTN Step = Out.Mode.FormatStep;
  auto IsStringConversion = [](UINTN Character) {
    return Character == 'a' || Character == 's' || Character == 'S';
  };
  UINTN First = ReadUnit(Format, Step);
  if (First == 'c') {
    UINTN Character = Arguments.Peek() & 0xFFFF;
    if (Character == 0) {
      return nullptr;
    }
    Arguments.Take();
    Out.Put(Character);
    return Format + Step;
  }
  if (First == '.' && ReadUnit(Format + Step, Step) == '*') {
    UINTN Conversion = ReadUnit(Format + 2 * Step, Step);
    if (!IsStringConversion(Conversion)) {
      return nullptr;
    }
    PutStringToPrecision(Out, Conversion, CallerBits, Arguments);
    return Format + 3 * Step;
  }
  if (First == 'g') {
    PutGuid(Out, reinterpret_cast<const EFI_GUID *>(Arguments.Take()));
    return Format + Step;
  }
  if (!IsStringConversion(First)) {
    return nullptr;
  }
  const UINT8 *String = reinterpret_cast<const UINT8 *>(Arguments.Take());
  if (String == nullptr) {
    Out.Copy(Bytes(NullStringText), 1, sizeof(NullStringText) - 1);
  } else {
    Out.CopyString(String, First == 'a' ? 1 : 2);
  }
  return Format + Step;
}

// A directive by the full rules, from the character after the "%"; returns
// the position after it.
template <typename Shape>
FORMAT_INLINE static const UINT8 *FullDirective(Sink<Shape> &Out, const UINT8 *Format, UINTN CallerBits,
                                                ArgumentCursor &Arguments) {
  const UINTN Step = Out.Mode.FormatStep;
  Piece Item = {CallerBits, 0, 1, 0, nullptr, 0, 0};
  Format = ReadDirective(Item, Format, Step, Arguments);
  UINTN NumberFlags = NumberConversionFlags(ReadUnit(Format, Step));
  if (NumberFlags == 0) {
    return OtherConversion(Out, Item, Format, Arguments);
  }
  UINT8 Scratch[FormatScratchSize];
  UINT64 Slot = Arguments.Take();
  if (!FormatForSpeed || !PlainNumber(Out, Item, Item.Flags | NumberFlags, Slot)) {
    SetNumber(Item, ReadUnit(Format, Step), Item.Flags | NumberFlags, Slot, Scratch, Out.Mode.Writes);
    Out.Emit(Item);
  }
  return Format + Step;
}

// The host's full rules, out of line: the rendering's loop then holds only
// the short directives and a string's head, and keeps its positions and
// cursor in registers. With the full rules inline, inlining the head of a
// bare string's copy slowed most printer rows by a quarter.
template <typename Shape>
__attribute__((noinline)) static const UINT8 *FullDirectiveOutOfLine(Sink<Shape> &Out, const UINT8 *Format,
                                                                     UINTN CallerBits,
                                                                     ArgumentCursor &Arguments) {
  return FullDirective(Out, Format, CallerBits, Arguments);
}

// One directive, from the character after the "%"; returns the position after it.
template <typename Shape>
FORMAT_INLINE static const UINT8 *Directive(Sink<Shape> &Out, const UINT8 *Format, UINTN CallerBits,
                                            ArgumentCursor &Arguments) {
  if constexpr (FormatForSpeed) {
    if (const UINT8 *Next = ShortDirective(Out, Format, CallerBits, Arguments)) {
      return Next;
    }
    // The call takes copies, so that the loop's own sink and cursor never
    // have their addresses taken.
    Sink<Shape> Full = Out;
    ArgumentCursor Cursor = Arguments;
    const UINT8 *Next = FullDirectiveOutOfLine(Full, Format, CallerBits, Cursor);
    Out = Full;
    Arguments = Cursor;
    return Next;
  }
  return FullDirective(Out, Format, CallerBits, Arguments);
}

// The literal characters up to the next "%", line break or terminator (all
// at or below "%"); false when a sink that stops at the end position is full.
template <typename Shape>
FORMAT_INLINE static bool Literals(Sink<Shape> &Out, const UINT8 *&Format) {
  const UINTN Step = Out.Mode.FormatStep;
  if (!Out.Mode.Writes) {
    const UINT8 *Start = Format;
    if constexpr (FormatForSpeed) {
      // Four a step: each unit is read only after the one before it was
      // found above "%", so never past the terminator.
      for (;; Format += 4 * Step) {
        if (ReadUnit(Format, Step) <= '%') {
          break;
        }
        if (ReadUnit(Format + Step, Step) <= '%') {
          Format += Step;
          break;
        }
        if (ReadUnit(Format + 2 * Step, Step) <= '%') {
          Format += 2 * Step;
          break;
        }
        if (ReadUnit(Format + 3 * Step, Step) <= '%') {
          Format += 3 * Step;
          break;
        }
      }
    } else {
      while (ReadUnit(Format, Step) > '%') {
        Format += Step;
      }
    }
    Out.Literal += static_cast<UINT64>(Format - Start) / Step;
    return true;
  }
  if constexpr (FormatForSpeed) {
    // One character between two directives, the printers' separators: the
    // second unit is read only after the first was found above "%".
    UINTN First = ReadUnit(Format, Step);
    if (First <= '%') {
      return true;
    }
    if (ReadUnit(Format + Step, Step) <= '%' && Out.Position < Out.EndPosition) {
      Out.Store(Out.Position, First);
      Out.Position += Out.Mode.OutputStep;
      if (Out.Mode.Counts) {
        Out.Literal++;
      }
      Format += Step;
      return true;
    }
    // Four a step while the room holds four: one test of the room for four
    // characters, each read only after the one before it was above "%".
    while (Out.Room() >= 4) {
      for (UINTN Index = 0; Index < 4; Index++, Format += Step) {
        UINTN Character = ReadUnit(Format, Step);
        if (Character <= '%') {
          return true;
        }
        Out.Store(Out.Position, Character);
        Out.Position += Out.Mode.OutputStep;
        if (Out.Mode.Counts) {
          Out.Literal++;
        }
      }
    }
  }
  for (UINTN Character = ReadUnit(Format, Step); Character > '%'; Character = ReadUnit(Format, Step)) {
    if (!Out.Put(Character)) {
      return false;
    }
    Format += Step;
  }
  return true;
}

// Returns the position where the rendering stopped: the format's terminator
// for a sink that counts.
template <typename Shape>
static const UINT8 *Render(Sink<Shape> &Out, const UINT8 *Format, UINTN CallerBits,
                           ArgumentCursor &Arguments) {
  const UINTN Step = Out.Mode.FormatStep;
  for (;;) {
    if (!Literals(Out, Format)) {
      return Format;
    }
    UINTN Character = ReadUnit(Format, Step);
    if (Character == 0 || Out.Full()) {
      return Format;
    }
    if (Character == '%') {
      Format = Directive(Out, Format + Step, CallerBits, Arguments);
    } else if (Character == '\n' || Character == '\r') {
      const CHAR8 *Break;
      Format = LineBreak(Format, Step, Break);
      Out.PutText(Break);
    } else {
      Out.Put(Character);
      Format += Step;
    }
  }
}

// Renders into Buffer (null when only counting) and terminates what it wrote;
// returns the count when the sink counts, else the characters written. A copy
// of its own for each shape, which the entry reaches by a tail call. A sink
// that only counts reads the whole format anyway, so the format's length is
// tested after the rendering, from where it stopped: 0 for one too long.
template <typename Shape>
__attribute__((noinline)) FORMAT_RENDERING_ALIGNED static UINTN Run(Shape Mode, VOID *Buffer,
                                                                    UINTN BufferSize, const VOID *Format,
                                                                    UINTN CallerBits,
                                                                    FormatArguments Arguments) {
  UINT8 *Start = static_cast<UINT8 *>(Buffer);
  UINT8 *End = Mode.Writes ? Start + (BufferSize - 1) * Mode.OutputStep : Start;
  Sink<Shape> Out = {Mode, Start, End, 0, 0};
  if (Arguments.Slots == nullptr) {
    Arguments.Count = 0;
  }
  ArgumentCursor Cursor = {Arguments, 0};
  const UINT8 *Stop = Render(Out, static_cast<const UINT8 *>(Format), CallerBits, Cursor);
  if (!Mode.Writes &&
      static_cast<UINTN>(Stop - static_cast<const UINT8 *>(Format)) / Mode.FormatStep > FormatMaximumSize) {
    return 0;
  }
  if (Mode.Writes) {
    Out.Store(Out.Position, 0);
  }
  return Mode.Counts ? Out.Total() : static_cast<UINTN>(Out.Position - Start) / Mode.OutputStep;
}

// The host's renderings each have a copy of their own; writing while counting
// on serves the accumulator, whose flag word is 0x140, and the other widths
// share the run-time copy. The image has only the run-time copy.
FORMAT_INLINE static UINTN Dispatch(bool Writes, bool Counts, VOID *Buffer, UINTN BufferSize,
                                    const VOID *Format, UINTN CallerBits, FormatArguments Arguments) {
  bool WideFormat = (CallerBits & FMT_WIDE_FORMAT) != 0;
  bool WideOutput = (CallerBits & FMT_WIDE_OUTPUT) != 0;
  if constexpr (FormatForSpeed) {
    if (!Writes) {
      return WideFormat
                 ? Run(FixedShape<2, 2, false, true>{}, Buffer, BufferSize, Format, CallerBits, Arguments)
                 : Run(FixedShape<1, 2, false, true>{}, Buffer, BufferSize, Format, CallerBits, Arguments);
    }
    if (!Counts && WideFormat) {
      return WideOutput
                 ? Run(FixedShape<2, 2, true, false>{}, Buffer, BufferSize, Format, CallerBits, Arguments)
                 : Run(FixedShape<2, 1, true, false>{}, Buffer, BufferSize, Format, CallerBits, Arguments);
    }
    if (!Counts) {
      return WideOutput
                 ? Run(FixedShape<1, 2, true, false>{}, Buffer, BufferSize, Format, CallerBits, Arguments)
                 : Run(FixedShape<1, 1, true, false>{}, Buffer, BufferSize, Format, CallerBits, Arguments);
    }
    if (WideFormat && WideOutput) {
      return Run(FixedShape<2, 2, true, true>{}, Buffer, BufferSize, Format, CallerBits, Arguments);
    }
  }
  RuntimeShape Mode = {WideFormat ? 2u : 1u, WideOutput ? 2u : 1u, Writes, Counts};
  return Run(Mode, Buffer, BufferSize, Format, CallerBits, Arguments);
}

// Measured no further than one unit past the limit. TextLengthWithin allows any
// alignment, as BoundedLength and BoundedAsciiLength do, and uses no unit past
// the terminator. One copy, for both entries that measure.
__attribute__((noinline)) static bool FormatTooLong(const VOID *Format, UINTN CallerBits) {
  UINTN Step = (CallerBits & FMT_WIDE_FORMAT) != 0 ? 2 : 1;
  return TextLengthWithin(static_cast<const UINT8 *>(Format), Step, FormatMaximumSize + 1) >
         FormatMaximumSize;
}

// The preconditions of every call but the format's length: a buffer where
// one is written, a format, a size within the limit.
FORMAT_INLINE static bool Acceptable(VOID *Buffer, UINTN BufferSize, bool Counting, const VOID *Format) {
  if (BufferSize > 0 && !Counting && Buffer == nullptr) {
    return false;
  }
  return BufferSize <= FormatMaximumSize && Format != nullptr;
}

// A null format is refused by the other preconditions, unmeasured.
FORMAT_INLINE static bool MeasuredTooLong(const VOID *Format, UINTN Flags) {
  return Format != nullptr && FormatTooLong(Format, Flags);
}

FORMAT_INLINE static UINTN PrintOrCount(VOID *Buffer, UINTN BufferSize, UINTN Flags, const VOID *Format,
                                        FormatArguments Arguments) {
  bool Counting = (Flags & FMT_COUNT_ONLY) != 0;
  if (!Acceptable(Buffer, BufferSize, Counting, Format)) {
    return 0;
  }
  // Counting never moves the output position: a buffer of one character is
  // full before the first format character. Printing into no room prints nothing.
  if ((Counting && BufferSize == 1) || (!Counting && BufferSize == 0)) {
    return 0;
  }
  return Dispatch(!Counting, Counting, Counting ? nullptr : Buffer, BufferSize, Format, Flags, Arguments);
}

FORMAT_INLINE static UINTN MeasureThenPrintOrCount(VOID *Buffer, UINTN BufferSize, UINTN Flags,
                                                   const VOID *Format, FormatArguments Arguments) {
  if ((Flags & (FMT_COUNT_ONLY | FMT_BOUNDED_FORMAT)) == 0 && MeasuredTooLong(Format, Flags)) {
    return 0;
  }
  return PrintOrCount(Buffer, BufferSize, Flags, Format, Arguments);
}

// The host measures out of line a format that is not known to be short
// enough and that a counting call does not measure as it renders: the entry
// of any other then calls nothing but the rendering, and saves no registers.
[[maybe_unused]] __attribute__((noinline)) static UINTN MeasuredPrintOrCount(VOID *Buffer, UINTN BufferSize,
                                                                             UINTN Flags, const VOID *Format,
                                                                             FormatArguments Arguments) {
  return MeasureThenPrintOrCount(Buffer, BufferSize, Flags, Format, Arguments);
}

// The image has the one copy, here.
UINTN FormatToBufferPromised(VOID *Buffer, UINTN BufferSize, UINTN Flags, const VOID *Format,
                             FormatArguments Arguments) {
  Flags &= FormatCallerFlags | PromiseFlags;
  if constexpr (FormatForSpeed) {
    if ((Flags & (FMT_COUNT_ONLY | FMT_BOUNDED_FORMAT)) == 0) {
      return MeasuredPrintOrCount(Buffer, BufferSize, Flags, Format, Arguments);
    }
    return PrintOrCount(Buffer, BufferSize, Flags, Format, Arguments);
  }
  return MeasureThenPrintOrCount(Buffer, BufferSize, Flags, Format, Arguments);
}

UINTN FormatToBuffer(VOID *Buffer, UINTN BufferSize, UINTN Flags, const VOID *Format,
                     FormatArguments Arguments) {
  return FormatToBufferPromised(Buffer, BufferSize, Flags & FormatCallerFlags, Format, Arguments);
}

// Writing while counting on takes no FMT_COUNT_ONLY.
constexpr UINTN WriteAndCountFlags = FMT_WIDE_OUTPUT | FMT_WIDE_FORMAT | PromiseFlags;

FORMAT_INLINE static UINTN WriteAndCountInline(VOID *Buffer, UINTN BufferSize, UINTN Flags,
                                               const VOID *Format, FormatArguments Arguments) {
  if (BufferSize == 0 || !Acceptable(Buffer, BufferSize, false, Format)) {
    return 0;
  }
  return Dispatch(true, true, Buffer, BufferSize, Format, Flags & WriteAndCountFlags, Arguments);
}

__attribute__((noinline)) static UINTN WriteAndCount(VOID *Buffer, UINTN BufferSize, UINTN Flags,
                                                     const VOID *Format, FormatArguments Arguments) {
  if ((Flags & FMT_BOUNDED_FORMAT) == 0 && MeasuredTooLong(Format, Flags)) {
    return 0;
  }
  return WriteAndCountInline(Buffer, BufferSize, Flags, Format, Arguments);
}

// The host takes a bounded format, the accumulator's common case, to the
// rendering with no call in between; a format measured first, and every
// format in the image, go through the one copy out of line.
UINTN FormatToBufferAndCountPromised(VOID *Buffer, UINTN BufferSize, UINTN Flags, const VOID *Format,
                                     FormatArguments Arguments) {
  if (FormatForSpeed && (Flags & FMT_BOUNDED_FORMAT) != 0) {
    return WriteAndCountInline(Buffer, BufferSize, Flags, Format, Arguments);
  }
  return WriteAndCount(Buffer, BufferSize, Flags, Format, Arguments);
}

UINTN FormatToBufferAndCount(VOID *Buffer, UINTN BufferSize, UINTN Flags, const VOID *Format,
                             FormatArguments Arguments) {
  return WriteAndCount(Buffer, BufferSize, Flags & FormatCallerFlags, Format, Arguments);
}
