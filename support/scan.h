// Bounded string lengths and unsigned number scanning of UTF-16 text.
#pragma once

#include "uefi/base.h"

// Texts longer than this many code units are refused by the scanners.
constexpr UINTN MaximumTextLength = 1000000;

// Code units before the terminator, or Maximum when none of the first Maximum
// code units is the terminator; 0 for null. Reads nothing at or past Maximum;
// Text may lie at any alignment.
UINTN BoundedLength(const CHAR16 *Text, UINTN Maximum);

// Bytes before the terminator when it lies at index 1,000,000 or before;
// 1,000,001 otherwise; 0 for null.
UINTN BoundedAsciiLength(const CHAR8 *Text);

// 0 to 15 for "0" to "9", "A" to "F" and "a" to "f"; 16 for any other
// character, so that a result below a base tells a digit of that base.
UINTN HexDigitValue(CHAR16 Character);

// Both scanners skip leading spaces and tabs, then leading zeros, and read an
// unsigned 64-bit number. EFI_INVALID_PARAMETER (nothing written) for a null
// Text or Value and for a text of more than MaximumTextLength code units.
// EFI_UNSUPPORTED when the number does not fit: Value is all ones and *End
// stands at the digit that did not fit. Otherwise EFI_SUCCESS with *End at
// the first character not read. End may be null.
EFI_STATUS ScanDecimal(const CHAR16 *Text, const CHAR16 **End, UINT64 *Value);

// Hexadecimal, with an optional "0x" or "0X" prefix. An "x" counts as the
// prefix only after a skipped "0" of the text itself; any other leading "x"
// gives the value 0 with *End at the start of the text.
EFI_STATUS ScanHex(const CHAR16 *Text, const CHAR16 **End, UINT64 *Value);

// ScanDecimal and ScanHex for a position further into a text that either has
// already accepted, where the length test cannot fail: the same result,
// without measuring the text again. Keeps callers that read many numbers from
// one long text linear in its length.
EFI_STATUS ScanDecimalUnmeasured(const CHAR16 *Text, const CHAR16 **End, UINT64 *Value);
EFI_STATUS ScanHexUnmeasured(const CHAR16 *Text, const CHAR16 **End, UINT64 *Value);

// The value ScanHex reads (all ones on overflow); 0 for a null text and for a
// text of more than MaximumTextLength code units.
UINT64 HexTextToUint64(const CHAR16 *Text);
