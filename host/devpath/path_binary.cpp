// Path to text through the core's steps: each node is checked, printed into
// one accumulator that the walk reuses and appended to the path's text, and
// its text read back once when losses are checked.
#include "devpath_core.h"
#include "support/memory.h"

namespace devpath {

namespace {

bool IsCanonical(RenderFlags Flags) {
  return !Flags.DisplayOnly && Flags.AllowShortcuts;
}

Failure PathFailure(const DevicePathError &Error, size_t Size, size_t BaseOffset) {
  size_t Offset = BaseOffset + Error.Position;
  std::string Where = NodeAt(Error.NodeIndex, Offset) + ": ";
  switch (Error.Problem) {
    case PathProblemNoEndNode:
      return {"the path has no end node: " + std::to_string(Error.NodeIndex) + " nodes in " +
                  std::to_string(Size) + " bytes",
              Offset};
    case PathProblemShortHeader:
      return {Where + std::to_string(Error.BytesLeft) + " bytes left, a node header needs 4", Offset};
    case PathProblemLengthBelowHeader:
      return {Where + "length " + std::to_string(Error.NodeLength) + " is below 4", Offset};
    case PathProblemLengthPastEnd:
      return {Where + "length " + std::to_string(Error.NodeLength) + " runs past the end (" +
                  std::to_string(Error.BytesLeft) + " bytes left)",
              Offset};
    default:
      return {Where + "out of memory printing it", Offset, true};
  }
}

class PathWalk {
 public:
  PathWalk(std::span<const uint8_t> Input, const PathOptions &Chosen, size_t Base, Result<DevicePath> &Into)
      : Data(Input), Options(Chosen), BaseOffset(Base), Out(Into), Path(Into.Value) {
    Path.BaseOffset = Base;
  }

  void Run() {
    // Room for as many nodes as the bytes can hold and about three units of
    // text a byte: growing by steps would copy and touch fresh memory again
    // and again, which dominates a long path.
    Path.Nodes.reserve(Data.size() / MinimumNodeLength + 1);
    Path.Text.reserve(3 * Data.size());
    bool AfterSeparator = true;
    for (size_t Offset = 0, Index = 0;; Index++) {
      DevicePathError Error = {};
      if (!CheckNextNode(Data.data(), Data.size(), Offset, Index, &Error)) {
        return Fail(PathFailure(Error, Data.size(), BaseOffset));
      }
      const auto *Node = reinterpret_cast<const EFI_DEVICE_PATH_PROTOCOL *>(Data.data() + Offset);
      PathNode Entry = {Node->Type, Node->SubType,    NodeRole::Node,   false, false, false,
                        Offset,     NodeLength(Node), Path.Text.size(), 0,     0,     0};
      if (IsEndOfPathNode(Node)) {
        Entry.Role = NodeRole::EndOfPath;
        return Finish(Entry, Index, AfterSeparator);
      }
      if (IsEndOfInstanceNode(Node)) {
        AddSeparator(Entry, Index, AfterSeparator);
      } else if (!AddNode(Node, Entry, Index, AfterSeparator)) {
        return;
      }
      AfterSeparator = Entry.Role == NodeRole::EndOfInstance;
      Offset += Entry.Length;
    }
  }

 private:
  void Fail(Failure Problem) {
    Out.Error = std::move(Problem);
    Out.Value = {};
    Out.Warnings.clear();
  }

  void Warn(std::string Warning) {
    if (Options.CheckLosses) {
      Out.Warnings.push_back(std::move(Warning));
    }
  }

  // No text form carries the length of an end node: it reads back as 4 bytes.
  void CheckEndLength(const PathNode &Entry, size_t Index) {
    if (Entry.Length != MinimumNodeLength) {
      Warn(NodeAt(Index, BaseOffset + Entry.Offset) + ": an end node " + std::to_string(Entry.Length) +
           " bytes long, which its text gives back as the standard 4");
    }
  }

  // An instance with no node prints as nothing between its separators, which
  // no text gives back.
  void CheckEmptyInstance(bool Empty) {
    if (Empty && !EmptyInstanceSeen) {
      EmptyInstanceSeen = true;
      Warn(
          "the path's text does not convert back to its bytes: it has an instance with no node, which no "
          "text gives");
    }
  }

  void AddSeparator(PathNode &Entry, size_t Index, bool AfterSeparator) {
    Entry.Role = NodeRole::EndOfInstance;
    CheckEndLength(Entry, Index);
    Separators++;
    // A separator at the start or after another leaves an instance empty.
    CheckEmptyInstance(AfterSeparator);
    if (!Path.Nodes.empty() && Path.Nodes.back().Role == NodeRole::Node) {
      Path.Nodes.back().EndsInstance = true;
    }
    Entry.TextLength = 1;
    Path.Text += u',';
    Path.Nodes.push_back(Entry);
  }

