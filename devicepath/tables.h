// The three tables that give a caller its entry into the library: keyword to
// parser, node type to generic keyword, (type, sub-type) to printer. Each ends
// in a row of nulls and zeros. A caller works one node at a time: it hands
// the writable text between a keyword's parentheses to the keyword's parser,
// and a node whose length covers its layout to the printer of its row.
#pragma once

#include "devicepath/node.h"
#include "devicepath/print/accumulator.h"

typedef EFI_DEVICE_PATH_PROTOCOL *(*NodeParser)(CHAR16 *ParameterText);

struct NodeParserRow {
  const CHAR16 *Keyword;
  NodeParser Parser;
};

// Rows in their fixed order, grouped by node type after "Path", each group led
// by its generic keyword; "Sata" comes last.
extern const NodeParserRow NodeParserTable[];

struct NodeTypeNameRow {
  UINT8 Type;
  const CHAR16 *Keyword;
};

// The generic keyword of each node type: five rows, then {0, nullptr}.
extern const NodeTypeNameRow NodeTypeNameTable[];

typedef VOID (*NodePrinter)(TextAccumulator *Accumulator, const EFI_DEVICE_PATH_PROTOCOL *Node,
                            BOOLEAN DisplayOnly, BOOLEAN AllowShortcuts);

struct TerminatedTexts {
  UINT8 Offset;
  UINT8 Width;
  UINT8 Count;  // 0 for a layout without terminated texts
};

struct NodePrinterRow {
  UINT8 Type;
  UINT8 SubType;
  NodePrinter Printer;
  // Bytes of the layout the printer reads. A caller hands the printer only
  // nodes at least this long and prints shorter ones in a generic form.
  UINT16 MinimumLength;
  // The terminated texts of the layout (expanded ACPI, file path, BBS): Count
  // texts of Width-byte units, one after another from Offset. A node whose
  // texts run to its end without a terminator has no text form that gives it
  // back, and is printed in the generic form as a short node is.
  TerminatedTexts Texts;
};

// Rows in their fixed order; no row for the end-of-path node.
extern const NodePrinterRow NodePrinterTable[];
