#include <unordered_map>

#include "devpath.h"
#include "support/memory.h"

namespace devpath {

const NodeParserRow *FindParserRow(std::u16string_view Keyword) {
  static const auto Index = [] {
    std::unordered_map<std::u16string_view, const NodeParserRow *> Rows;
    for (const NodeParserRow *Row = NodeParserTable; Row->Keyword != nullptr; Row++) {
      Rows.emplace(Row->Keyword, Row);
    }
    return Rows;
  }();
  auto Found = Index.find(Keyword);
  return Found == Index.end() ? nullptr : Found->second;
}

const NodePrinterRow *FindPrinterRow(uint8_t Type, uint8_t SubType) {
  static const auto Index = [] {
    std::unordered_map<uint16_t, const NodePrinterRow *> Rows;
    for (const NodePrinterRow *Row = NodePrinterTable; Row->Printer != nullptr; Row++) {
      Rows.emplace(uint16_t(Row->Type << 8 | Row->SubType), Row);
    }
    return Rows;
  }();
  auto Found = Index.find(uint16_t(Type << 8 | SubType));
  return Found == Index.end() ? nullptr : Found->second;
}

std::optional<Bytes> ParseNodeWith(NodeParser Parser, std::u16string_view ParameterText) {
  // The parser splits its parameter text in place.
  std::u16string Writable(ParameterText);
  EFI_DEVICE_PATH_PROTOCOL *Node = Parser(Writable.data());
  if (Node == nullptr) {
    return std::nullopt;
  }
  const auto *Begin = reinterpret_cast<const uint8_t *>(Node);
  Bytes Out(Begin, Begin + NodeLength(Node));
  FreeBootPool(Node);
  return Out;
}

}  // namespace devpath
