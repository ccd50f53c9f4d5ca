// Arbitrary node bytes for every printer of NodePrinterTable. The first byte
// may choose an allocation to fail (node_fuzz_pool.h); the next picks the row,
// whose type and sub-type head the node; the rest are the node from offset 4
// on. The node is exactly as long as its length field says and never shorter
// than the layout its row declares, so every printer is given a node that
// covers its layout, and a read past the length is a read past the buffer.
// Each node is printed in every mode into one accumulator, whose text must
// stay within its buffer and terminated; every append must write what it
// counted, the text must not depend on the room the accumulator has, and the
// node's text form must settle (node_properties.h).
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "devicepath/tables.h"
#include "node_fuzz_pool.h"
#include "node_properties.h"

namespace {

size_t PrinterRowCount() {
  size_t Count = 0;
  while (NodePrinterTable[Count].Printer != nullptr) {
    Count++;
  }
  return Count;
}

// The text a printer leaves, flags off, in the accumulator given, which is
// then released.
std::u16string PrintedText(const NodePrinterRow &Row, const EFI_DEVICE_PATH_PROTOCOL *Node,
                           TextAccumulator Accumulator) {
  Row.Printer(&Accumulator, Node, FALSE, FALSE);
  if (Accumulator.Text == nullptr) {
    return u"";
  }
  std::u16string Text(Accumulator.Text, Accumulator.TextLength);
  FreeBootPool(Accumulator.Text);
  return Text;
}

// A printer that tries its whole text in the free room before its appends
// one by one gives the same text whatever room it finds: none, one unit too
// little, just enough, and plenty. A failed allocation on the way may cut a
// text, so then nothing is compared.
void CheckTextInAnyRoom(const NodePrinterRow &Row, const EFI_DEVICE_PATH_PROTOCOL *Node) {
  bool FailedBefore = node_fuzz::FailureHappened();
  std::u16string Fresh = PrintedText(Row, Node, TextAccumulator{});
  for (size_t Room : {Fresh.size() - 1, Fresh.size(), Fresh.size() + 1, Fresh.size() + 4096}) {
    if (Room + 1 == 0) {
      continue;
    }
    size_t Size = (Room + 1) * sizeof(CHAR16);
    auto *Text = static_cast<CHAR16 *>(AllocateBootPool(Size));
    if (Text == nullptr) {
      continue;
    }
    Text[0] = 0;
    std::u16string Roomy = PrintedText(Row, Node, TextAccumulator{Text, 0, Size});
    if (node_fuzz::FailureHappened() == FailedBefore && Roomy != Fresh) {
      node_fuzz::Fail("a printer gave another text into an accumulator with room");
    }
  }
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
  const NodePrinterRow &Row = NodePrinterTable[Data[0] % PrinterRowCount()];
  size_t BodySize = Size - 1 < 0xFFFF - MinimumNodeLength ? Size - 1 : 0xFFFF - MinimumNodeLength;
  size_t Length =
      MinimumNodeLength + BodySize < Row.MinimumLength ? Row.MinimumLength : MinimumNodeLength + BodySize;
  std::unique_ptr<UINT8[]> Bytes(new UINT8[Length]());
  memcpy(Bytes.get() + MinimumNodeLength, Data + 1, BodySize);
  auto *Node = reinterpret_cast<EFI_DEVICE_PATH_PROTOCOL *>(Bytes.get());
  Node->Type = Row.Type;
  Node->SubType = Row.SubType;
  SetNodeLength(Node, static_cast<UINT16>(Length));

  TextAccumulator Accumulator = {};
  for (BOOLEAN DisplayOnly : {FALSE, TRUE}) {
    for (BOOLEAN AllowShortcuts : {FALSE, TRUE}) {
      Row.Printer(&Accumulator, Node, DisplayOnly, AllowShortcuts);
    }
  }
  if (Accumulator.Text != nullptr) {
    if ((Accumulator.TextLength + 1) * sizeof(CHAR16) > node_fuzz::AllocatedSize(Accumulator.Text) ||
        Accumulator.AllocatedSize != node_fuzz::AllocatedSize(Accumulator.Text) ||
        Accumulator.Text[Accumulator.TextLength] != 0) {
      node_fuzz::Fail("accumulator text overruns its buffer or is not terminated");
    }
    FreeBootPool(Accumulator.Text);
  }
  CheckTextInAnyRoom(Row, Node);
  node_fuzz::CheckNodeTextSettles({Bytes.get(), Length});
  node_fuzz::ExpectNoLiveBuffers();
  return 0;
}
