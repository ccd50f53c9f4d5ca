// The host build's search for the terminator of a text it was not given the
// length of: aligned 16-byte blocks, as C libraries measure strings. An
// aligned block never crosses a page, so reading the whole block that holds
// the terminator, or the last unit a limit allows, cannot fault, though it
// reads bytes past the text; no such byte is used. The image, built without
// SSE, reads unit by unit (sink.h). Internal to format/.
#pragma once

#include "uefi/base.h"

#if defined(__SSE2__) && !defined(FORMAT_FOR_SIZE)
#define FORMAT_BLOCK_SCAN 1

typedef char TextBlock __attribute__((vector_size(16), may_alias));
typedef UINT16 TextUnitBlock __attribute__((vector_size(16), may_alias));

constexpr UINTN TextBlockSize = sizeof(TextBlock);
// Four blocks: a line of 64 bytes, which never crosses a page either.
constexpr UINTN TextLineSize = 4 * TextBlockSize;

// The bytes of an aligned block that lie past the text are in the text's page
// but may lie outside its allocation, which the address sanitizer reports on
// any read: this load is the one place allowed to read them. (Not forced
// inline: a function without the sanitizer cannot be inlined into one with it.)
__attribute__((no_sanitize("address"))) static inline TextBlock LoadTextBlock(const UINT8 *Aligned) {
  return *reinterpret_cast<const TextBlock *>(Aligned);
}

static inline UINT32 ZeroBytes(TextBlock Block) {
  return static_cast<UINT32>(__builtin_ia32_pmovmskb128(Block == TextBlock{}));
}

// All ones in each lane of Block that is a zero unit; a UTF-16 block's units
// lie at even addresses.
template <UINTN Step>
static inline TextBlock ZeroUnitLanes(TextBlock Block) {
  if constexpr (Step == 1) {
    return Block == TextBlock{};
  } else {
    return reinterpret_cast<TextBlock>(reinterpret_cast<TextUnitBlock>(Block) == TextUnitBlock{});
  }
}

// A bit for each byte of a zero unit in the aligned block at Block.
template <UINTN Step>
static inline UINT32 ZeroUnitBits(const UINT8 *Block) {
  return static_cast<UINT32>(__builtin_ia32_pmovmskb128(ZeroUnitLanes<Step>(LoadTextBlock(Block))));
}

// The same in 32-byte blocks, for the functions built for AVX2, which the
// host's copy of long texts calls where the processor has it. A 32-byte
// aligned block never crosses a page either.
typedef char WideTextBlock __attribute__((vector_size(32), may_alias));
typedef UINT16 WideTextUnitBlock __attribute__((vector_size(32), may_alias));
typedef UINT8 WideTextByteBlock __attribute__((vector_size(32), may_alias));
typedef UINT8 TextByteBlock __attribute__((vector_size(16), may_alias));

__attribute__((no_sanitize("address"), target("avx2"))) static inline WideTextBlock LoadWideTextBlock(
    const UINT8 *Aligned) {
  return *reinterpret_cast<const WideTextBlock *>(Aligned);
}

template <UINTN Step>
__attribute__((target("avx2"))) static inline WideTextBlock WideZeroUnitLanes(WideTextBlock Block) {
  if constexpr (Step == 1) {
    return Block == WideTextBlock{};
  } else {
    return reinterpret_cast<WideTextBlock>(reinterpret_cast<WideTextUnitBlock>(Block) == WideTextUnitBlock{});
  }
}

// Thirty-two 8-bit characters into thirty-two UTF-16 units at Out.
__attribute__((target("avx2"))) static inline void WidenWideBlock(UINT8 *Out, WideTextBlock Block) {
  WideTextByteBlock Bytes = reinterpret_cast<WideTextByteBlock>(Block);
  TextByteBlock Low =
      __builtin_shufflevector(Bytes, Bytes, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
  TextByteBlock High =
      __builtin_shufflevector(Bytes, Bytes, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31);
  WideTextUnitBlock LowUnits = __builtin_convertvector(Low, WideTextUnitBlock);
  WideTextUnitBlock HighUnits = __builtin_convertvector(High, WideTextUnitBlock);
  __builtin_memcpy(Out, &LowUnits, sizeof(LowUnits));
  __builtin_memcpy(Out + sizeof(LowUnits), &HighUnits, sizeof(HighUnits));
}

// True when the line at Line (64-byte aligned) holds a zero unit.
template <UINTN Step>
static inline bool LineHoldsZeroUnit(const UINT8 *Line) {
  TextBlock Zeros = {};
  for (UINTN At = 0; At < TextLineSize; At += TextBlockSize) {
    Zeros |= ZeroUnitLanes<Step>(LoadTextBlock(Line + At));
  }
  return __builtin_ia32_pmovmskb128(Zeros) != 0;
}

// Units of the text at Text (any alignment) before its terminator, but no
// more than Limit. The blocks read are those holding a byte of a unit within
// the limit, up to the one that holds the terminator's last byte. A UTF-16
// unit at an odd address may straddle two blocks: it is zero when a zero
// byte in the position of a low byte is followed by another, the one of the
// block before carried over to bit 0.
template <UINTN Step>
static inline UINT64 BlockTextLength(const UINT8 *Text, UINT64 Limit) {
  if (Limit == 0) {
    return 0;
  }
  UINTN Offset = reinterpret_cast<UINTN>(Text) % TextBlockSize;
  const UINT8 *Block = Text - Offset;
  // The end of the last unit within the limit, counted from Block; a limit
  // beyond any address has none.
  UINT64 End = Limit >= (1ull << 60) ? ~0ull : Offset + Limit * Step;
  UINT32 HighBytes = Step == 1 ? 0xFFFF : (Offset % 2 != 0 ? 0x5555 : 0xAAAA);
  bool Lines = Step == 1 || Offset % 2 == 0;
  UINT32 Zero = ZeroBytes(LoadTextBlock(Block)) & (0xFFFFu << Offset);
  UINT32 Carry = 0;
  UINT64 Scanned = 0;
  for (;;) {
    UINT32 Ends = Step == 1 ? Zero : Zero & (Zero << 1 | Carry) & HighBytes;
    if (Ends != 0) {
      UINT64 Units = (Scanned + static_cast<UINTN>(__builtin_ctz(Ends)) + 1 - Step - Offset) / Step;
      return Units < Limit ? Units : Limit;
    }
    Carry = Zero >> 15;
    Scanned += TextBlockSize;
    if (Scanned >= End) {
      return Limit;
    }
    while (Lines && End - Scanned >= TextLineSize &&
           reinterpret_cast<UINTN>(Block + Scanned) % TextLineSize == 0 &&
           !LineHoldsZeroUnit<Step>(Block + Scanned)) {
      Scanned += TextLineSize;
    }
    if (Scanned >= End) {
      return Limit;
    }
    Zero = ZeroBytes(LoadTextBlock(Block + Scanned));
  }
}
#endif
