// Helpers of the device-path suites: reach parsers and printers through the
// library's tables with the host library's lookups, as a caller does, and
// check tables of round trips (text in, exact node bytes, text out). They
// allocate from the simulated pool, so the tests that use them run under
// SimFirmwareTest.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <deque>
#include <initializer_list>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/printable.h"
#include "devpath_core.h"
#include "support/memory.h"

namespace devpath_test {

using devpath::Bytes;

// "01 01 06 00" to bytes.
inline Bytes HexBytes(std::string_view Hex) {
  devpath::Result<Bytes> Parsed = devpath::ParseHex(Hex);
  EXPECT_TRUE(Parsed.Ok()) << Hex << ": " << Parsed.Error->Message;
  return Parsed.Value;
}

inline std::string HexString(const Bytes &Node) {
  std::string Out;
  for (UINT8 Byte : Node) {
    char Pair[4];
    snprintf(Pair, sizeof(Pair), Out.empty() ? "%02X" : " %02X", Byte);
    Out += Pair;
  }
  return Out;
}

inline Bytes NodeBytes(const EFI_DEVICE_PATH_PROTOCOL *Node) {
  const UINT8 *Start = reinterpret_cast<const UINT8 *>(Node);
  return Bytes(Start, Start + NodeLength(Node));
}

using devpath::FindParserRow;
using devpath::FindPrinterRow;
using devpath::ParseNodeWith;

// Parses "Keyword(parameters)" through NodeParserTable.
inline std::optional<Bytes> ParseNodeText(std::u16string_view NodeText) {
  size_t Open = NodeText.find(u'(');
  if (Open == std::u16string_view::npos || NodeText.back() != u')') {
    ADD_FAILURE() << "not a node text: " << Printable(NodeText);
    return std::nullopt;
  }
  const NodeParserRow *Row = FindParserRow(NodeText.substr(0, Open));
  if (Row == nullptr) {
    ADD_FAILURE() << "no parser row for " << Printable(NodeText);
    return std::nullopt;
  }
  return ParseNodeWith(Row->Parser, NodeText.substr(Open + 1, NodeText.size() - Open - 2));
}

// The text a printer leaves in the accumulator given, which it then releases.
inline std::u16string PrintInto(TextAccumulator Accumulator, const NodePrinterRow &Row,
                                const EFI_DEVICE_PATH_PROTOCOL *Node, BOOLEAN DisplayOnly,
                                BOOLEAN AllowShortcuts) {
  Row.Printer(&Accumulator, Node, DisplayOnly, AllowShortcuts);
  std::u16string Text;
  if (Accumulator.Text != nullptr) {
    EXPECT_EQ(Accumulator.Text[Accumulator.TextLength], 0) << "accumulator text not terminated";
    Text.assign(Accumulator.Text, Accumulator.TextLength);
    FreeBootPool(Accumulator.Text);
  }
  return Text;
}

// An empty accumulator with room for Room code units besides the terminator.
inline TextAccumulator AccumulatorWithRoom(size_t Room) {
  size_t Size = (Room + 1) * sizeof(CHAR16);
  auto *Text = static_cast<CHAR16 *>(AllocateBootPool(Size));
  Text[0] = 0;
  return TextAccumulator{Text, 0, Size};
}

// Prints a node through NodePrinterTable into a fresh accumulator, from a
// buffer exactly as long as the node, so that the address sanitizer sees a
// printer reading past it. The node must cover the row's layout. A printer
// that tries its whole text in the free room before its appends one by one
// must give the same text whatever room it finds, so the node is printed
// again into rooms around the text's length (and every room of a short text).
inline std::u16string PrintNode(const Bytes &Node, BOOLEAN DisplayOnly, BOOLEAN AllowShortcuts) {
  const NodePrinterRow *Row = FindPrinterRow(Node.at(0), Node.at(1));
  if (Row == nullptr) {
    ADD_FAILURE() << "no printer row for " << HexString(Node);
    return u"";
  }
  EXPECT_GE(Node.size(), Row->MinimumLength) << "shorter than its row's layout: " << HexString(Node);
  std::unique_ptr<UINT8[]> Exact(new UINT8[Node.size()]);
  std::copy(Node.begin(), Node.end(), Exact.get());
  const auto *Header = reinterpret_cast<const EFI_DEVICE_PATH_PROTOCOL *>(Exact.get());
  std::u16string Text = PrintInto(TextAccumulator{}, *Row, Header, DisplayOnly, AllowShortcuts);
  for (size_t Room = 0; Room <= Text.size() + 2; Room++) {
    if (Room == 64 && Text.size() > 70) {
      Room = Text.size() - 2;
    }
    EXPECT_EQ(Printable(PrintInto(AccumulatorWithRoom(Room), *Row, Header, DisplayOnly, AllowShortcuts)),
              Printable(Text))
        << "printed into a room of " << Room << " code units";
  }
  return Text;
}

// The buffer size that appends of these lengths, one by one into a fresh
// accumulator, leave under the growth rule: a piece that does not fit the free
// room grows the buffer to the text so far, the piece twice over and the
// terminator.
inline size_t SizeAfterAppends(std::initializer_list<size_t> Lengths) {
  size_t Size = 0;
  size_t Length = 0;
  for (size_t Piece : Lengths) {
    if (Size == 0 || Piece >= Size / sizeof(CHAR16) - Length) {
      Size = (Length + 2 * Piece + 2) * sizeof(CHAR16);
    }
    Length += Piece;
  }
  return Size;
}

// The buffer size that printing the node, flags off, leaves in a fresh accumulator.
inline size_t SizeAfterPrinting(const Bytes &Node) {
  TextAccumulator Accumulator = {};
  FindPrinterRow(Node.at(0), Node.at(1))
      ->Printer(&Accumulator, reinterpret_cast<const EFI_DEVICE_PATH_PROTOCOL *>(Node.data()), FALSE, FALSE);
  FreeBootPool(Accumulator.Text);
  return Accumulator.AllocatedSize;
}

// Keeps a built string for the life of the program, for tables that hold
// pointers to long node bytes and texts built from pieces.
inline const char *Kept(const std::string &Text) {
  static std::deque<std::string> Strings;
  return Strings.emplace_back(Text).c_str();
}

inline const char16_t *Kept(const std::u16string &Text) {
  static std::deque<std::u16string> Strings;
  return Strings.emplace_back(Text).c_str();
}

struct RoundTrip {
  const char16_t *Input;  // "Keyword(parameters)"
  const char *Node;       // the exact node built, as hexadecimal bytes
  // Printed with DisplayOnly and AllowShortcuts both off; null when the node
  // has no printer (or is shorter than its printer's layout).
  const char16_t *Text;
  // Printed with both flags on; null when the node prints Text in every mode.
  const char16_t *ShortText = nullptr;
  // Whether Text parses back to the same node.
  bool TextParsesBack = true;
};

inline void CheckRoundTrips(std::span<const RoundTrip> Cases) {
  for (const RoundTrip &Case : Cases) {
    SCOPED_TRACE(Printable(Case.Input));
    std::optional<Bytes> Node = ParseNodeText(Case.Input);
    ASSERT_TRUE(Node.has_value()) << "parser returned null";
    EXPECT_EQ(HexString(*Node), HexString(HexBytes(Case.Node)));
    if (Case.Text == nullptr) {
      continue;
    }
    if (Case.ShortText == nullptr) {
      for (BOOLEAN DisplayOnly : {FALSE, TRUE}) {
        for (BOOLEAN AllowShortcuts : {FALSE, TRUE}) {
          EXPECT_EQ(Printable(PrintNode(*Node, DisplayOnly, AllowShortcuts)), Printable(Case.Text))
              << "DisplayOnly " << int(DisplayOnly) << ", AllowShortcuts " << int(AllowShortcuts);
        }
      }
    } else {
      EXPECT_EQ(Printable(PrintNode(*Node, FALSE, FALSE)), Printable(Case.Text));
      EXPECT_EQ(Printable(PrintNode(*Node, TRUE, TRUE)), Printable(Case.ShortText));
    }
    if (Case.TextParsesBack) {
      std::optional<Bytes> Again = ParseNodeText(Case.Text);
      ASSERT_TRUE(Again.has_value());
      EXPECT_EQ(HexString(*Again), HexString(*Node)) << "printed text parses to another node";
    }
  }
}

}  // namespace devpath_test
