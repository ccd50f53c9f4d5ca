// The output side of the format engine: one sink that counts the characters
// of a rendering, writes them while there is room before the end position, or
// does both. Internal to format/.
#pragma once

#include "format/engine.h"
#include "format/text_blocks.h"
#include "format/texts.h"

// The host build inlines each rendering into one function per combination of
// widths and mode, so that the positions stay in registers, and takes the
// short paths that only pay for speed. The image is built for size
// (FORMAT_FOR_SIZE): one copy of the interpreter that reads the widths and the
// mode at run time, nothing forced inline.
// In the host build each rendering also starts a 64-byte line, so that its
// speed does not hang on where the linker happens to place it: the same
// counting code ran 30% slower starting 32 bytes into a line.
#if defined(FORMAT_FOR_SIZE)
#define FORMAT_INLINE inline
#define FORMAT_RENDERING_ALIGNED
constexpr bool FormatForSpeed = false;
#else
#define FORMAT_INLINE __attribute__((always_inline)) inline
#define FORMAT_RENDERING_ALIGNED __attribute__((aligned(64)))
constexpr bool FormatForSpeed = true;
#endif

// The widths and mode of a rendering, fixed when compiled.
template <UINTN FormatStepValue, UINTN OutputStepValue, bool WritesValue, bool CountsValue>
struct FixedShape {
  static constexpr UINTN FormatStep = FormatStepValue;
  static constexpr UINTN OutputStep = OutputStepValue;
  static constexpr bool Writes = WritesValue;
  static constexpr bool Counts = CountsValue;
};

// The same, read at run time.
struct RuntimeShape {
  UINTN FormatStep;
  UINTN OutputStep;
  bool Writes;
  bool Counts;
};

// Format characters and UTF-16 texts are little-endian units, copied out of
// memory so that they may lie at any alignment (a string inside a packed node).
FORMAT_INLINE static UINTN ReadUnit(const UINT8 *At, UINTN Step) {
  if (Step == 2) {
    UINT16 Unit;
    __builtin_memcpy(&Unit, At, sizeof(Unit));
    return Unit;
  }
  return At[0];
}

FORMAT_INLINE static UINT64 SaturatingAdd(UINT64 Left, UINT64 Right) {
  UINT64 Sum = Left + Right;
  return Sum < Left ? ~0ull : Sum;
}

// A fill of width - precision or precision - count characters is a signed
// count: a difference of 2^63 or more is negative and fills nothing.
FORMAT_INLINE static UINT64 FillLength(UINT64 Difference) {
  return static_cast<INT64>(Difference) > 0 ? Difference : 0;
}

