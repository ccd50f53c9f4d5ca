#include "devicepath/print/accumulator.h"

#include "support/memory.h"

static constexpr UINTN WriteFlags = FMT_WIDE_OUTPUT | FMT_WIDE_FORMAT;
static constexpr UINTN CountFlags = WriteFlags | FMT_COUNT_ONLY;

// A grown buffer holds the old text, the new text twice over and the
// terminator, so a run of similar appends reallocates only now and then.
static bool Grow(TextAccumulator *Accumulator, UINTN Count) {
  UINTN NewSize = (Accumulator->TextLength + 2 * Count + 2) * sizeof(CHAR16);
  // The old size leaves out the terminator: the new buffer is zero-filled.
  VOID *Grown = ReallocateBootPool(Accumulator->TextLength * sizeof(CHAR16), NewSize, Accumulator->Text);
  if (Grown == nullptr) {
    return false;
  }
  Accumulator->Text = static_cast<CHAR16 *>(Grown);
  Accumulator->AllocatedSize = NewSize;
  return true;
}

// Counts, grows by the rule's size, then writes: the path of a text that did
// not fit the free room (or of an accumulator with no buffer yet). Out of
// line, so that an append that fits sets up no frame for it.
__attribute__((noinline)) static CHAR16 *GrowAndWrite(TextAccumulator *Accumulator, const CHAR16 *Format,
                                                      FormatArguments Arguments, UINTN FormatFlags,
                                                      UINTN Count) {
  // Text the engine could never write in one piece; refusing it here also
  // keeps the size arithmetic below far from overflow. The engine writes
  // nothing into a room above its limit either.
  UINTN Room = 2 * Count + 2;
  if (Count > FormatMaximumSize || Room > FormatMaximumSize || !Grow(Accumulator, Count)) {
    return Accumulator->Text;
  }
  // The write gives the Count code units counted; adding what it reports keeps
  // TextLength at the terminator in any case.
  Accumulator->TextLength += FormatToBufferPromised(Accumulator->Text + Accumulator->TextLength, Room,
                                                    WriteFlags | FormatFlags, Format, Arguments);
  return Accumulator->Text;
}

// The free room, or 0 when it is above the engine's limit: such a room could
// take any text that can be written, and the engine writes nothing into it.
static UINTN FreeRoom(const TextAccumulator *Accumulator) {
  UINTN Free = Accumulator->AllocatedSize / sizeof(CHAR16) - Accumulator->TextLength;
  return Free > FormatMaximumSize ? 0 : Free;
}

// The text goes straight into the free room while the engine counts on past
// its end. True when it fitted; otherwise its partial write is undone by
// putting the terminator back, and Count is its length.
static bool WriteIntoRoom(TextAccumulator *Accumulator, UINTN Free, const CHAR16 *Format,
                          FormatArguments Arguments, UINTN FormatFlags, UINTN *Count) {
  CHAR16 *End = Accumulator->Text + Accumulator->TextLength;
  *Count = FormatToBufferAndCountPromised(End, Free, WriteFlags | FormatFlags, Format, Arguments);
  if (*Count < Free) {
    Accumulator->TextLength += *Count;
    return true;
  }
  *End = 0;
  return false;
}

BOOLEAN AppendFormattedSlotsIfRoom(TextAccumulator *Accumulator, const CHAR16 *Format,
                                   FormatArguments Arguments, UINTN FormatFlags) {
  UINTN Free = Accumulator->Text == nullptr ? 0 : FreeRoom(Accumulator);
  UINTN Count;
  return Free != 0 && WriteIntoRoom(Accumulator, Free, Format, Arguments, FormatFlags, &Count);
}

// One pass in the common case. Only a text that did not fit is formatted
// again, after growth, so a failed growth leaves the accumulator as it was.
CHAR16 *AppendFormattedSlots(TextAccumulator *Accumulator, const CHAR16 *Format, FormatArguments Arguments,
                             UINTN FormatFlags) {
  if (Accumulator->Text == nullptr) {
    return GrowAndWrite(Accumulator, Format, Arguments, FormatFlags,
                        FormatToBuffer(nullptr, 0, CountFlags, Format, Arguments));
  }
  // A free room above the engine's limit: the append is refused.
  UINTN Free = FreeRoom(Accumulator);
  UINTN Count;
  if (Free == 0 || WriteIntoRoom(Accumulator, Free, Format, Arguments, FormatFlags, &Count)) {
    return Accumulator->Text;
  }
  return GrowAndWrite(Accumulator, Format, Arguments, FormatFlags, Count);
}

VOID PrintEndInstanceNode(TextAccumulator *Accumulator, const EFI_DEVICE_PATH_PROTOCOL *, BOOLEAN, BOOLEAN) {
  AppendFormatted(Accumulator, u",");
}
