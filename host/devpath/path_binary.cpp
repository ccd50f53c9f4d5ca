// Binary to text. Each node is printed into one accumulator that the walk
// reuses, sized from the node's length up front, and its text is appended to
// the host string: the walk stays linear in the path's length while the
// accumulator keeps its own growth rule for the rare text that outgrows the
// estimate.
#include <cstdio>

#include "devpath.h"
#include "support/memory.h"

namespace devpath {

namespace {

// Room past each copied node, so that a printer reading a text field that the
// node does not terminate stops inside the copy.
constexpr size_t kNodePadding = 8;

// Code units a node's text is expected to need at most: the printers write at
// most about three characters per node byte, plus keyword and punctuation.
size_t ExpectedTextLength(size_t NodeLength) {
  return 3 * NodeLength + 256;
}

// Messages count nodes from 1, as they count characters, paths and lines.
std::string Where(size_t Index, size_t Offset) {
  char Buffer[64];
  std::snprintf(Buffer, sizeof Buffer, "node %zu at byte offset %zu (0x%zX)", Index + 1, Offset, Offset);
  return Buffer;
}

void AppendHexNumber(std::u16string &Out, unsigned Value) {
  static constexpr char16_t Digits[] = u"0123456789ABCDEF";
  Out += u"0x";
  if (Value >= 16) {
    Out += Digits[Value >> 4];
  }
  Out += Digits[Value & 0xF];
}

// Path(0xT,0xS,DATA), written here rather than through the accumulator: one
// piece per data byte would make a long node's growth quadratic.
void AppendGeneric(std::u16string &Out, std::span<const uint8_t> Node) {
  static constexpr char16_t Digits[] = u"0123456789ABCDEF";
  Out.reserve(Out.size() + 2 * Node.size() + 24);
  Out += u"Path(";
  AppendHexNumber(Out, Node[0]);
  Out += u',';
  AppendHexNumber(Out, Node[1]);
  Out += u',';
  for (uint8_t Byte : Node.subspan(4)) {
    Out += Digits[Byte >> 4];
    Out += Digits[Byte & 0xF];
  }
  Out += u')';
}

class NodeWriter {
 public:
  NodeWriter() = default;
  NodeWriter(const NodeWriter &) = delete;
  NodeWriter &operator=(const NodeWriter &) = delete;
  ~NodeWriter() {
    if (Text.Text != nullptr) {
      FreeBootPool(Text.Text);
    }
  }

  // False when the node's text could not be printed whole; Out is then
  // unchanged.
  bool Append(std::u16string &Out, std::span<const uint8_t> Node, RenderFlags Flags) {
    const NodePrinterRow *Row = FindPrinterRow(Node[0], Node[1]);
    if (Row == nullptr || Node.size() < Row->MinimumLength) {
      AppendGeneric(Out, Node);
      return true;
    }
    Copy.assign(Node.begin(), Node.end());
    Copy.resize(Node.size() + kNodePadding);
    // The span is the node: printers that bound their reads by the length
    // field then stay inside it whatever the field said.
    SetNodeLength(reinterpret_cast<EFI_DEVICE_PATH_PROTOCOL *>(Copy.data()), uint16_t(Node.size()));
    if (!Reset(ExpectedTextLength(Node.size()))) {
      return false;
    }
    if (!Print(*Row, Flags)) {
      return false;
    }
    Out.append(Text.Text, Text.TextLength);
    return true;
  }

 private:
  // Runs the printer on Copy; true when no allocation failed meanwhile. An
  // append that cannot grow the accumulator appends nothing and says so to
  // no one: only the pool shows that a piece of the text is missing.
  bool Print(const NodePrinterRow &Row, RenderFlags Flags) {
    PoolWatch Watch;
    Row.Printer(&Text, reinterpret_cast<const EFI_DEVICE_PATH_PROTOCOL *>(Copy.data()), Flags.DisplayOnly,
                Flags.AllowShortcuts);
    return !Watch.AllocationFailed();
  }

