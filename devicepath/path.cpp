#include "devicepath/path.h"

#include "devicepath/layout/generic.h"
#include "devicepath/layout/media.h"
#include "support/memory.h"

static BOOLEAN Fail(DevicePathError *Error, UINT8 Problem, UINTN Position) {
  Error->Problem = Problem;
  Error->Position = Position;
  Error->NodeIndex = 0;
  Error->NodeLength = 0;
  Error->BytesLeft = 0;
  return FALSE;
}

BOOLEAN NextNodeText(const CHAR16 *Text, UINTN TextLength, UINTN *Position, NodeTextSpan *Node,
                     DevicePathError *Error) {
  constexpr UINTN None = ~static_cast<UINTN>(0);
  UINTN Start = *Position;
  UINTN Depth = 0;
  UINTN OpenAt = 0;  // the "(" that opened the outermost pair
  UINTN Open = None;
  UINTN Close = None;
  UINTN Index = Start;
  for (; Index < TextLength; Index++) {
    CHAR16 Unit = Text[Index];
    if (Unit == u'(') {
      if (Depth++ == 0) {
        OpenAt = Index;
        Open = Open == None ? Index : Open;
      }
    } else if (Unit == u')') {
      if (Depth == 0) {
        return Fail(Error, PathProblemUnmatchedClose, Index);
      }
      if (--Depth == 0 && Close == None) {
        Close = Index;
      }
    } else if (Depth == 0 && (Unit == u'/' || Unit == u',')) {
      break;
    }
  }
  if (Depth != 0) {
    return Fail(Error, PathProblemUnclosedOpen, OpenAt);
  }
  if (Index == Start) {
    return Fail(Error, TextLength == 0 ? PathProblemEmptyText : PathProblemEmptyNode, Index);
  }
  if (Open != None && Close + 1 != Index) {
    return Fail(Error, PathProblemTextAfterClose, Close + 1);
  }
  Node->Start = Start;
  Node->Length = Index - Start;
  Node->KeywordLength = Open == None ? Node->Length : Open - Start;
  Node->Last = Index == TextLength;
  Node->EndsInstance = !Node->Last && Text[Index] == u',';
  *Position = Node->Last ? Index : Index + 1;
  return TRUE;
}

const NodeParserRow *FindNodeParserRow(const CHAR16 *Keyword, UINTN Length) {
  for (const NodeParserRow *Row = NodeParserTable; Row->Keyword != nullptr; Row++) {
    UINTN Index = 0;
    while (Index < Length && Row->Keyword[Index] == Keyword[Index]) {
      Index++;
    }
    if (Index == Length && Row->Keyword[Index] == 0) {
      return Row;
    }
  }
  return nullptr;
}

// The node keeps the name's code units and a terminator.
static EFI_DEVICE_PATH_PROTOCOL *BuildFilePathNode(const CHAR16 *Name, UINTN Length, UINTN Start,
                                                   DevicePathError *Error) {
  if (Length > (0xFFFF - MinimumNodeLength - sizeof(CHAR16)) / sizeof(CHAR16)) {
    Fail(Error, PathProblemFileNameTooLong, Start);
    return nullptr;
  }
  UINT16 NodeSize = static_cast<UINT16>(MinimumNodeLength + (Length + 1) * sizeof(CHAR16));
  EFI_DEVICE_PATH_PROTOCOL *Node = CreateDeviceNode(MEDIA_DEVICE_PATH, MEDIA_FILEPATH_DP, NodeSize);
  if (Node == nullptr) {
    Fail(Error, PathProblemOutOfResources, Start);
    return nullptr;
  }
  UINT8 *Units = reinterpret_cast<UINT8 *>(Node) + MinimumNodeLength;
  for (UINTN Index = 0; Index < Length; Index++) {
    WriteLittleEndian16(Units + Index * sizeof(CHAR16), Name[Index]);
  }
  return Node;
}

// Units of parameter Index of a parameter text, split at every comma as
// NextParameter splits it.
static UINTN ParameterLength(const CHAR16 *Text, UINTN Length, UINTN Index) {
  UINTN Position = 0;
  for (; Index > 0 && Position < Length; Position++) {
    Index -= Text[Position] == u',';
  }
  UINTN End = Position;
  while (Index == 0 && End < Length && Text[End] != u',') {
    End++;
  }
  return End - Position;
}

