// Bounded string lengths and unsigned number scanning of UTF-16 text.
#pragma once

#include "uefi/base.h"

// Texts longer than this many code units are refused by the scanners.
constexpr UINTN MaximumTextLength = 1000000;

// Code units before the terminator, or Maximum when none of the first Maximum
// code units is the terminator; 0 for null. Reads nothing at or past Maximum.
UINTN BoundedLength(const CHAR16 *Text, UINTN Maximum);

// Bytes before the terminator when it lies at index 1,000,000 or before;
// 1,000,001 otherwise; 0 for null.
UINTN BoundedAsciiLength(const CHAR8 *Text);
