// Text to path through the core's steps: each node text is found, built,
// printed and checked once.
#include "devicepath/layout/generic.h"
#include "devpath_core.h"
#include "support/memory.h"

namespace devpath {

namespace {

constexpr uint8_t kEndInstance[] = {END_DEVICE_PATH_TYPE, END_INSTANCE_DEVICE_PATH_SUBTYPE, 4, 0};
constexpr uint8_t kEndPath[] = {END_DEVICE_PATH_TYPE, END_ENTIRE_DEVICE_PATH_SUBTYPE, 4, 0};

bool IsCanonical(RenderFlags Flags) {
  return !Flags.DisplayOnly && Flags.AllowShortcuts;
}

std::u16string_view KeywordOf(std::u16string_view Text, const NodeTextSpan &Span) {
  return Span.KeywordLength == Span.Length ? std::u16string_view()
                                           : Text.substr(Span.Start, Span.KeywordLength);
}

// "File(NAME)", as some boot managers print a file path, is read as the bare
// file path NAME: the span of NAME alone, which the core builds as a file
// path. Only the outer "File(...)" goes: File(File(x)) names the file File(x),
// which bare text cannot name. False for any other node text.
bool UnwrapFileForm(std::u16string_view Text, NodeTextSpan &Span) {
  if (KeywordOf(Text, Span) != kFileFormKeyword) {
    return false;
  }
  Span.Start += kFileFormKeyword.size() + 1;
  Span.Length -= kFileFormKeyword.size() + 2;
  Span.KeywordLength = Span.Length;
  return true;
}

// The node of a node text as TextToPath builds it, File(NAME) included; an
// empty File() is an empty node. Row is that of the text's keyword.
EFI_DEVICE_PATH_PROTOCOL *BuildNode(std::u16string_view Text, const NodeTextSpan &Span,
                                    const NodeParserRow *Row, DevicePathError &Error) {
  NodeTextSpan Built = Span;
  // A keyword with a row is never File.
  if (Row == nullptr && UnwrapFileForm(Text, Built) && Built.Length == 0) {
    Error = {PathProblemEmptyNode, Built.Start, 0, 0, 0};
    return nullptr;
  }
  return BuildNodeFromText(Text.data(), &Built, Row, &Error);
}

std::string DataTooLong(std::u16string_view NodeText, std::u16string_view Parameters, size_t DataIndex) {
  std::u16string Buffer;
  std::vector<std::u16string_view> Given;
  SplitParameters(Parameters, Buffer, Given);
  size_t DataLength = DataIndex < Given.size() ? Given[DataIndex].size() : 0;
  return "node " + Quoted(NodeText) + ": its data of " + std::to_string(DataLength / 2) +
         " bytes is too long: a node holds at most " + std::to_string(0xFFFF - MinimumNodeLength) +
         " bytes of data";
}

// The message of a walk stopped at Error; Span is the node text it stopped
// in, when the split had found it.
Failure TextFailure(std::u16string_view Text, const TextPlaces &Places, const DevicePathError &Error,
                    const NodeTextSpan *Span, bool PoolFailed) {
  std::u16string_view NodeText = Span ? Text.substr(Span->Start, Span->Length) : std::u16string_view();
  std::u16string_view Keyword = Span ? KeywordOf(Text, *Span) : std::u16string_view();
  std::string What;
  switch (Error.Problem) {
    case PathProblemEmptyText:
      return Failure{"empty path text", 0};
    case PathProblemUnmatchedClose:
      What = "\")\" without a matching \"(\"";
      break;
    case PathProblemUnclosedOpen:
      What = "\"(\" is never closed";
      break;
    case PathProblemEmptyNode:
      What = "empty node";
      break;
    case PathProblemTextAfterClose:
      What = "text after the closing parenthesis";
      break;
    case PathProblemUnknownKeyword:
      What = "unknown keyword " + Quoted(Keyword) + KeywordSuggestion(Keyword);
      break;
    case PathProblemFileNameTooLong:
      // File(NAME) counts NAME alone.
      What =
          "file path of " +
          std::to_string(NodeText.size() - (Keyword == kFileFormKeyword ? kFileFormKeyword.size() + 2 : 0)) +
          " characters does not fit a node";
      break;
    case PathProblemDataTooLong: {
      const NodeParserRow *Row = FindParserRow(Keyword);
      What = DataTooLong(NodeText, NodeText.substr(Keyword.size() + 1, NodeText.size() - Keyword.size() - 2),
                         GenericDataParameterIndex(Row->Parser));
      break;
    }
    default:
      if (PoolFailed) {
        return Failure{Places.At(Error.Position) + "out of memory building " + Quoted(Keyword),
                       Error.Position, true};
      }
      // Besides a refused allocation, a parser gives no node only for
      // parameters whose node would not fit its 16-bit length, or that name
      // nothing to hold.
      What = Quoted(Keyword) +
             " builds no node from these parameters: too long for a node (at most 65,535 bytes), or holding "
             "no entry";
  }
  return Failure{Places.At(Error.Position) + What, Error.Position};
}

class TextWalk {
 public:
  TextWalk(std::u16string_view Input, const PathOptions &Chosen, Result<DevicePath> &Into)
      : Text(Input), Options(Chosen), Out(Into), Path(Into.Value) {}

