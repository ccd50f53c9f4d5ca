// Parsers of IPv6, IPv4, GUID and hexadecimal byte-string text. Each writes
// its destination only on success; on any failure it is left as it was.
#pragma once

#include "uefi/base.h"

// Eight groups of at most four hexadecimal characters ("0x" and leading zeros
// included), one "::" standing for the zero groups it replaces, and an
// optional "/" with a decimal prefix length of at most 128, which is checked
// and not kept. Parsing stops at the first character that cannot continue the
// address. EFI_INVALID_PARAMETER for a null argument, EFI_UNSUPPORTED for
// text of any other form.
EFI_STATUS ParseIpv6Text(const CHAR16 *Text, EFI_IPv6_ADDRESS *Address);

// Four dotted decimal bytes, then any number of "/" prefix lengths of at most
// 32, which are checked and not kept. Parsing stops at the first character
// after the address that is neither "/" nor a digit. EFI_INVALID_PARAMETER
// for a null argument, EFI_UNSUPPORTED for text of any other form.
EFI_STATUS ParseIpv4Text(const CHAR16 *Text, EFI_IPv4_ADDRESS *Address);

// The 36-character 8-4-4-4-12 form from the first character, digits in either
// case, no braces; characters after the 36th are not read.
// EFI_INVALID_PARAMETER for a null argument, EFI_UNSUPPORTED otherwise.
EFI_STATUS ParseGuidText(const CHAR16 *Text, EFI_GUID *Guid);

// Converts the first Length code units, pairs of hexadecimal digits, into
// Length / 2 bytes, the first digit of a pair as the high four bits; the rest
// of Buffer is not touched. Tested in this order: null Text or Buffer, Length
// over MaximumTextLength, odd Length (EFI_INVALID_PARAMETER); Capacity below
// Length / 2 (EFI_BUFFER_TOO_SMALL); a non-digit, the terminator included,
// among the first Length code units (EFI_UNSUPPORTED). Reading stops at the
// first non-digit.
EFI_STATUS HexTextToBytes(const CHAR16 *Text, UINTN Length, UINT8 *Buffer, UINTN Capacity);
