// Helpers of the device-path suites: reach parsers and printers through the
// library's tables, as a caller does, and check tables of round trips
// (text in, exact node bytes, text out). They allocate from the simulated
// pool, so the tests that use them run under SimFirmwareTest.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/printable.h"
#include "devicepath/tables.h"
#include "driver/driver.h"

namespace devpath_test {

using Bytes = std::vector<UINT8>;

// "01 01 06 00" to bytes; blanks separate nothing and may stand anywhere.
inline Bytes HexBytes(std::string_view Hex) {
  Bytes Out;
  std::string Digits;
  for (char C : Hex) {
    if (C != ' ') {
      Digits += C;
    }
  }
  for (size_t Index = 0; Index + 1 < Digits.size(); Index += 2) {
    Out.push_back(static_cast<UINT8>(std::stoul(Digits.substr(Index, 2), nullptr, 16)));
  }
  return Out;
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

inline const NodeParserRow *FindParser(std::u16string_view Keyword) {
  for (const NodeParserRow *Row = NodeParserTable; Row->Keyword != nullptr; Row++) {
    if (Keyword == Row->Keyword) {
      return Row;
    }
  }
  return nullptr;
}

inline const NodePrinterRow *FindPrinter(UINT8 Type, UINT8 SubType) {
  for (const NodePrinterRow *Row = NodePrinterTable; Row->Printer != nullptr; Row++) {
    if (Row->Type == Type && Row->SubType == SubType) {
      return Row;
    }
  }
  return nullptr;
}

inline Bytes NodeBytes(const EFI_DEVICE_PATH_PROTOCOL *Node) {
  const UINT8 *Start = reinterpret_cast<const UINT8 *>(Node);
  return Bytes(Start, Start + NodeLength(Node));
}

// Hands a writable copy of the parameter text to the parser and returns the
// node it built, freed again; nullopt when the parser returned null.
inline std::optional<Bytes> ParseWith(NodeParser Parser, std::u16string_view ParameterText) {
  std::u16string Writable(ParameterText);
  EFI_DEVICE_PATH_PROTOCOL *Node = Parser(Writable.data());
  if (Node == nullptr) {
    return std::nullopt;
  }
  Bytes Out = NodeBytes(Node);
  gBootServices->FreePool(Node);
  return Out;
}

// Parses "Keyword(parameters)" through NodeParserTable.
inline std::optional<Bytes> ParseNodeText(std::u16string_view NodeText) {
  size_t Open = NodeText.find(u'(');
  if (Open == std::u16string_view::npos || NodeText.back() != u')') {
    ADD_FAILURE() << "not a node text: " << Printable(NodeText);
    return std::nullopt;
  }
  const NodeParserRow *Row = FindParser(NodeText.substr(0, Open));
  if (Row == nullptr) {
    ADD_FAILURE() << "no parser row for " << Printable(NodeText);
    return std::nullopt;
  }
  return ParseWith(Row->Parser, NodeText.substr(Open + 1, NodeText.size() - Open - 2));
}

// Prints a node through NodePrinterTable into a fresh accumulator.
inline std::u16string PrintNode(const Bytes &Node, BOOLEAN DisplayOnly, BOOLEAN AllowShortcuts) {
  const NodePrinterRow *Row = FindPrinter(Node.at(0), Node.at(1));
  if (Row == nullptr) {
    ADD_FAILURE() << "no printer row for " << HexString(Node);
    return u"";
  }
  TextAccumulator Accumulator = {};
  Row->Printer(&Accumulator, reinterpret_cast<const EFI_DEVICE_PATH_PROTOCOL *>(Node.data()), DisplayOnly,
               AllowShortcuts);
  std::u16string Text;
  if (Accumulator.Text != nullptr) {
    EXPECT_EQ(Accumulator.Text[Accumulator.TextLength], 0) << "accumulator text not terminated";
    Text.assign(Accumulator.Text, Accumulator.TextLength);
    gBootServices->FreePool(Accumulator.Text);
  }
  return Text;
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
