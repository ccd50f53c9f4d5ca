#include "devicepath/node.h"

#include "devicepath/node_text.h"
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

// The widest step the build has.
template <UINTN Width>
static UINTN NodeTextLength(const UINT8 *Text, UINTN Count) {
#if defined(__SSE2__)
  return BlockStepTextLength<Width>(Text, Count);
#else
  return WordStepTextLength<Width>(Text, Count);
#endif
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
  // Digits and letters lie above the comma: one comparison passes them.
  while (*End > u',' || (*End != 0 && *End != u',')) {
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
