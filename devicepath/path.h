// Whole device paths and whole device-path texts, node by node through the
// three tables. Text to path: instances split at "," and nodes at "/", both
// only outside parentheses; a node text without parentheses is a file-path
// node; end-of-instance nodes between instances, the end-of-path node last.
// Path to text: each node through its printer row, "," between instances, the
// generic Path(0xT,0xS,DATA) form for a node without a row, shorter than its
// row's layout, or whose terminated texts run to its end.
//
// The steps (NextNodeText, BuildNodeFromText, CheckNextNode, AppendNodeText)
// are the whole grammar; TextToDevicePath and DevicePathToText walk them, and
// a caller that wants each node on its own walks them itself.
#pragma once

#include "devicepath/tables.h"

// What stopped a walk. Text problems give a character index (from 0) as the
// position, path problems a byte offset.
enum DevicePathProblem : UINT8 {
  PathProblemNone,
  PathProblemEmptyText,
  PathProblemUnmatchedClose,  // ")" with no "(" open
  PathProblemUnclosedOpen,    // "(" never closed; the position is that "("
  PathProblemEmptyNode,
  PathProblemTextAfterClose,
  PathProblemUnknownKeyword,
  PathProblemFileNameTooLong,  // a file-path node of more than 65,535 bytes
  PathProblemDataTooLong,      // generic data longer than a node holds
  PathProblemNotBuilt,         // the parser gave no node: pool exhausted, or nothing it can hold
  PathProblemNoEndNode,
  PathProblemShortHeader,  // fewer than 4 bytes left for a node header
  PathProblemLengthBelowHeader,
  PathProblemLengthPastEnd,
  PathProblemOutOfResources,
};

struct DevicePathError {
  UINT8 Problem;
  UINTN Position;
  UINTN NodeIndex;   // from 0; for PathProblemNoEndNode, the nodes walked
  UINTN NodeLength;  // the node's length field, for the length problems
  UINTN BytesLeft;   // bytes from the node to the end of the path
};

// One node text: Text[Start] to Text[Start + Length - 1].
struct NodeTextSpan {
  UINTN Start;
  UINTN Length;
  UINTN KeywordLength;   // units before "("; Length for a file path, which has no parentheses
  BOOLEAN EndsInstance;  // "," follows it
  BOOLEAN Last;          // nothing follows it
};

// Finds the node text at *Position of a text of TextLength units that holds
// no zero unit, and moves *Position past the node and its separator. FALSE,
// with Error set, when the text there is no node text.
BOOLEAN NextNodeText(const CHAR16 *Text, UINTN TextLength, UINTN *Position, NodeTextSpan *Node,
                     DevicePathError *Error);

// The row of a keyword of Length units; null when it has none.
const NodeParserRow *FindNodeParserRow(const CHAR16 *Keyword, UINTN Length);

// The node of a node text, from the pool: a file-path node when the text has
// no parentheses (Row is then not read), else what Row's parser builds from a
// writable copy of the parameter text. Null, with Error set, when there is
// none.
EFI_DEVICE_PATH_PROTOCOL *BuildNodeFromText(const CHAR16 *Text, const NodeTextSpan *Node,
                                            const NodeParserRow *Row, DevicePathError *Error);

// TRUE when a whole node lies at Offset of a path of Size bytes; otherwise
// FALSE with Error set (Index is the node's index in the walk).
BOOLEAN CheckNextNode(const UINT8 *Path, UINTN Size, UINTN Offset, UINTN Index, DevicePathError *Error);

BOOLEAN IsEndOfPathNode(const EFI_DEVICE_PATH_PROTOCOL *Node);      // type 0x7F, or the legacy 0xFF
BOOLEAN IsEndOfInstanceNode(const EFI_DEVICE_PATH_PROTOCOL *Node);  // type 0x7F, sub-type 0x01

// The row of a (type, sub-type) pair; null when it has none.
const NodePrinterRow *FindNodePrinterRow(UINT8 Type, UINT8 SubType);

// TRUE when Row's printer can print the node: its length covers the row's
// layout and its terminated texts end inside it.
BOOLEAN NodeFitsPrinter(const EFI_DEVICE_PATH_PROTOCOL *Node, const NodePrinterRow *Row);

// Appends Path(0xT,0xS,DATA), which "Path" reads back to the same bytes.
BOOLEAN AppendGenericNodeText(TextAccumulator *Accumulator, const EFI_DEVICE_PATH_PROTOCOL *Node);

// Appends the node's text: through Row (the node's row, or null) when the
// node fits its printer, else in the generic form. Room for the text is made
// up front, growing the buffer geometrically, so that a walk that appends
// node after node stays linear. FALSE when that room could not be made; a
// printer's own failed growth loses a piece silently, as it does anywhere.
BOOLEAN AppendNodeText(TextAccumulator *Accumulator, const EFI_DEVICE_PATH_PROTOCOL *Node,
                       const NodePrinterRow *Row, BOOLEAN DisplayOnly, BOOLEAN AllowShortcuts);

// The binary path of a zero-terminated text, from the pool, and its size.
// EFI_INVALID_PARAMETER for a text that is no path, EFI_OUT_OF_RESOURCES when
// the pool fails; *Path and *Size are then untouched and Error says where.
EFI_STATUS TextToDevicePath(const CHAR16 *Text, EFI_DEVICE_PATH_PROTOCOL **Path, UINTN *Size,
                            DevicePathError *Error);

// Appends the text of the path at Path, which ends with its end-of-path node
// within Size bytes, and stores the path's length. EFI_INVALID_PARAMETER when
// a node does not lie whole within Size or no end node comes,
// EFI_OUT_OF_RESOURCES when room for a node's text could not be made; the
// text of the nodes before stays appended.
EFI_STATUS DevicePathToText(const EFI_DEVICE_PATH_PROTOCOL *Path, UINTN Size, BOOLEAN DisplayOnly,
                            BOOLEAN AllowShortcuts, TextAccumulator *Text, UINTN *PathLength,
                            DevicePathError *Error);