EFI_DEVICE_PATH_PROTOCOL *BuildNodeFromText(const CHAR16 *Text, const NodeTextSpan *Node,
                                            const NodeParserRow *Row, DevicePathError *Error) {
  const CHAR16 *NodeText = Text + Node->Start;
  if (Node->KeywordLength == Node->Length) {
    return BuildFilePathNode(NodeText, Node->Length, Node->Start, Error);
  }
  if (Row == nullptr) {
    Fail(Error, PathProblemUnknownKeyword, Node->Start);
    return nullptr;
  }
  const CHAR16 *Parameters = NodeText + Node->KeywordLength + 1;
  UINTN Length = Node->Length - Node->KeywordLength - 2;
  UINTN DataIndex = GenericDataParameterIndex(Row->Parser);
  if (DataIndex != 0 && ParameterLength(Parameters, Length, DataIndex) > MaximumGenericDataText) {
    Fail(Error, PathProblemDataTooLong, Node->Start);
    return nullptr;
  }
  // The parser splits its text in place.
  CHAR16 *Writable = static_cast<CHAR16 *>(AllocateBootPool((Length + 1) * sizeof(CHAR16)));
  if (Writable == nullptr) {
    Fail(Error, PathProblemOutOfResources, Node->Start);
    return nullptr;
  }
  CopyBytes(Writable, Parameters, Length * sizeof(CHAR16));
  Writable[Length] = 0;
  EFI_DEVICE_PATH_PROTOCOL *Built = Row->Parser(Writable);
  FreeBootPool(Writable);
  if (Built == nullptr) {
    Fail(Error, PathProblemNotBuilt, Node->Start);
  }
  return Built;
}

static BOOLEAN FailAt(DevicePathError *Error, UINT8 Problem, UINTN Offset, UINTN Index, UINTN Length,
                      UINTN Left) {
  Fail(Error, Problem, Offset);
  Error->NodeIndex = Index;
  Error->NodeLength = Length;
  Error->BytesLeft = Left;
  return FALSE;
}

BOOLEAN CheckNextNode(const UINT8 *Path, UINTN Size, UINTN Offset, UINTN Index, DevicePathError *Error) {
  UINTN Left = Size - Offset;
  if (Left == 0) {
    return FailAt(Error, PathProblemNoEndNode, Offset, Index, 0, 0);
  }
  if (Left < MinimumNodeLength) {
    return FailAt(Error, PathProblemShortHeader, Offset, Index, 0, Left);
  }
  UINTN Length = NodeLength(reinterpret_cast<const EFI_DEVICE_PATH_PROTOCOL *>(Path + Offset));
  if (Length < MinimumNodeLength) {
    return FailAt(Error, PathProblemLengthBelowHeader, Offset, Index, Length, Left);
  }
  if (Length > Left) {
    return FailAt(Error, PathProblemLengthPastEnd, Offset, Index, Length, Left);
  }
  return TRUE;
}

BOOLEAN IsEndOfPathNode(const EFI_DEVICE_PATH_PROTOCOL *Node) {
  return Node->SubType == END_ENTIRE_DEVICE_PATH_SUBTYPE &&
         (Node->Type == END_DEVICE_PATH_TYPE || Node->Type == 0xFF);
}

BOOLEAN IsEndOfInstanceNode(const EFI_DEVICE_PATH_PROTOCOL *Node) {
  return Node->Type == END_DEVICE_PATH_TYPE && Node->SubType == END_INSTANCE_DEVICE_PATH_SUBTYPE;
}

const NodePrinterRow *FindNodePrinterRow(UINT8 Type, UINT8 SubType) {
  for (const NodePrinterRow *Row = NodePrinterTable; Row->Printer != nullptr; Row++) {
    if (Row->Type == Type && Row->SubType == SubType) {
      return Row;
    }
  }
  return nullptr;
}

// TRUE when each of the layout's terminated texts ends inside the node.
static BOOLEAN TextsEnd(const EFI_DEVICE_PATH_PROTOCOL *Node, const TerminatedTexts &Texts) {
  const UINT8 *Cursor = reinterpret_cast<const UINT8 *>(Node) + Texts.Offset;
  const UINT8 *End = reinterpret_cast<const UINT8 *>(Node) + NodeLength(Node);
  for (UINTN Text = 0; Text < Texts.Count; Text++) {
    UINTN Units = static_cast<UINTN>(End - Cursor) / Texts.Width;
    UINTN Length = Texts.Width == 1 ? NodeByteTextLength(Cursor, Units) : NodeUnitTextLength(Cursor, Units);
    if (Length == Units) {
      return FALSE;
    }
    Cursor += (Length + 1) * Texts.Width;
  }
  return TRUE;
}

BOOLEAN NodeFitsPrinter(const EFI_DEVICE_PATH_PROTOCOL *Node, const NodePrinterRow *Row) {
  return NodeLength(Node) >= Row->MinimumLength && TextsEnd(Node, Row->Texts);
}

