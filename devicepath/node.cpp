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

// True when one of the Width-byte lanes of Block is zero. Which lane it is
// does not matter to the callers, which then look at the block's units one by
// one; nor does the byte order, as a zero lane is zero either way.
template <UINTN Width>
static bool HasZeroLane(UINT64 Block) {
  constexpr UINT64 Ones = Width == 1 ? 0x0101010101010101ull : 0x0001000100010001ull;
  constexpr UINT64 Highs = Ones << (8 * Width - 1);
  return ((Block - Ones) & ~Block & Highs) != 0;
}

template <UINTN Width>
static UINTN NodeTextLength(const UINT8 *Text, UINTN Count) {
  constexpr UINTN PerBlock = sizeof(UINT64) / Width;
  UINTN Length = 0;
  for (; Count - Length >= PerBlock; Length += PerBlock) {
    UINT64 Block;
    __builtin_memcpy(&Block, Text + Length * Width, sizeof(Block));
    if (HasZeroLane<Width>(Block)) {
      break;
    }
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
