/*
 * Turns the raw bytes of a device path into text. RenderPath steps from header to header, checks a
 * node's length against the bytes left, and passes the node to AppendNode, which uses the matching
 * table printer or a generic form. The pieces gather in one TextAccumulator whose buffer is freed
 * through the boot services pool; TakeText copies the text out and releases that buffer, so it
 * comes after the last append.
 */
#include "path_binary.h"

#include <cstdio>

#include "devicepath/node.h"
#include "devicepath/print/accumulator.h"
#include "devicepath/tables.h"
#include "driver/driver.h"

namespace devpath {

namespace {

// Room past each copied node, so that a printer reading a text field that the
// node does not terminate stops inside the copy.
constexpr size_t kNodePadding = 8;

std::string Where(size_t Index, size_t Offset) {
  char Buffer[64];
  std::snprintf(Buffer, sizeof Buffer, "node %zu at byte offset %zu (0x%zX)", Index, Offset, Offset);
  return Buffer;
}

const NodePrinterRow *FindPrinter(uint8_t Type, uint8_t SubType) {
  for (const NodePrinterRow *Row = NodePrinterTable; Row->Printer != nullptr; Row++) {
    if (Row->Type == Type && Row->SubType == SubType) {
      return Row;
    }
  }
  return nullptr;
}

// Needs the 4 header bytes to be present. Type 4, subtype 9 with payload 01 20 gives
// Path(0x4,0x9,0120).
void AppendGeneric(TextAccumulator &Text, std::span<const uint8_t> Node) {
  AppendFormatted(&Text, u"Path(0x%x,0x%x,", Node[0], Node[1]);
  for (uint8_t Byte : Node.subspan(4)) {
    AppendFormatted(&Text, u"%02x", Byte);
  }
  AppendFormatted(&Text, u")");
}

void AppendNode(TextAccumulator &Text, std::span<const uint8_t> Node, RenderFlags Flags) {
  const NodePrinterRow *Row = FindPrinter(Node[0], Node[1]);
  if (Row == nullptr || Node.size() < Row->MinimumLength) {
    AppendGeneric(Text, Node);
    return;
  }
  std::vector<uint8_t> Copy(Node.begin(), Node.end());
  // The added bytes are zero, so they end an unterminated string, while the length in the copied
  // header stays as it was.
  Copy.resize(Node.size() + kNodePadding);
  Row->Printer(&Text, reinterpret_cast<const EFI_DEVICE_PATH_PROTOCOL *>(Copy.data()), Flags.DisplayOnly,
               Flags.AllowShortcuts);
}

std::u16string TakeText(TextAccumulator &Text) {
  std::u16string Result(Text.Text == nullptr ? u"" : Text.Text, Text.TextLength);
  if (Text.Text != nullptr) {
    gBootServices->FreePool(Text.Text);
  }
  Text = {};
  return Result;
}

bool IsEndOfInstance(std::span<const uint8_t> Node) {
  return Node[0] == END_DEVICE_PATH_TYPE && Node[1] == END_INSTANCE_DEVICE_PATH_SUBTYPE;
}

}  // namespace

// Checks no length itself: Node has to be one whole node of at least 4 bytes.
std::u16string RenderNode(std::span<const uint8_t> Node, RenderFlags Flags) {
  TextAccumulator Text = {};
  AppendNode(Text, Node, Flags);
  return TakeText(Text);
}

PathRendering RenderPath(std::span<const uint8_t> Data, RenderFlags Flags, size_t BaseOffset) {
  PathRendering Result;
  TextAccumulator Text = {};
  // True at the start and after an end-of-instance node, so no slash opens an instance.
  bool AfterSeparator = true;
  for (size_t Offset = 0, Index = 0;; Index++) {
    size_t Left = Data.size() - Offset;
    if (Left == 0) {
      Result.Error = "the path has no end node: " + std::to_string(Index) + " nodes in " +
                     std::to_string(Data.size()) + " bytes";
      break;
    }
    if (Left < 4) {
      Result.Error = Where(Index, BaseOffset + Offset) + ": " + std::to_string(Left) +
                     " bytes left, a node header needs 4";
      break;
    }
    std::span<const uint8_t> Header = Data.subspan(Offset, 4);
    // The length is little-endian and counts the header: bytes 04 01 mean 0x104, or 260.
    size_t Length = Header[2] | (size_t(Header[3]) << 8);
    // A length of 0 would keep the loop on the same node forever.
    if (Length < 4) {
      Result.Error = Where(Index, BaseOffset + Offset) + ": length " + std::to_string(Length) + " is below 4";
      break;
    }
    if (Length > Left) {
      Result.Error = Where(Index, BaseOffset + Offset) + ": length " + std::to_string(Length) +
                     " runs past the end (" + std::to_string(Left) + " bytes left)";
      break;
    }
    std::span<const uint8_t> Node = Data.subspan(Offset, Length);
    // Moved before the end test so that Result.Length counts the end node; the warning below
    // subtracts Length to get back to the node's start.
    Offset += Length;
    if (Node[1] == END_ENTIRE_DEVICE_PATH_SUBTYPE && (Node[0] == END_DEVICE_PATH_TYPE || Node[0] == 0xFF)) {
      if (Node[0] == 0xFF) {
        Result.Warnings.push_back(Where(Index, BaseOffset + Offset - Length) +
                                  ": legacy end node (type 0xFF) taken as the end of the path");
      }
      Result.Length = Offset;
      break;
    }
    bool Separator = IsEndOfInstance(Node);
    if (!AfterSeparator && !Separator) {
      AppendFormatted(&Text, u"/");
    }
    AppendNode(Text, Node, Flags);
    AfterSeparator = Separator;
  }
  Result.Text = TakeText(Text);
  // The text is taken even on failure, because that frees the pool buffer; a partial path is then
  // dropped.
  if (!Result.Error.empty()) {
    Result.Text.clear();
  }
  return Result;
}

}  // namespace devpath
