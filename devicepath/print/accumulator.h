// The growable UTF-16 text that node printers append to, and the printer of
// the end-of-instance node.
#pragma once

#include "devicepath/node.h"
#include "format/engine.h"

// Empty and ready when all three fields are zero. While Text is not null,
// (TextLength + 1) * 2 <= AllocatedSize and Text[TextLength] is zero. The
// buffer comes from the boot-services pool; the owner releases it with FreePool.
struct TextAccumulator {
  CHAR16 *Text;
  UINTN TextLength;     // code units, terminator not counted
  UINTN AllocatedSize;  // bytes behind Text
};

// Writes straight into the accumulator's free room while counting on past its
// end; a text that did not fit is written again after growing. A failed
// growth, or an append that would need a write room above the format engine's
// limit, leaves the accumulator as it was and appends nothing. Returns Text.
// FormatFlags holds FMT_BOUNDED_FORMAT, FMT_MEASURED_STRINGS, both or neither.
CHAR16 *AppendFormattedSlots(TextAccumulator *Accumulator, const CHAR16 *Format, FormatArguments Arguments,
                             UINTN FormatFlags);

template <typename Format, typename... Args>
CHAR16 *AppendFormatted(TextAccumulator *Accumulator, const Format &Text, Args... args) {
  const UINT64 Slots[] = {ToFormatSlot(args)..., 0};
  return AppendFormattedSlots(Accumulator, Text, FormatArguments{Slots, sizeof...(Args)},
                              LiteralFormatFlags<Format>::Value);
}

// AppendFormatted for a printer that has measured every string it gives to
// "%.*a", "%.*s" or "%.*S" (FMT_MEASURED_STRINGS): each precision is the
// length found before the string's first zero unit inside the node.
template <typename Format, typename... Args>
CHAR16 *AppendMeasured(TextAccumulator *Accumulator, const Format &Text, Args... args) {
  const UINT64 Slots[] = {ToFormatSlot(args)..., 0};
  return AppendFormattedSlots(Accumulator, Text, FormatArguments{Slots, sizeof...(Args)},
                              LiteralFormatFlags<Format>::Value | FMT_MEASURED_STRINGS);
}

// Appends the whole text only when it fits the free room, where no growth
// comes into it, and returns TRUE; otherwise leaves the accumulator as it was
// and returns FALSE. A printer of several appends tries its text this way
// first and makes its appends one by one when it did not fit: the text, the
// growth sizes and what a failed growth loses are those of the appends.
BOOLEAN AppendFormattedSlotsIfRoom(TextAccumulator *Accumulator, const CHAR16 *Format,
                                   FormatArguments Arguments, UINTN FormatFlags);

template <typename Format, typename... Args>
BOOLEAN AppendFormattedIfRoom(TextAccumulator *Accumulator, const Format &Text, Args... args) {
  const UINT64 Slots[] = {ToFormatSlot(args)..., 0};
  return AppendFormattedSlotsIfRoom(Accumulator, Text, FormatArguments{Slots, sizeof...(Args)},
                                    LiteralFormatFlags<Format>::Value);
}

// AppendFormattedIfRoom with measured strings, as AppendMeasured.
template <typename Format, typename... Args>
BOOLEAN AppendMeasuredIfRoom(TextAccumulator *Accumulator, const Format &Text, Args... args) {
  const UINT64 Slots[] = {ToFormatSlot(args)..., 0};
  return AppendFormattedSlotsIfRoom(Accumulator, Text, FormatArguments{Slots, sizeof...(Args)},
                                    LiteralFormatFlags<Format>::Value | FMT_MEASURED_STRINGS);
}

// Appends "," whatever the node holds and whatever the flags say.
VOID PrintEndInstanceNode(TextAccumulator *Accumulator, const EFI_DEVICE_PATH_PROTOCOL *Node,
                          BOOLEAN DisplayOnly, BOOLEAN AllowShortcuts);