// Makes room for Units more code units and the terminator. A buffer that must
// grow at least doubles, so a walk appending node after node copies its text
// a bounded number of times; the free room stays within what the format
// engine writes into.
static BOOLEAN ReserveRoom(TextAccumulator *Accumulator, UINTN Units) {
  UINTN Needed = (Accumulator->TextLength + Units + 1) * sizeof(CHAR16);
  if (Accumulator->Text != nullptr && Needed <= Accumulator->AllocatedSize) {
    return TRUE;
  }
  UINTN Size = 2 * Accumulator->AllocatedSize;
  UINTN Limit = (Accumulator->TextLength + FormatMaximumSize) * sizeof(CHAR16);
  Size = Size < Needed ? Needed : Size > Limit ? Limit : Size;
  // The old size leaves out the terminator: the new buffer is zero-filled.
  VOID *Grown = ReallocateBootPool(Accumulator->TextLength * sizeof(CHAR16), Size, Accumulator->Text);
  if (Grown == nullptr) {
    return FALSE;
  }
  Accumulator->Text = static_cast<CHAR16 *>(Grown);
  Accumulator->AllocatedSize = Size;
  return TRUE;
}

static constexpr CHAR16 HexDigits[] = u"0123456789ABCDEF";

static CHAR16 *PutHexNumber(CHAR16 *To, UINT8 Value) {
  *To++ = u'0';
  *To++ = u'x';
  if (Value >= 16) {
    *To++ = HexDigits[Value >> 4];
  }
  *To++ = HexDigits[Value & 0xF];
  return To;
}

BOOLEAN AppendGenericNodeText(TextAccumulator *Accumulator, const EFI_DEVICE_PATH_PROTOCOL *Node) {
  static constexpr CHAR16 Keyword[] = u"Path(";
  UINTN DataLength = NodeLength(Node) - MinimumNodeLength;
  // "Path(", two numbers of at most four units, two commas, the data, ")".
  if (!ReserveRoom(Accumulator, 16 + 2 * DataLength)) {
    return FALSE;
  }
  CHAR16 *Start = Accumulator->Text + Accumulator->TextLength;
  CHAR16 *To = Start;
  for (UINTN Index = 0; Keyword[Index] != 0; Index++) {
    *To++ = Keyword[Index];
  }
  To = PutHexNumber(To, Node->Type);
  *To++ = u',';
  To = PutHexNumber(To, Node->SubType);
  *To++ = u',';
  const UINT8 *Data = reinterpret_cast<const UINT8 *>(Node) + MinimumNodeLength;
  for (UINTN Index = 0; Index < DataLength; Index++) {
    *To++ = HexDigits[Data[Index] >> 4];
    *To++ = HexDigits[Data[Index] & 0xF];
  }
  *To++ = u')';
  *To = 0;
  Accumulator->TextLength += static_cast<UINTN>(To - Start);
  return TRUE;
}

// Code units a node's text is expected to need at most: the printers write at
// most about three per node byte, plus keyword and punctuation.
static UINTN ExpectedTextLength(UINTN NodeSize) {
  return 3 * NodeSize + 256;
}

BOOLEAN AppendNodeText(TextAccumulator *Accumulator, const EFI_DEVICE_PATH_PROTOCOL *Node,
                       const NodePrinterRow *Row, BOOLEAN DisplayOnly, BOOLEAN AllowShortcuts) {
  if (Row == nullptr || !NodeFitsPrinter(Node, Row)) {
    return AppendGenericNodeText(Accumulator, Node);
  }
  if (!ReserveRoom(Accumulator, ExpectedTextLength(NodeLength(Node)))) {
    return FALSE;
  }
  Row->Printer(Accumulator, Node, DisplayOnly, AllowShortcuts);
  return TRUE;
}

// The binary path being built, grown geometrically.
struct PathBuffer {
  UINT8 *Bytes;
  UINTN Size;
  UINTN Allocated;
};

static BOOLEAN AppendBytes(PathBuffer *Path, const VOID *Bytes, UINTN Count) {
  if (Path->Size + Count > Path->Allocated) {
    UINTN Allocated = 2 * Path->Allocated + Count + 64;
    VOID *Grown = ReallocateBootPool(Path->Size, Allocated, Path->Bytes);
    if (Grown == nullptr) {
      return FALSE;
    }
    Path->Bytes = static_cast<UINT8 *>(Grown);
    Path->Allocated = Allocated;
  }
  CopyBytes(Path->Bytes + Path->Size, Bytes, Count);
  Path->Size += Count;
  return TRUE;
}

