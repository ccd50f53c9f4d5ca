// The GUID, time and status texts of the "g", "t" and "r" conversions, written
// straight into the engine's scratch area; they need nothing of the engine.
#pragma once

#include "uefi/base.h"

// One digit table for both radixes: hexadecimal digits above 9 are always the
// upper-case letters, whatever the conversion letter.
inline constexpr CHAR8 FormatDigits[] = "0123456789ABCDEF";

// Every number, GUID, time and status text is rendered into a scratch area of
// this many bytes on the stack of one conversion.
constexpr UINTN FormatScratchSize = 38;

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