  bool AddNode(const EFI_DEVICE_PATH_PROTOCOL *Node, PathNode &Entry, size_t Index, bool AfterSeparator) {
    size_t Failures = Watch.FailureCount();
    const NodePrinterRow *Row = FindPrinterRow(Node->Type, Node->SubType);
    Entry.Generic = Row == nullptr || !NodeFitsPrinter(Node, Row);
    Shown.Truncate(0);
    bool Printed =
        AppendNodeText(Shown.Get(), Node, Row, Options.Flags.DisplayOnly, Options.Flags.AllowShortcuts);
    if (Printed && Options.CheckLosses && !Entry.Generic) {
      Printed = CheckText(Node, Row, Entry, Index);
    }
    if (!Printed || Watch.FailureCount() != Failures) {
      DevicePathError Error = {PathProblemOutOfResources, Entry.Offset, Index, Entry.Length, 0};
      Fail(PathFailure(Error, Data.size(), BaseOffset));
      return false;
    }
    AppendPathNode(Path, Entry, Shown.View(), AfterSeparator);
    Nodes++;
    return true;
  }

  // Reads the node's text back (with the default flags); a node it does not
  // give back is warned for, and with Lossless printed in the generic form.
  bool CheckText(const EFI_DEVICE_PATH_PROTOCOL *Node, const NodePrinterRow *Row, PathNode &Entry,
                 size_t Index) {
    std::u16string_view Canonical = Shown.View();
    if (!IsCanonical(Options.Flags)) {
      Scratch.Truncate(0);
      if (!AppendNodeText(Scratch.Get(), Node, Row, FALSE, Options.Flags.AllowShortcuts)) {
        return false;
      }
      Canonical = Scratch.View();
    }
    std::optional<std::string> Loss =
        NodeTextLoss(Data.subspan(Entry.Offset, Entry.Length), Canonical, Options.ControlsLose);
    if (!Loss) {
      return true;
    }
    Warn(NodeAt(Index, BaseOffset + Entry.Offset) + ": " + *Loss +
         (Options.Lossless ? "; printed in the generic form" : ""));
    if (!Options.Lossless) {
      Entry.TextLoses = true;
      return true;
    }
    Entry.Generic = true;
    Shown.Truncate(0);
    return AppendGenericNodeText(Shown.Get(), Node);
  }

  void Finish(PathNode &Entry, size_t Index, bool AfterSeparator) {
    if (Entry.Type == 0xFF) {
      Out.Warnings.push_back(NodeAt(Index, BaseOffset + Entry.Offset) +
                             ": legacy end node (type 0xFF) taken as the end of the path");
    }
    CheckEndLength(Entry, Index);
    CheckEmptyInstance(AfterSeparator && Separators != 0);
    if (Nodes == 0 && Separators == 0) {
      Warn("the path is empty: its text is empty, which no text converts back to");
    }
    Path.Nodes.push_back(Entry);
    Path.Data.assign(Data.begin(), Data.begin() + std::ptrdiff_t(Entry.Offset + Entry.Length));
  }

  std::span<const uint8_t> Data;
  const PathOptions &Options;
  size_t BaseOffset;
  Result<DevicePath> &Out;
  DevicePath &Path;
  PoolWatch Watch;
  Accumulator Shown;
  Accumulator Scratch;
  size_t Nodes = 0;
  size_t Separators = 0;
  bool EmptyInstanceSeen = false;
};

}  // namespace

Result<DevicePath> RenderPath(std::span<const uint8_t> Data, const PathOptions &Options, size_t BaseOffset) {
  EnsurePool();
  Result<DevicePath> Result;
  PathWalk(Data, Options, BaseOffset, Result).Run();
  return Result;
}

std::optional<std::u16string> RenderNode(std::span<const uint8_t> Node, RenderFlags Flags) {
  EnsurePool();
  if (Node.size() < MinimumNodeLength || Node.size() > 0xFFFF) {
    return std::u16string();
  }
  // The span is the node: printers that bound their reads by the length
  // field then stay inside it whatever the field said.
  Bytes Copy(Node.begin(), Node.end());
  auto *Header = reinterpret_cast<EFI_DEVICE_PATH_PROTOCOL *>(Copy.data());
  SetNodeLength(Header, uint16_t(Node.size()));
  PoolWatch Watch;
  Accumulator Text;
  if (!AppendNodeText(Text.Get(), Header, FindPrinterRow(Header->Type, Header->SubType), Flags.DisplayOnly,
                      Flags.AllowShortcuts) ||
      Watch.AllocationFailed()) {
    return std::nullopt;
  }
  return std::u16string(Text.View());
}

}  // namespace devpath