static BOOLEAN AppendEndNode(PathBuffer *Path, UINT8 SubType) {
  const UINT8 End[] = {END_DEVICE_PATH_TYPE, SubType, 4, 0};
  return AppendBytes(Path, End, sizeof(End));
}

// Builds the node of one node text and appends it, with the end-of-instance
// node after it when "," follows.
static BOOLEAN AppendNodeOfText(PathBuffer *Path, const CHAR16 *Text, const NodeTextSpan *Span,
                                DevicePathError *Error) {
  const NodeParserRow *Row = Span->KeywordLength == Span->Length
                                 ? nullptr
                                 : FindNodeParserRow(Text + Span->Start, Span->KeywordLength);
  EFI_DEVICE_PATH_PROTOCOL *Node = BuildNodeFromText(Text, Span, Row, Error);
  if (Node == nullptr) {
    return FALSE;
  }
  BOOLEAN Appended = AppendBytes(Path, Node, NodeLength(Node)) &&
                     (!Span->EndsInstance || AppendEndNode(Path, END_INSTANCE_DEVICE_PATH_SUBTYPE));
  FreeBootPool(Node);
  return Appended || Fail(Error, PathProblemOutOfResources, Span->Start);
}

static EFI_STATUS StatusOf(const DevicePathError *Error) {
  return Error->Problem == PathProblemOutOfResources || Error->Problem == PathProblemNotBuilt
             ? EFI_OUT_OF_RESOURCES
             : EFI_INVALID_PARAMETER;
}

EFI_STATUS TextToDevicePath(const CHAR16 *Text, EFI_DEVICE_PATH_PROTOCOL **Path, UINTN *Size,
                            DevicePathError *Error) {
  UINTN TextLength = 0;
  while (Text[TextLength] != 0) {
    TextLength++;
  }
  PathBuffer Built = {nullptr, 0, 0};
  UINTN Position = 0;
  for (UINTN Index = 0;; Index++) {
    NodeTextSpan Span;
    if (!NextNodeText(Text, TextLength, &Position, &Span, Error) ||
        !AppendNodeOfText(&Built, Text, &Span, Error)) {
      Error->NodeIndex = Index;
      if (Built.Bytes != nullptr) {
        FreeBootPool(Built.Bytes);
      }
      return StatusOf(Error);
    }
    if (Span.Last) {
      break;
    }
  }
  if (!AppendEndNode(&Built, END_ENTIRE_DEVICE_PATH_SUBTYPE)) {
    if (Built.Bytes != nullptr) {
      FreeBootPool(Built.Bytes);
    }
    Fail(Error, PathProblemOutOfResources, TextLength);
    return EFI_OUT_OF_RESOURCES;
  }
  *Path = reinterpret_cast<EFI_DEVICE_PATH_PROTOCOL *>(Built.Bytes);
  *Size = Built.Size;
  return EFI_SUCCESS;
}

static BOOLEAN AppendSeparator(TextAccumulator *Text) {
  if (!ReserveRoom(Text, 1)) {
    return FALSE;
  }
  Text->Text[Text->TextLength++] = u'/';
  Text->Text[Text->TextLength] = 0;
  return TRUE;
}

EFI_STATUS DevicePathToText(const EFI_DEVICE_PATH_PROTOCOL *Path, UINTN Size, BOOLEAN DisplayOnly,
                            BOOLEAN AllowShortcuts, TextAccumulator *Text, UINTN *PathLength,
                            DevicePathError *Error) {
  const UINT8 *Bytes = reinterpret_cast<const UINT8 *>(Path);
  BOOLEAN AfterSeparator = TRUE;
  for (UINTN Offset = 0, Index = 0;; Index++) {
    if (!CheckNextNode(Bytes, Size, Offset, Index, Error)) {
      return EFI_INVALID_PARAMETER;
    }
    const auto *Node = reinterpret_cast<const EFI_DEVICE_PATH_PROTOCOL *>(Bytes + Offset);
    if (IsEndOfPathNode(Node)) {
      *PathLength = Offset + NodeLength(Node);
      return EFI_SUCCESS;
    }
    BOOLEAN Separator = IsEndOfInstanceNode(Node);
    if ((!AfterSeparator && !Separator && !AppendSeparator(Text)) ||
        !AppendNodeText(Text, Node, FindNodePrinterRow(Node->Type, Node->SubType), DisplayOnly,
                        AllowShortcuts)) {
      FailAt(Error, PathProblemOutOfResources, Offset, Index, NodeLength(Node), Size - Offset);
      return EFI_OUT_OF_RESOURCES;
    }
    AfterSeparator = Separator;
    Offset += NodeLength(Node);
  }
}