  void Run() {
    // A node text is at least one unit and its separator; bytes and printed
    // text are about as long as the text: reserved once rather than grown.
    Path.Nodes.reserve(Text.size() / 2 + 2);
    Path.Data.reserve(Text.size() + 4);
    Path.Text.reserve(Text.size());
    UINTN Position = 0;
    bool FirstInInstance = true;
    for (;;) {
      NodeTextSpan Span;
      DevicePathError Error = {};
      if (!NextNodeText(Text.data(), Text.size(), &Position, &Span, &Error)) {
        return Fail(TextFailure(Text, Places, Error, nullptr, false));
      }
      if (!Step(Span, FirstInInstance)) {
        return;
      }
      if (Span.EndsInstance) {
        AddEndNode(kEndInstance, NodeRole::EndOfInstance, u",");
      }
      FirstInInstance = Span.EndsInstance;
      if (Span.Last) {
        break;
      }
    }
    AddEndNode(kEndPath, NodeRole::EndOfPath, u"");
    WarnForEndNodes();
  }

 private:
  void Fail(Failure Problem) {
    Out.Error = std::move(Problem);
    Out.Value = {};
    Out.Warnings.clear();
  }

  void AddEndNode(const uint8_t (&Bytes)[4], NodeRole Role, std::u16string_view Printed) {
    if (Role == NodeRole::EndOfInstance && !Path.Nodes.empty()) {
      Path.Nodes.back().EndsInstance = true;
    }
    Path.Nodes.push_back({Bytes[0], Bytes[1], Role, false, false, false, Path.Data.size(), 4,
                          Path.Text.size(), Printed.size(), 0, 0});
    Path.Data.insert(Path.Data.end(), std::begin(Bytes), std::end(Bytes));
    Path.Text += Printed;
  }

  bool Step(const NodeTextSpan &Span, bool FirstInInstance) {
    std::u16string_view Keyword = KeywordOf(Text, Span);
    const NodeParserRow *Row = Keyword.empty() ? nullptr : FindParserRow(Keyword);
    DevicePathError Error = {};
    size_t Failures = Watch.FailureCount();
    EFI_DEVICE_PATH_PROTOCOL *Built = BuildNode(Text, Span, Row, Error);
    if (Built == nullptr) {
      Fail(TextFailure(Text, Places, Error, &Span, Watch.FailureCount() != Failures));
      return false;
    }
    PathNode Node = {Built->Type, Built->SubType,   NodeRole::Node,    false, false,
                     false,       Path.Data.size(), NodeLength(Built), 0,     0,
                     Span.Start,  Span.Length};
    const auto *Begin = reinterpret_cast<const uint8_t *>(Built);
    Path.Data.insert(Path.Data.end(), Begin, Begin + Node.Length);
    bool Printed = Print(Built, Node);
    if (Printed && IsEndOfPathNode(Built)) {
      EndNodesAt.push_back(Path.Nodes.size());
    }
    if (Printed && Options.CheckLosses) {
      CheckParameters(Span, Keyword, Row, Built);
    }
    if (Printed && Keyword == kFileFormKeyword) {
      Out.Warnings.push_back(Places.At(Span.Start) + Quoted(Text.substr(Span.Start, Span.Length)) +
                             " is read as the file path " + Quoted(Shown.View()) +
                             ", whose standard text is the bare path");
    }
    FreeBootPool(Built);
    if (!Printed || Watch.FailureCount() != Failures) {
      Fail(Failure{Places.At(Span.Start) + "out of memory printing " + Quoted(Keyword), Span.Start, true});
      return false;
    }
    AppendPathNode(Path, Node, Shown.View(), FirstInInstance);
    return true;
  }

  // The node's text with the walk's flags, in Shown.
  bool Print(const EFI_DEVICE_PATH_PROTOCOL *Node, PathNode &Entry) {
    Shown.Truncate(0);
    const NodePrinterRow *Row = FindPrinterRow(Node->Type, Node->SubType);
    Entry.Generic = Row == nullptr || !NodeFitsPrinter(Node, Row);
    return AppendNodeText(Shown.Get(), Node, Row, Options.Flags.DisplayOnly, Options.Flags.AllowShortcuts);
  }

