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

// Formats once to count and once to write straight into the accumulator,
// growing it first when the text does not fit. A failed growth, or an append
// that would need a write room above the format engine's limit, leaves the
// accumulator as it was and appends nothing. Returns Text.
CHAR16 *AppendFormattedSlots(TextAccumulator *Accumulator, const CHAR16 *Format, FormatArguments Arguments);

template <typename... Args>
CHAR16 *AppendFormatted(TextAccumulator *Accumulator, const CHAR16 *Format, Args... args) {
  const UINT64 Slots[] = {ToFormatSlot(args)..., 0};
  return AppendFormattedSlots(Accumulator, Format, FormatArguments{Slots, sizeof...(Args)});
}

// Appends "," whatever the node holds and whatever the flags say.
VOID PrintEndInstanceNode(TextAccumulator *Accumulator, const EFI_DEVICE_PATH_PROTOCOL *Node,
                          BOOLEAN DisplayOnly, BOOLEAN AllowShortcuts);