// FillRepeated, inlined into the sink.
FORMAT_INLINE static UINT8 *RepeatCharacter(UINT8 *Position, UINT8 *EndPosition, INTN Count, UINTN Character,
                                            UINTN Step) {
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

// Units before the terminator, looked at no further than Limit units.
FORMAT_INLINE static UINT64 ScanLength(const UINT8 *Text, UINTN Step, UINT64 Limit) {
  UINT64 Length = 0;
  for (; Limit - Length >= 4; Length += 4) {
    const UINT8 *At = Text + Length * Step;
    if (ReadUnit(At, Step) == 0) {
      return Length;
    }
    if (ReadUnit(At + Step, Step) == 0) {
      return Length + 1;
    }
    if (ReadUnit(At + 2 * Step, Step) == 0) {
      return Length + 2;
    }
    if (ReadUnit(At + 3 * Step, Step) == 0) {
      return Length + 3;
    }
  }
  while (Length < Limit && ReadUnit(Text + Length * Step, Step) != 0) {
    Length++;
  }
  return Length;
}

#if defined(__SSE2__)
typedef char FormatBlock __attribute__((vector_size(16), aligned(16)));
#endif

// Units of a text before its terminator, but no more than Limit.
FORMAT_INLINE static UINT64 TextLengthWithin(const UINT8 *Text, UINTN Step, UINT64 Limit) {
#if defined(FORMAT_BLOCK_SCAN)
  return Step == 1 ? BlockTextLength<1>(Text, Limit) : BlockTextLength<2>(Text, Limit);
#else
  return ScanLength(Text, Step, Limit);
#endif
}

// The slots behind a cursor of its own; a slot past the list reads as 0.
struct ArgumentCursor {
  FormatArguments List;
  UINTN Next;

  FORMAT_INLINE UINT64 Peek() const { return Next < List.Count ? List.Slots[Next] : 0; }

  FORMAT_INLINE UINT64 Take() {
    UINT64 Slot = Peek();
    Next++;
    return Slot;
  }
};

#if defined(__SSE2__)
// Sixteen 8-bit characters into sixteen UTF-16 units at Out.
FORMAT_INLINE static void WidenBlock(UINT8 *Out, FormatBlock Bytes) {
  FormatBlock Low =
      __builtin_shufflevector(Bytes, FormatBlock{}, 0, 16, 1, 17, 2, 18, 3, 19, 4, 20, 5, 21, 6, 22, 7, 23);
  FormatBlock High = __builtin_shufflevector(Bytes, FormatBlock{}, 8, 24, 9, 25, 10, 26, 11, 27, 12, 28, 13,
                                             29, 14, 30, 15, 31);
  __builtin_memcpy(Out, &Low, sizeof(Low));
  __builtin_memcpy(Out + 16, &High, sizeof(High));
}
#endif

// 8-bit characters into UTF-16 units with a zero high byte; sixteen at a
// time where SSE2 exists, and in the host the last sixteen over the units
// before them. Reads and writes only the Length characters.
FORMAT_INLINE static void Widen(UINT8 *Out, const UINT8 *Text, UINT64 Length) {
  UINT64 Index = 0;
#if defined(__SSE2__)
  for (; Length - Index >= 16; Index += 16) {
    FormatBlock Bytes;
    __builtin_memcpy(&Bytes, Text + Index, sizeof(Bytes));
    WidenBlock(Out + 2 * Index, Bytes);
  }
  if (FormatForSpeed && Index != 0 && Index != Length) {
    FormatBlock Bytes;
    __builtin_memcpy(&Bytes, Text + Length - 16, sizeof(Bytes));
    WidenBlock(Out + 2 * (Length - 16), Bytes);
    return;
  }
#endif
  for (; Index < Length; Index++) {
    UINT16 Unit = Text[Index];
    __builtin_memcpy(Out + 2 * Index, &Unit, sizeof(Unit));
  }
}

#if defined(__SSE2__)
// 17 to 64 bytes (a file path's name, a long string) as overlapping 16-byte
// moves, each read from within the text: out of line, where a call to
// memcpy would cost more.
__attribute__((noinline)) static void CopyMedium(UINT8 *Out, const UINT8 *Text, UINT64 Size) {
  FormatBlock First;
  FormatBlock Last;
  __builtin_memcpy(&First, Text, sizeof(First));
  __builtin_memcpy(&Last, Text + Size - sizeof(Last), sizeof(Last));
  if (Size > 2 * sizeof(FormatBlock)) {
    FormatBlock Second;
    FormatBlock SecondLast;
    __builtin_memcpy(&Second, Text + sizeof(Second), sizeof(Second));
    __builtin_memcpy(&SecondLast, Text + Size - 2 * sizeof(SecondLast), sizeof(SecondLast));
    __builtin_memcpy(Out + sizeof(Second), &Second, sizeof(Second));
    __builtin_memcpy(Out + Size - 2 * sizeof(SecondLast), &SecondLast, sizeof(SecondLast));
  }
  __builtin_memcpy(Out, &First, sizeof(First));
  __builtin_memcpy(Out + Size - sizeof(Last), &Last, sizeof(Last));
}
#endif

// A copy of 8 to 16 bytes (most of the printers' short strings) as two
// overlapping 8-byte moves, each read from within the text; memcpy, whose
// call costs more than such a copy, for the other sizes and in the image.
FORMAT_INLINE static void CopyBytes(UINT8 *Out, const UINT8 *Text, UINT64 Size) {
#if defined(__SSE2__)
  if (FormatForSpeed && Size - 17 <= 47) {
    CopyMedium(Out, Text, Size);
    return;
  }
#endif
  if (FormatForSpeed && Size - 8 <= 8) {
    UINT64 First;
    UINT64 Last;
    __builtin_memcpy(&First, Text, sizeof(First));
    __builtin_memcpy(&Last, Text + Size - sizeof(Last), sizeof(Last));
    __builtin_memcpy(Out, &First, sizeof(First));
    __builtin_memcpy(Out + Size - sizeof(Last), &Last, sizeof(Last));
    return;
  }
  __builtin_memcpy(Out, Text, Size);
}

#if defined(FORMAT_BLOCK_SCAN)
// Fewer than sixteen bytes as two overlapping moves of eight or of four, or
// the first, middle and last byte: no loop, each read from within the text.
FORMAT_INLINE static void CopyShortBytes(UINT8 *Out, const UINT8 *Text, UINT64 Size) {
  if (Size >= 8) {
    UINT64 First;
    UINT64 Last;
    __builtin_memcpy(&First, Text, sizeof(First));
    __builtin_memcpy(&Last, Text + Size - sizeof(Last), sizeof(Last));
    __builtin_memcpy(Out, &First, sizeof(First));
    __builtin_memcpy(Out + Size - sizeof(Last), &Last, sizeof(Last));
  } else if (Size >= 4) {
    UINT32 First;
    UINT32 Last;
    __builtin_memcpy(&First, Text, sizeof(First));
    __builtin_memcpy(&Last, Text + Size - sizeof(Last), sizeof(Last));
    __builtin_memcpy(Out, &First, sizeof(First));
    __builtin_memcpy(Out + Size - sizeof(Last), &Last, sizeof(Last));
  } else if (Size != 0) {
    UINT8 First = Text[0];
    UINT8 Middle = Text[Size / 2];
    UINT8 Last = Text[Size - 1];
    Out[0] = First;
    Out[Size / 2] = Middle;
    Out[Size - 1] = Last;
  }
}

// Eight 8-bit characters into eight UTF-16 units.
FORMAT_INLINE static void WidenEight(UINT8 *Out, const UINT8 *Text) {
  typedef UINT64 WordBlock __attribute__((vector_size(16)));
  UINT64 Word;
  __builtin_memcpy(&Word, Text, sizeof(Word));
  FormatBlock Bytes = reinterpret_cast<FormatBlock>(WordBlock{Word, 0});
  FormatBlock Units =
      __builtin_shufflevector(Bytes, FormatBlock{}, 0, 16, 1, 17, 2, 18, 3, 19, 4, 20, 5, 21, 6, 22, 7, 23);
  __builtin_memcpy(Out, &Units, sizeof(Units));
}

// Four 8-bit characters into four UTF-16 units, each byte moved to the low
// half of its own 16-bit lane.
FORMAT_INLINE static void WidenFour(UINT8 *Out, const UINT8 *Text) {
  UINT32 Bytes;
  __builtin_memcpy(&Bytes, Text, sizeof(Bytes));
  UINT64 Units = Bytes;
  Units = (Units | Units << 16) & 0x0000FFFF0000FFFFull;
  Units = (Units | Units << 8) & 0x00FF00FF00FF00FFull;
  __builtin_memcpy(Out, &Units, sizeof(Units));
}

// Fewer than sixteen 8-bit characters widened as CopyShortBytes moves them.
FORMAT_INLINE static void WidenShort(UINT8 *Out, const UINT8 *Text, UINT64 Length) {
  if (Length >= 8) {
    WidenEight(Out, Text);
    WidenEight(Out + 2 * (Length - 8), Text + Length - 8);
  } else if (Length >= 4) {
    WidenFour(Out, Text);
    WidenFour(Out + 2 * (Length - 4), Text + Length - 4);
  } else if (Length != 0) {
    UINT16 First = Text[0];
    UINT16 Middle = Text[Length / 2];
    UINT16 Last = Text[Length - 1];
    __builtin_memcpy(Out, &First, sizeof(First));
    __builtin_memcpy(Out + 2 * (Length / 2), &Middle, sizeof(Middle));
    __builtin_memcpy(Out + 2 * (Length - 1), &Last, sizeof(Last));
  }
}

// Sixteen to 48 8-bit characters widened as two or three blocks, the last
// over the ones before it.
FORMAT_INLINE static void WidenMedium(UINT8 *Out, const UINT8 *Text, UINT64 Length) {
  FormatBlock First;
  FormatBlock Last;
  __builtin_memcpy(&First, Text, sizeof(First));
  __builtin_memcpy(&Last, Text + Length - 16, sizeof(Last));
  if (Length > 32) {
    FormatBlock Second;
    __builtin_memcpy(&Second, Text + 16, sizeof(Second));
    WidenBlock(Out + 32, Second);
  }
  WidenBlock(Out, First);
  WidenBlock(Out + 2 * (Length - 16), Last);
}

// Count units of Step bytes as units of OutStep bytes: a copy, or 8-bit
// characters widened; a text of up to 48 characters without a loop.
template <UINTN Step, UINTN OutStep>
FORMAT_INLINE static void CopyUnits(UINT8 *Out, const UINT8 *Text, UINT64 Count) {
  if constexpr (Step == OutStep) {
    if (Count * Step < 16) {
      CopyShortBytes(Out, Text, Count * Step);
    } else {
      CopyBytes(Out, Text, Count * Step);
    }
  } else if (Count < 16) {
    WidenShort(Out, Text, Count);
  } else if (Count <= 48) {
    WidenMedium(Out, Text, Count);
  } else {
    Widen(Out, Text, Count);
  }
}

// The 64-byte line at Line (aligned) to Out, unless it holds a zero unit:
// each block is read once, searched, then stored. True when it was copied.
template <UINTN Step, UINTN OutStep>
FORMAT_INLINE static bool CopyLineWithoutZero(UINT8 *Out, const UINT8 *Line) {
  constexpr UINTN Count = TextLineSize / TextBlockSize;
  TextBlock Blocks[Count];
  TextBlock Zeros = {};
  for (UINTN Index = 0; Index < Count; Index++) {
    Blocks[Index] = LoadTextBlock(Line + Index * TextBlockSize);
    Zeros |= ZeroUnitLanes<Step>(Blocks[Index]);
  }
  if (__builtin_ia32_pmovmskb128(Zeros) != 0) {
    return false;
  }
  for (UINTN Index = 0; Index < Count; Index++) {
    if constexpr (Step == OutStep) {
      __builtin_memcpy(Out + Index * TextBlockSize, &Blocks[Index], TextBlockSize);
    } else {
      WidenBlock(Out + 2 * Index * TextBlockSize, Blocks[Index]);
    }
  }
  return true;
}

// One 32-byte block of output from the text at From (any alignment, all of
// it text): 32 bytes copied, or 16 8-bit characters widened.
template <UINTN Step, UINTN OutStep>
__attribute__((target("avx2"))) static inline void CopyWideBlock(UINT8 *Out, const UINT8 *From) {
  if constexpr (Step == OutStep) {
    WideTextBlock Bytes;
    __builtin_memcpy(&Bytes, From, sizeof(Bytes));
    __builtin_memcpy(Out, &Bytes, sizeof(Bytes));
  } else {
    TextByteBlock Bytes;
    __builtin_memcpy(&Bytes, From, sizeof(Bytes));
    WideTextUnitBlock Units = __builtin_convertvector(Bytes, WideTextUnitBlock);
    __builtin_memcpy(Out, &Units, sizeof(Units));
  }
}

// The units from From up to End (text bytes; at least 32 text bytes lie
// before End within the text) to Out, which stands for From: as 32-byte
// blocks, 8-bit ones widened from 16-byte blocks, the last one ending at End
// over what the ones before it (or the head) wrote.
template <UINTN Step, UINTN OutStep>
__attribute__((target("avx2"))) static inline void CopyWideTail(UINT8 *Out, const UINT8 *From,
                                                                const UINT8 *End) {
  constexpr UINTN In = Step == OutStep ? sizeof(WideTextBlock) : sizeof(TextBlock);
  for (; End - From > static_cast<INTN>(In); From += In, Out += In * OutStep / Step) {
    CopyWideBlock<Step, OutStep>(Out, From);
  }
  CopyWideBlock<Step, OutStep>(Out - (In - static_cast<UINTN>(End - From)) * OutStep / Step, End - In);
}

// A span of Blocks aligned 32-byte blocks, aligned to its size so that it
// never crosses a page: the blocks, their zero units' lanes, and whether
// there is one.
template <UINTN Step, UINTN Blocks>
__attribute__((always_inline, target("avx2"))) inline static bool SpanZeros(const UINT8 *Span,
                                                                            WideTextBlock (&Loaded)[Blocks],
                                                                            WideTextBlock (&Zeros)[Blocks]) {
  WideTextBlock Any = {};
  for (UINTN Index = 0; Index < Blocks; Index++) {
    Loaded[Index] = LoadWideTextBlock(Span + Index * sizeof(WideTextBlock));
    Zeros[Index] = WideZeroUnitLanes<Step>(Loaded[Index]);
    Any |= Zeros[Index];
  }
  return __builtin_ia32_pmovmskb256(Any) != 0;
}

// The span at Text + Copied units, searched and free of a zero unit, to
// 32-byte aligned output as the widths allow: the stores start Back units
// before it, over text already copied.
template <UINTN Step, UINTN OutStep, UINTN Blocks>
__attribute__((always_inline, target("avx2"))) inline static void StoreSpan(UINT8 *Out, const UINT8 *Text,
                                                                            UINT64 Back, UINT64 Copied) {
  constexpr UINTN In = Step == OutStep ? sizeof(WideTextBlock) : sizeof(TextBlock);
  UINT8 *Aligned = Out + Copied * OutStep - Back * OutStep;
  const UINT8 *From = Text + Copied * Step - Back * Step;
  for (UINTN At = 0; At < Blocks * sizeof(WideTextBlock); At += In) {
    CopyWideBlock<Step, OutStep>(Aligned + At * OutStep / Step, From + At);
  }
}

// The copy's end in the span at Text + Copied units: at its terminator, or at
// the end of the room, whichever comes first (the span may hold neither,
// when the room ends in the span after it); the units from Back before the
// span to that end are stored. Returns the units copied in all.
template <UINTN Step, UINTN OutStep, UINTN Blocks>
__attribute__((always_inline, target("avx2"))) inline static UINT64 EndInSpan(UINT8 *Out, const UINT8 *Text,
                                                                              UINT64 Room, UINT64 Back,
                                                                              UINT64 Copied) {
  WideTextBlock Loaded[Blocks];
  WideTextBlock Zeros[Blocks];
  UINT64 Units = Blocks * sizeof(WideTextBlock) / Step;
  if (SpanZeros<Step, Blocks>(Text + Copied * Step, Loaded, Zeros)) {
    for (UINTN Index = 0; Index < Blocks; Index++) {
      UINT32 Bits = static_cast<UINT32>(__builtin_ia32_pmovmskb256(Zeros[Index]));
      if (Bits != 0) {
        Units = (Index * sizeof(WideTextBlock) + static_cast<UINTN>(__builtin_ctz(Bits))) / Step;
        break;
      }
    }
  }
  Units = Units < Room - Copied ? Units : Room - Copied;
  CopyWideTail<Step, OutStep>(Out + Copied * OutStep - Back * OutStep, Text + Copied * Step - Back * Step,
                              Text + (Copied + Units) * Step);
  return Copied + Units;
}

// The upper 16 bytes of Low followed by the lower 16 bytes of High.
__attribute__((always_inline, target("avx2"))) inline static WideTextBlock JoinHalves(WideTextBlock Low,
                                                                                      WideTextBlock High) {
  return __builtin_shufflevector(Low, High, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31,
                                 32, 33, 34, 35, 36, 37, 38, 39, 40, 41, 42, 43, 44, 45, 46, 47);
}

// CopyLines where the processor has AVX2: from Text (64-byte aligned) one
// line, to reach a 128-byte boundary, then two lines a step, each searched
// before it is stored. The head copied before Text holds more than 64 bytes.
template <UINTN Step, UINTN OutStep>
__attribute__((noinline, target("avx2"))) static UINT64 CopyWideLines(UINT8 *Out, const UINT8 *Text,
                                                                      UINT64 Room) {
  constexpr UINT64 PerLine = TextLineSize / Step;
  // The output's distance past a 32-byte boundary, in whole units.
  const UINT64 Back = reinterpret_cast<UINTN>(Out) % sizeof(WideTextBlock) / OutStep;
  UINT64 Copied = 0;
  WideTextBlock Loaded[4];
  WideTextBlock Zeros[4];
  if (reinterpret_cast<UINTN>(Text) % (2 * TextLineSize) != 0) {
    WideTextBlock LineLoaded[2];
    WideTextBlock LineZeros[2];
    if (Room < PerLine || SpanZeros<Step, 2>(Text, LineLoaded, LineZeros)) {
      return EndInSpan<Step, OutStep, 2>(Out, Text, Room, Back, 0);
    }
    StoreSpan<Step, OutStep, 2>(Out, Text, Back, 0);
    Copied = PerLine;
  }
  if (Step == OutStep && Back * Step == sizeof(TextBlock)) {
    // The output half a block off the text's blocks (as two 16-byte aligned
    // buffers often are): each 32-byte store joins the upper half of one
    // block read in the search with the lower half of the next, and the text
    // is read once.
    WideTextBlock Previous = LoadWideTextBlock(Text + Copied * Step - sizeof(WideTextBlock));
    while (Room - Copied >= 2 * PerLine && !SpanZeros<Step, 4>(Text + Copied * Step, Loaded, Zeros)) {
      UINT8 *At = Out + Copied * OutStep - sizeof(TextBlock);
      for (UINTN Index = 0; Index < 4; Index++) {
        WideTextBlock Joined = JoinHalves(Previous, Loaded[Index]);
        __builtin_memcpy(At + Index * sizeof(WideTextBlock), &Joined, sizeof(Joined));
        Previous = Loaded[Index];
      }
      Copied += 2 * PerLine;
    }
  } else {
    while (Room - Copied >= 2 * PerLine && !SpanZeros<Step, 4>(Text + Copied * Step, Loaded, Zeros)) {
      StoreSpan<Step, OutStep, 4>(Out, Text, Back, Copied);
      Copied += 2 * PerLine;
    }
  }
  return EndInSpan<Step, OutStep, 4>(Out, Text, Room, Back, Copied);
}

// CopyToTerminator from a 64-byte aligned Text on, past the head: whole
// lines searched and copied in one pass (in 32-byte blocks where the
// processor has AVX2), then the last line's units before the terminator.
template <UINTN Step, UINTN OutStep>
__attribute__((noinline)) static UINT64 CopyLines(UINT8 *Out, const UINT8 *Text, UINT64 Room) {
  if (__builtin_cpu_supports("avx2")) {
    return CopyWideLines<Step, OutStep>(Out, Text, Room);
  }
  constexpr UINT64 PerLine = TextLineSize / Step;
  UINT64 Copied = 0;
  while (Room - Copied >= PerLine &&
         CopyLineWithoutZero<Step, OutStep>(Out + Copied * OutStep, Text + Copied * Step)) {
    Copied += PerLine;
  }
  UINT64 Rest = BlockTextLength<Step>(Text + Copied * Step, Room - Copied);
  CopyUnits<Step, OutStep>(Out + Copied * OutStep, Text + Copied * Step, Rest);
  return Copied + Rest;
}

// The units of the text at Text before its terminator, no more than Room of
// them, copied to Out; returns their number. A UTF-16 text lies at an even
// address. The head, the blocks up to the second 64-byte line boundary after
// the first block (80 to 128 bytes, all that most texts have), is searched a
// block at a time, then copied, inline; a text that goes on past it is copied
// line by line after, out of line.
template <UINTN Step, UINTN OutStep>
FORMAT_INLINE static UINT64 CopyToTerminator(UINT8 *Out, const UINT8 *Text, UINT64 Room) {
  UINTN Offset = reinterpret_cast<UINTN>(Text) % TextBlockSize;
  const UINT8 *Block = Text - Offset;
  // In bytes from Block: the end of the room's last unit, and of the head.
  UINT64 End = Offset + Room * Step;
  UINT64 HeadEnd = 2 * TextLineSize - reinterpret_cast<UINTN>(Block) % TextLineSize;
  UINT64 Limit = End < HeadEnd ? End : HeadEnd;
  UINT32 Zero = ZeroUnitBits<Step>(Block) & (0xFFFFu << Offset);
  UINT64 Scanned = 0;
  while (Zero == 0 && (Scanned += TextBlockSize) < Limit) {
    Zero = ZeroUnitBits<Step>(Block + Scanned);
  }
  if (Zero != 0 || Limit == End) {
    UINT64 Length = Zero != 0 ? (Scanned + static_cast<UINTN>(__builtin_ctz(Zero)) - Offset) / Step : Room;
    Length = Length < Room ? Length : Room;
    CopyUnits<Step, OutStep>(Out, Text, Length);
    return Length;
  }
  UINT64 Head = (HeadEnd - Offset) / Step;
  CopyUnits<Step, OutStep>(Out, Text, Head);
  return Head + CopyLines<Step, OutStep>(Out + Head * OutStep, Text + Head * Step, Room - Head);
}
#endif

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

// Directives add their characters to Count, saturating so that a huge width
// can never look small; the characters put one at a time (literals, line
// breaks, signs, digits: at most a few dozen for each of 1,000,000 format
// characters) go to Literal and cannot overflow.
template <typename Shape>
struct Sink {
  Shape Mode;
  UINT8 *Position;
  UINT8 *EndPosition;
  UINT64 Count;
  UINT64 Literal;

  // Only a sink that writes without counting on stops at the end position.
  bool Full() const { return !Mode.Counts && Position >= EndPosition; }

  UINT64 Room() const { return static_cast<UINT64>(EndPosition - Position) / Mode.OutputStep; }

  UINT64 Total() const { return SaturatingAdd(Count, Literal); }

  // A UTF-16 character as one little-endian 16-bit store at any alignment.
  FORMAT_INLINE void Store(UINT8 *At, UINTN Character) {
    if (Mode.OutputStep == 2) {
      UINT16 Unit = static_cast<UINT16>(Character);
      __builtin_memcpy(At, &Unit, sizeof(Unit));
    } else {
      At[0] = static_cast<UINT8>(Character);
    }
  }

  // False once a sink that stops at the end position has reached it.
  FORMAT_INLINE bool Put(UINTN Character) {
    if (Mode.Counts) {
      Literal++;
    }
    if (Mode.Writes && Position < EndPosition) {
      Store(Position, Character);
      Position += Mode.OutputStep;
      return true;
    }
    return Mode.Counts;
  }

  FORMAT_INLINE void PutText(const CHAR8 *Text) {
    for (; *Text != 0; Text++) {
      Put(static_cast<UINT8>(*Text));
    }
  }

  // The room left bounds the repeat count, which may exceed what INTN holds.
  FORMAT_INLINE void Fill(UINT64 Repeat, UINTN Character) {
    if (Mode.Counts) {
      Count = SaturatingAdd(Count, Repeat);
    }
    if (Mode.Writes && Repeat != 0) {
      UINT64 Room = this->Room();
      Position = RepeatCharacter(Position, EndPosition, static_cast<INTN>(Repeat < Room ? Repeat : Room),
                                 Character, Mode.OutputStep);
    }
  }

  // As many characters as the room before the end position holds: a straight
  // copy when the widths agree, else one counted loop that the compiler can
  // widen (a UTF-16 character into 8-bit output keeps its low byte).
  FORMAT_INLINE void Copy(const UINT8 *Text, UINTN TextStep, UINT64 Length) {
    if (Mode.Counts) {
      Count = SaturatingAdd(Count, Length);
    }
    if (!Mode.Writes) {
      return;
    }
    UINT64 Room = this->Room();
    if (Length > Room) {
      Length = Room;
    }
    if (TextStep == Mode.OutputStep) {
      CopyBytes(Position, Text, Length * TextStep);
    } else if (TextStep == 1) {
      Widen(Position, Text, Length);
    } else {
      for (UINT64 Index = 0; Index < Length; Index++) {
        Position[Index] = Text[Index * 2];
      }
    }
    Position += Length * Mode.OutputStep;
  }

  // A whole string with no width or precision: a sink that stops at the end
  // position looks no further into it than the room holds.
  FORMAT_INLINE void CopyString(const UINT8 *Text, UINTN TextStep) {
#if defined(FORMAT_BLOCK_SCAN)
    // Searched and copied in one pass, but for a UTF-16 text at an odd address
    // or into 8-bit output. Counting on past the room searches the rest.
    if (Mode.Writes && (TextStep == 1 || (Mode.OutputStep == 2 && reinterpret_cast<UINTN>(Text) % 2 == 0))) {
      UINT64 Room = this->Room();
      UINT64 Copied = TextStep == 2          ? CopyToTerminator<2, 2>(Position, Text, Room)
                      : Mode.OutputStep == 2 ? CopyToTerminator<1, 2>(Position, Text, Room)
                                             : CopyToTerminator<1, 1>(Position, Text, Room);
      Position += Copied * Mode.OutputStep;
      if (Mode.Counts) {
        UINT64 Rest = Copied < Room ? 0 : TextLengthWithin(Text + Copied * TextStep, TextStep, ~0ull);
        Count = SaturatingAdd(Count, Copied + Rest);
      }
      return;
    }
#endif
    Copy(Text, TextStep, TextLengthWithin(Text, TextStep, Mode.Counts ? ~0ull : Room()));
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

  // Blanks to the width, around the text; zeros (a number) or blanks in front
  // of the text up to the precision.
  FORMAT_INLINE void Emit(const Piece &Item) {
    UINT64 Precision = Item.Precision > Item.Count ? Item.Precision : Item.Count;
    UINT64 Padding =
        (Item.Flags & FMT_HAS_WIDTH) != 0 && Item.Width > Precision ? FillLength(Item.Width - Precision) : 0;
    UINT64 Inner = FillLength(Precision - Item.Count);
    if (!Mode.Writes) {
      Count = SaturatingAdd(Count, SaturatingAdd(Padding + Inner, Item.Count));
      return;
    }
    if ((Item.Flags & FMT_LEFT_ALIGN) == 0) {
      Fill(Padding, ' ');
    }
    if ((Item.Flags & FMT_BACKWARD_TEXT) != 0) {
      if (Item.Prefix != 0) {
        Put(Item.Prefix);
      }
      Fill(Inner, '0');
      Digits(Item);
    } else {
      Fill(Inner, ' ');
      Copy(Item.Text, (Item.Flags & FMT_WIDE_TEXT) != 0 ? 2 : 1, Item.Count);
    }
    if ((Item.Flags & FMT_LEFT_ALIGN) != 0) {
      Fill(Padding, ' ');
    }
  }
};
