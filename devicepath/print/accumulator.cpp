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

CHAR16 *AppendFormattedSlots(TextAccumulator *Accumulator, const CHAR16 *Format, FormatArguments Arguments) {
  UINTN Count = FormatToBuffer(nullptr, 0, CountFlags, Format, Arguments);
  // Text the engine could never write in one piece; refusing it here also
  // keeps the size arithmetic below far from overflow.
  if (Count > FormatMaximumSize) {
    return Accumulator->Text;
  }
  bool Fits =
      (Accumulator->TextLength + Count) * sizeof(CHAR16) + sizeof(CHAR16) <= Accumulator->AllocatedSize;
  UINTN Room = Fits ? Accumulator->AllocatedSize / sizeof(CHAR16) - Accumulator->TextLength : 2 * Count + 2;
  // The engine writes nothing into a larger room; refusing keeps TextLength
  // from counting code units that were never written.
  if (Room > FormatMaximumSize) {
    return Accumulator->Text;
  }
  if (!Fits && !Grow(Accumulator, Count)) {
    return Accumulator->Text;
  }
  // The write gives the Count code units counted; adding what it reports keeps
  // TextLength at the terminator in any case.
  Accumulator->TextLength +=
      FormatToBuffer(Accumulator->Text + Accumulator->TextLength, Room, WriteFlags, Format, Arguments);
  return Accumulator->Text;
}

VOID PrintEndInstanceNode(TextAccumulator *Accumulator, const EFI_DEVICE_PATH_PROTOCOL *, BOOLEAN, BOOLEAN) {
  AppendFormatted(Accumulator, u",");
}
