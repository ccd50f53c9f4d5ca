// Arbitrary parameter text for every parser of NodeParserTable. The first
// byte may choose an allocation to fail (node_fuzz_pool.h); the next picks the
// row and the encoding of the rest: with bit 7 clear each byte is one code
// unit, with it set the bytes are UTF-16LE pairs. A parser returns null only
// when an allocation failed or for the refusals MayRefuse names. A node must
// be at least a header and no longer than its buffer; a keyword's node (not a
// generic one, whose data may be shorter than any layout) is then printed in
// every mode through its row of NodePrinterTable, and its text form must
// settle (node_properties.h). Nothing may leak.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "devpath_core.h"
#include "node_fuzz_pool.h"
#include "node_properties.h"

namespace {

size_t ParserRowCount() {
  size_t Count = 0;
  while (NodeParserTable[Count].Keyword != nullptr) {
    Count++;
  }
  return Count;
}

bool IsGenericKeyword(std::u16string_view Keyword) {
  if (Keyword == u"Path") {
    return true;
  }
  for (const NodeTypeNameRow *Row = NodeTypeNameTable; Row->Keyword != nullptr; Row++) {
    if (Keyword == Row->Keyword) {
      return true;
    }
  }
  return false;
}

void PrintInEveryMode(const EFI_DEVICE_PATH_PROTOCOL *Node) {
  const NodePrinterRow *Row = devpath::FindPrinterRow(Node->Type, Node->SubType);
  if (Row == nullptr) {
    return;
  }
  TextAccumulator Accumulator = {};
  for (BOOLEAN DisplayOnly : {FALSE, TRUE}) {
    for (BOOLEAN AllowShortcuts : {FALSE, TRUE}) {
      Row->Printer(&Accumulator, Node, DisplayOnly, AllowShortcuts);
    }
  }
  if (Accumulator.Text != nullptr) {
    if ((Accumulator.TextLength + 1) * sizeof(CHAR16) > node_fuzz::AllocatedSize(Accumulator.Text) ||
        Accumulator.Text[Accumulator.TextLength] != 0) {
      node_fuzz::Fail("accumulator text overruns its buffer or is not terminated");
    }
    FreeBootPool(Accumulator.Text);
  }
}

// Besides a failed allocation, a parser returns null for a "Dns" list without
// an address, and for texts whose node would not fit its 16-bit length; the
// shortest of those (4,096 one-digit DNS addresses) runs to 8,192 code units.
bool MayRefuse(std::u16string_view Keyword, const std::u16string &Text) {
  constexpr size_t kShortestOverlongText = 8192;
  return Keyword == u"Dns" || Text.size() >= kShortestOverlongText;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Input, size_t InputSize) {
  node_fuzz::InstallPool();
  std::span<const uint8_t> Rest = node_fuzz::ChooseFailure(Input, InputSize);
  const uint8_t *Data = Rest.data();
  size_t Size = Rest.size();
  if (Size == 0) {
    return 0;
  }
  const NodeParserRow &Row = NodeParserTable[(Data[0] & 0x7F) % ParserRowCount()];
  std::u16string Text;
  if ((Data[0] & 0x80) == 0) {
    Text.assign(Data + 1, Data + Size);
  } else {
    for (size_t Index = 1; Index + 1 < Size; Index += 2) {
      Text += static_cast<char16_t>(Data[Index] | Data[Index + 1] << 8);
    }
  }
  EFI_DEVICE_PATH_PROTOCOL *Node = Row.Parser(Text.data());
  if (Node == nullptr && !node_fuzz::FailureHappened() && !MayRefuse(Row.Keyword, Text)) {
    node_fuzz::Fail("a parser returned null without a failed allocation");
  }
  if (Node != nullptr) {
    if (NodeLength(Node) < MinimumNodeLength || NodeLength(Node) > node_fuzz::AllocatedSize(Node)) {
      node_fuzz::Fail("node length outside its buffer");
    }
    if (!IsGenericKeyword(Row.Keyword)) {
      PrintInEveryMode(Node);
      node_fuzz::CheckNodeTextSettles({reinterpret_cast<const uint8_t *>(Node), NodeLength(Node)});
    }
    FreeBootPool(Node);
  }
  node_fuzz::ExpectNoLiveBuffers();
  return 0;
}