  // The given parameters against those of the text the node prints with the
  // default flags, or of the generic form for a generic keyword.
  void CheckParameters(const NodeTextSpan &Span, std::u16string_view Keyword, const NodeParserRow *Row,
                       const EFI_DEVICE_PATH_PROTOCOL *Built) {
    if (Row == nullptr) {
      return;  // a file path keeps every character
    }
    std::u16string_view NodeText = Text.substr(Span.Start, Span.Length);
    std::u16string_view Canonical = Shown.View();
    bool Generic = GenericDataParameterIndex(Row->Parser) != 0;
    if (Generic || !IsCanonical(Options.Flags)) {
      Scratch.Truncate(0);
      if (!(Generic ? AppendGenericNodeText(Scratch.Get(), Built)
                    : AppendNodeText(Scratch.Get(), Built, FindPrinterRow(Built->Type, Built->SubType), FALSE,
                                     TRUE))) {
        return;  // the walk fails on the pool's refusal
      }
      Canonical = Scratch.View();
    }
    const auto *Bytes = reinterpret_cast<const uint8_t *>(Built);
    AddParameterLosses({&Places, Span.Start, NodeText, Keyword,
                        NodeText.substr(Keyword.size() + 1, NodeText.size() - Keyword.size() - 2), Row,
                        std::span<const uint8_t>(Bytes, NodeLength(Built)), Canonical},
                       Out.Warnings);
  }

  // An end-of-path node built from text ends the path there for every reader.
  void WarnForEndNodes() {
    for (size_t At : EndNodesAt) {
      const PathNode &Node = Path.Nodes[At];
      size_t Hidden = 0;
      for (size_t Index = At + 1; Index < Path.Nodes.size(); Index++) {
        Hidden += Path.Nodes[Index].Role == NodeRole::Node;
      }
      Out.Warnings.push_back(Places.At(Node.SourceStart) + "node " +
                             Quoted(Text.substr(Node.SourceStart, Node.SourceLength)) +
                             ": an end-of-path node, where every reader stops: " +
                             (Hidden == 0 ? std::string("the path's own end node after it is never read")
                                          : std::to_string(Hidden) + (Hidden == 1 ? " node" : " nodes") +
                                                " after it " + (Hidden == 1 ? "is" : "are") + " never read"));
    }
  }

  std::u16string_view Text;
  const PathOptions &Options;
  Result<DevicePath> &Out;
  DevicePath &Path;
  TextPlaces Places{Text};
  PoolWatch Watch;
  Accumulator Shown;
  Accumulator Scratch;
  std::vector<size_t> EndNodesAt;
};

}  // namespace

Result<DevicePath> TextToPath(std::u16string_view Text, const PathOptions &Options) {
  EnsurePool();
  Result<DevicePath> Result;
  if (size_t Nul = Text.find(u'\0'); Nul != Text.npos) {
    Result.Error = Failure{TextPlaces(Text).At(Nul) + "a NUL character, which would end the text there", Nul};
    return Result;
  }
  TextWalk(Text, Options, Result).Run();
  return Result;
}

Result<DevicePath> TextToPath(std::string_view Utf8Text, const PathOptions &Options) {
  Result<std::u16string> Text = Utf8ToUtf16(Utf8Text);
  if (!Text.Ok()) {
    return Result<DevicePath>{{}, Text.Error, {}};
  }
  return TextToPath(std::u16string_view(Text.Value), Options);
}

Result<Bytes> NodeFromText(std::u16string_view Text) {
  PathOptions Options;
  Options.CheckLosses = false;
  Result<DevicePath> Path = TextToPath(Text, Options);
  if (!Path.Ok()) {
    return {{}, Path.Error, {}};
  }
  if (Path.Value.Nodes.size() != 2) {
    return {{},
            Failure{"the text holds " + std::to_string(Path.Value.Nodes.size() - 1) + " nodes, not one", 0},
            {}};
  }
  std::span<const uint8_t> Node = Path.Value.NodeBytes(Path.Value.Nodes[0]);
  return {Bytes(Node.begin(), Node.end()), std::nullopt, {}};
}

Result<Bytes> NodeFromText(std::string_view Utf8Text) {
  Result<std::u16string> Text = Utf8ToUtf16(Utf8Text);
  if (!Text.Ok()) {
    return {{}, Text.Error, {}};
  }
  return NodeFromText(std::u16string_view(Text.Value));
}

bool NodesOfText(std::u16string_view Text, Bytes &Out) {
  Out.clear();
  for (UINTN Position = 0;;) {
    NodeTextSpan Span;
    DevicePathError Error = {};
    if (!NextNodeText(Text.data(), Text.size(), &Position, &Span, &Error)) {
      return false;
    }
    std::u16string_view Keyword = KeywordOf(Text, Span);
    EFI_DEVICE_PATH_PROTOCOL *Built =
        BuildNode(Text, Span, Keyword.empty() ? nullptr : FindParserRow(Keyword), Error);
    if (Built == nullptr) {
      return false;
    }
    const auto *Begin = reinterpret_cast<const uint8_t *>(Built);
    Out.insert(Out.end(), Begin, Begin + NodeLength(Built));
    FreeBootPool(Built);
    if (Span.EndsInstance) {
      Out.insert(Out.end(), std::begin(kEndInstance), std::end(kEndInstance));
    }
    if (Span.Last) {
      return true;
    }
  }
}

}  // namespace devpath
