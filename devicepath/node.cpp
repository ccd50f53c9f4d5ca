#include "devicepath/node.h"

#include "support/memory.h"
#include "support/scan.h"

EFI_DEVICE_PATH_PROTOCOL *CreateDeviceNode(UINT8 Type, UINT8 SubType, UINT16 Length) {
  if (Length < MinimumNodeLength) {
    return nullptr;
  }
  auto *Node = static_cast<EFI_DEVICE_PATH_PROTOCOL *>(AllocateBootPool(Length));
  if (Node == nullptr) {
    return nullptr;
  }
  ZeroBytes(Node, Length);
  Node->Type = Type;
  Node->SubType = SubType;
  SetNodeLength(Node, Length);
  return Node;
}

// Each Width-byte lane of Block that is zero, and maybe lanes above the first
// zero one, has its top bit set. The lowest bit set is exact (a borrow only
// runs upward), and the machine being little-endian, it marks the first zero
// unit in memory.
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the zero-lane search reads little-endian blocks");

template <UINTN Width>
static UINT64 ZeroLanes(const UINT8 *At) {
  constexpr UINT64 Ones = Width == 1 ? 0x0101010101010101ull : 0x0001000100010001ull;
  constexpr UINT64 Highs = Ones << (8 * Width - 1);
  UINT64 Block;
  __builtin_memcpy(&Block, At, sizeof(Block));
  return (Block - Ones) & ~Block & Highs;
}

template <UINTN Width>
static UINTN FirstZeroLane(UINT64 Lanes) {
  return static_cast<UINTN>(__builtin_ctzll(Lanes)) / (8 * Width);
}

// Eight bytes a step. The units left over after the last whole step lie in
// the eight bytes that end with the last unit, tested as one step too; a text
// shorter than eight bytes is read unit by unit.
template <UINTN Width>
static UINTN NodeTextLength(const UINT8 *Text, UINTN Count) {
  constexpr UINTN PerBlock = sizeof(UINT64) / Width;
  UINTN Length = 0;
  for (; Count - Length >= PerBlock; Length += PerBlock) {
    if (UINT64 Lanes = ZeroLanes<Width>(Text + Length * Width)) {
      return Length + FirstZeroLane<Width>(Lanes);
    }
  }
  if (Length == Count) {
    return Count;
  }
  if (Count >= PerBlock) {
    UINTN Last = Count - PerBlock;
    UINT64 Lanes = ZeroLanes<Width>(Text + Last * Width);
    return Lanes == 0 ? Count : Last + FirstZeroLane<Width>(Lanes);
  }
  while (Length < Count && (Width == 1 ? Text[Length] : ReadLittleEndian16(Text + 2 * Length)) != 0) {
    Length++;
  }
  return Length;
}

UINTN NodeByteTextLength(const UINT8 *Text, UINTN Count) {
  return NodeTextLength<1>(Text, Count);
}

UINTN NodeUnitTextLength(const UINT8 *Text, UINTN Count) {
  return NodeTextLength<2>(Text, Count);
}

// Moves *Text past the next parameter and its comma, which becomes the
// parameter's terminator; returns where that terminator stands.
static CHAR16 *SplitParameter(CHAR16 **Text) {
  CHAR16 *End = *Text;
  while (*End != 0 && *End != u',') {
    End++;
  }
  *Text = End;
  if (*End == u',') {
    *End = 0;
    *Text = End + 1;
  }
  return End;
}

CHAR16 *NextParameter(CHAR16 **Text) {
  CHAR16 *Parameter = *Text;
  SplitParameter(Text);
  return Parameter;
}

CHAR16 *NextParameter(CHAR16 **Text, UINTN *Length) {
  CHAR16 *Parameter = *Text;
  *Length = static_cast<UINTN>(SplitParameter(Text) - Parameter);
  return Parameter;
}

BOOLEAN TextEquals(const CHAR16 *Text, const CHAR16 *Keyword) {
  while (*Text != 0 && *Text == *Keyword) {
    Text++;
    Keyword++;
  }
  return *Text == *Keyword;
}

// Only spaces are skipped here while the scanners also skip tabs, so a tab in
// front of "0x" hides the prefix and the text reads as decimal.
static bool HasHexPrefix(const CHAR16 *Text) {
  while (*Text == u' ') {
    Text++;
  }
  while (*Text == u'0') {
    Text++;
  }
  return *Text == u'x' || *Text == u'X';
}

UINTN TextToUintn(const CHAR16 *Text) {
  UINT64 Value = 0;
  if (HasHexPrefix(Text)) {
    ScanHex(Text, nullptr, &Value);
  } else {
    ScanDecimal(Text, nullptr, &Value);
  }
  return Value;
}

VOID TextToUint64(const CHAR16 *Text, UINT64 *Value) {
  if (HasHexPrefix(Text)) {
    *Value = HexTextToUint64(Text);
    return;
  }
  UINT64 Decimal = 0;
  ScanDecimal(Text, nullptr, &Decimal);
  *Value = Decimal;
}
