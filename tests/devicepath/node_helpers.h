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
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/printable.h"
#include "devpath.h"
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

// Prints a node through NodePrinterTable into a fresh accumulator, from a
// buffer exactly as long as the node, so that the address sanitizer sees a
// printer reading past it. The node must cover the row's layout.
inline std::u16string PrintNode(const Bytes &Node, BOOLEAN DisplayOnly, BOOLEAN AllowShortcuts) {
  const NodePrinterRow *Row = FindPrinterRow(Node.at(0), Node.at(1));
  if (Row == nullptr) {
    ADD_FAILURE() << "no printer row for " << HexString(Node);
    return u"";
  }
  EXPECT_GE(Node.size(), Row->MinimumLength) << "shorter than its row's layout: " << HexString(Node);
  std::unique_ptr<UINT8[]> Exact(new UINT8[Node.size()]);
  std::copy(Node.begin(), Node.end(), Exact.get());
  TextAccumulator Accumulator = {};
  Row->Printer(&Accumulator, reinterpret_cast<const EFI_DEVICE_PATH_PROTOCOL *>(Exact.get()), DisplayOnly,
               AllowShortcuts);
  std::u16string Text;
  if (Accumulator.Text != nullptr) {
    EXPECT_EQ(Accumulator.Text[Accumulator.TextLength], 0) << "accumulator text not terminated";
    Text.assign(Accumulator.Text, Accumulator.TextLength);
    FreeBootPool(Accumulator.Text);
  }
  return Text;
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