  // Empties the accumulator, keeping a buffer of at least Length code units
  // and its terminator; false when there is no such buffer and the pool
  // cannot give one.
  bool Reset(size_t Length) {
    size_t Size = (Length + 1) * sizeof(CHAR16);
    if (Text.AllocatedSize < Size) {
      if (Text.Text != nullptr) {
        FreeBootPool(Text.Text);
      }
      Text = {};
      Text.Text = static_cast<CHAR16 *>(AllocateBootPool(Size));
      if (Text.Text == nullptr) {
        return false;
      }
      Text.AllocatedSize = Size;
    }
    Text.TextLength = 0;
    Text.Text[0] = 0;
    return true;
  }

  TextAccumulator Text = {};
  Bytes Copy;
};

bool IsEndOfInstance(std::span<const uint8_t> Node) {
  return Node[0] == END_DEVICE_PATH_TYPE && Node[1] == END_INSTANCE_DEVICE_PATH_SUBTYPE;
}

bool IsEndOfPath(std::span<const uint8_t> Node) {
  return Node[1] == END_ENTIRE_DEVICE_PATH_SUBTYPE && (Node[0] == END_DEVICE_PATH_TYPE || Node[0] == 0xFF);
}

// The node at Offset, or the reason there is none.
std::optional<std::string> CheckNode(std::span<const uint8_t> Data, size_t Offset, size_t Index,
                                     size_t BaseOffset) {
  size_t Left = Data.size() - Offset;
  if (Left == 0) {
    return "the path has no end node: " + std::to_string(Index) + " nodes in " + std::to_string(Data.size()) +
           " bytes";
  }
  if (Left < MinimumNodeLength) {
    return Where(Index, BaseOffset + Offset) + ": " + std::to_string(Left) +
           " bytes left, a node header needs 4";
  }
  size_t Length = NodeLength(reinterpret_cast<const EFI_DEVICE_PATH_PROTOCOL *>(Data.data() + Offset));
  if (Length < MinimumNodeLength) {
    return Where(Index, BaseOffset + Offset) + ": length " + std::to_string(Length) + " is below 4";
  }
  if (Length > Left) {
    return Where(Index, BaseOffset + Offset) + ": length " + std::to_string(Length) + " runs past the end (" +
           std::to_string(Left) + " bytes left)";
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::u16string> RenderNode(std::span<const uint8_t> Node, RenderFlags Flags) {
  std::u16string Out;
  if (Node.size() < MinimumNodeLength || Node.size() > 0xFFFF) {
    return Out;
  }
  NodeWriter Writer;
  if (!Writer.Append(Out, Node, Flags)) {
    return std::nullopt;
  }
  return Out;
}

Result<RenderedPath> RenderPath(std::span<const uint8_t> Data, RenderFlags Flags, size_t BaseOffset) {
  Result<RenderedPath> Result;
  std::u16string &Text = Result.Value.Text;
  NodeWriter Writer;
  bool AfterSeparator = true;
  for (size_t Offset = 0, Index = 0;; Index++) {
    if (std::optional<std::string> Problem = CheckNode(Data, Offset, Index, BaseOffset)) {
      Result.Error = Failure{*Problem, BaseOffset + Offset};
      Result.Value = {};
      return Result;
    }
    size_t Length = NodeLength(reinterpret_cast<const EFI_DEVICE_PATH_PROTOCOL *>(Data.data() + Offset));
    std::span<const uint8_t> Node = Data.subspan(Offset, Length);
    if (IsEndOfPath(Node)) {
      if (Node[0] == 0xFF) {
        Result.Warnings.push_back(Where(Index, BaseOffset + Offset) +
                                  ": legacy end node (type 0xFF) taken as the end of the path");
      }
      Result.Value.Length = Offset + Length;
      return Result;
    }
    bool Separator = IsEndOfInstance(Node);
    if (!AfterSeparator && !Separator) {
      Text += u'/';
    }
    if (!Writer.Append(Text, Node, Flags)) {
      Result.Error = Failure{Where(Index, BaseOffset + Offset) + ": out of memory printing it",
                             BaseOffset + Offset, true};
      Result.Value = {};
      return Result;
    }
    AfterSeparator = Separator;
    Offset += Length;
  }
}

}  // namespace devpath
