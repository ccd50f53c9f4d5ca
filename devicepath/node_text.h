// The search for the first zero unit of a text stored in a node, in steps of
// a 64-bit word and, where SSE2 exists, of a 16-byte block. Internal to
// devicepath/: node.cpp takes the widest step the build has, and the tests
// run each kind on its own (the image has no SSE2).
#pragma once

#include "devicepath/node.h"

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the zero-lane search reads little-endian steps");

// Each Width-byte lane of the word at At that is zero, and maybe lanes above
// the first zero one, has its top bit set. The lowest bit set is exact (a
// borrow only runs upward), and the machine being little-endian, it marks the
// first zero unit in memory.
template <UINTN Width>
inline UINT64 ZeroLanes(const UINT8 *At) {
  constexpr UINT64 Ones = Width == 1 ? 0x0101010101010101ull : 0x0001000100010001ull;
  constexpr UINT64 Highs = Ones << (8 * Width - 1);
  UINT64 Word;
  __builtin_memcpy(&Word, At, sizeof(Word));
  return (Word - Ones) & ~Word & Highs;
}

template <UINTN Width>
inline UINTN FirstZeroLane(UINT64 Lanes) {
  return static_cast<UINTN>(__builtin_ctzll(Lanes)) / (8 * Width);
}

// A word a step. The units left over after the last whole step lie in the
// word that ends with the last unit, tested as one step too; a text shorter
// than a word is read unit by unit.
template <UINTN Width>
inline UINTN WordStepTextLength(const UINT8 *Text, UINTN Count) {
  constexpr UINTN PerWord = sizeof(UINT64) / Width;
  UINTN Length = 0;
  for (; Count - Length >= PerWord; Length += PerWord) {
    if (UINT64 Lanes = ZeroLanes<Width>(Text + Length * Width)) {
      return Length + FirstZeroLane<Width>(Lanes);
    }
  }
  if (Length == Count) {
    return Count;
  }
  if (Count >= PerWord) {
    UINTN Last = Count - PerWord;
    UINT64 Lanes = ZeroLanes<Width>(Text + Last * Width);
    return Lanes == 0 ? Count : Last + FirstZeroLane<Width>(Lanes);
  }
  while (Length < Count && (Width == 1 ? Text[Length] : ReadLittleEndian16(Text + 2 * Length)) != 0) {
    Length++;
  }
  return Length;
}

#if defined(__SSE2__)
typedef char NodeTextBlock __attribute__((vector_size(16)));
typedef UINT16 NodeTextUnitBlock __attribute__((vector_size(16)));

// A bit for each zero byte of the block at At, or two for each zero unit:
// the lowest, divided by Width, is the first zero unit's index.
template <UINTN Width>
inline UINT32 ZeroLaneBits(const UINT8 *At) {
  if constexpr (Width == 1) {
    NodeTextBlock Bytes;
    __builtin_memcpy(&Bytes, At, sizeof(Bytes));
    return static_cast<UINT32>(__builtin_ia32_pmovmskb128(Bytes == NodeTextBlock{}));
  } else {
    NodeTextUnitBlock Units;
    __builtin_memcpy(&Units, At, sizeof(Units));
    return static_cast<UINT32>(
        __builtin_ia32_pmovmskb128(reinterpret_cast<NodeTextBlock>(Units == NodeTextUnitBlock{})));
  }
}

// A block a step, the units left over tested in the block that ends with
// the last unit; a text shorter than a block goes a word a step.
template <UINTN Width>
inline UINTN BlockStepTextLength(const UINT8 *Text, UINTN Count) {
  constexpr UINTN PerBlock = sizeof(NodeTextBlock) / Width;
  if (Count < PerBlock) {
    return WordStepTextLength<Width>(Text, Count);
  }
  UINTN Length = 0;
  for (; Count - Length >= PerBlock; Length += PerBlock) {
    if (UINT32 Bits = ZeroLaneBits<Width>(Text + Length * Width)) {
      return Length + static_cast<UINTN>(__builtin_ctz(Bits)) / Width;
    }
  }
  if (Length == Count) {
    return Count;
  }
  UINTN Last = Count - PerBlock;
  UINT32 Bits = ZeroLaneBits<Width>(Text + Last * Width);
  return Bits == 0 ? Count : Last + static_cast<UINTN>(__builtin_ctz(Bits)) / Width;
}
#endif
