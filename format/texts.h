// Entry points of the format engine for callers with their own arguments, and
// the GUID, time and status texts of the "g", "t" and "r" conversions.
#pragma once

#include "format/engine.h"

// UTF-16 format into a UTF-16 buffer measured in bytes (an odd byte is unused).
template <typename... Args>
UINTN FormatUnicode(CHAR16 *Buffer, UINTN BufferSizeInBytes, const CHAR16 *Format, Args... args) {
  const UINT64 Slots[] = {ToFormatSlot(args)..., 0};
  return FormatToBuffer(Buffer, BufferSizeInBytes / 2, FMT_WIDE_OUTPUT | FMT_WIDE_FORMAT, Format,
                        FormatArguments{Slots, sizeof...(Args)});
}

// BufferSize in output characters; Flags go to the engine unchanged.
template <typename... Args>
UINTN FormatWithFlags(VOID *Buffer, UINTN BufferSize, UINTN Flags, const VOID *Format, Args... args) {
  const UINT64 Slots[] = {ToFormatSlot(args)..., 0};
  return FormatToBuffer(Buffer, BufferSize, Flags, Format, FormatArguments{Slots, sizeof...(Args)});
}

// Row 0 is success, rows 1 to 5 the warnings 1 to 5, row 5 + n the error n.
constexpr UINTN StatusTextRows = 39;
extern const CHAR8 *const StatusTextTable[StatusTextRows];

// Every GUID text has this many characters.
constexpr UINTN GuidTextLength = 36;

// Each returns a zero-terminated 8-bit text: rendered into Scratch, or, for a
// status with a row, that row. The GUID and time are read byte by byte and may
// lie at any alignment, inside a packed node for instance.
const CHAR8 *GuidText(CHAR8 (&Scratch)[FormatScratchSize], const EFI_GUID *Guid);
const CHAR8 *TimeText(CHAR8 (&Scratch)[FormatScratchSize], const EFI_TIME *Time);
const CHAR8 *StatusText(CHAR8 (&Scratch)[FormatScratchSize], EFI_STATUS Status);
