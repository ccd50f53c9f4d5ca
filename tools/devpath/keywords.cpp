// devpath keywords: the reference of the device-node keywords, from the
// library's tables and its descriptions of them.
#include <algorithm>
#include <cstdio>
#include <ostream>

#include "devpath_core.h"
#include "help_format.h"
#include "keywords.h"
#include "tool.h"

namespace devpath {

namespace {

constexpr size_t kWidth = 80;

constexpr const char *kNumbersNote =
    "Numbers are decimal, or hexadecimal after 0x, unless a parameter says otherwise; a value wider than its "
    "field keeps its low bits, and to-binary warns. A parameter left out reads as empty text.";

// Builds text such as Keyword(A,B): the comma is left out while the text still ends in the opening
// parenthesis. A keyword without parameters gives "Keyword()".
std::string Form(const KeywordDescription &Each) {
  std::string Out = std::string(Each.Keyword) + "(";
  for (const KeywordParameter &Parameter : Each.Given()) {
    Out += (Out.back() == '(' ? "" : ",") + std::string(Parameter.Name);
  }
  return Out + ")";
}

std::string Byte(uint8_t Value) {
  char Buffer[8];
  std::snprintf(Buffer, sizeof Buffer, "0x%02X", Value);
  return Buffer;
}

// An absent Type means that both numbers come from the keyword's parameters; an absent SubType
// alone means that the first parameter supplies it. The name in parentheses is dropped when
// NodeTypeName has none for the type.
std::string NodeLine(const KeywordNode &Node) {
  if (!Node.Type) {
    return "node type and sub-type: the first two parameters";
  }
  const char *Name = NodeTypeName(*Node.Type);
  std::string Out = "node type " + Byte(*Node.Type) + (Name != nullptr ? std::string(" (") + Name + ")" : "");
  return Out + (Node.SubType ? ", sub-type " + Byte(*Node.SubType) : ", sub-type: the first parameter");
}

// Node.Description is dereferenced unchecked, so the node must carry one. The longest parameter
// name is measured first so that the meanings line up in one column.
void PrintKeyword(std::ostream &Out, const KeywordNode &Node) {
  const KeywordDescription &Each = *Node.Description;
  Out << Form(Each) << "\n    "
      << fwtools::FillText(std::string(Each.Summary) + "; " + NodeLine(Node), 4, kWidth) << "\n";
  size_t Width = 0;
  for (const KeywordParameter &Parameter : Each.Given()) {
    Width = std::max(Width, std::string_view(Parameter.Name).size());
  }
  for (const KeywordParameter &Parameter : Each.Given()) {
    // Meanings start at column Width + 6: four spaces of indent, the padded name and a gap of two.
    // With a longest name of 6, a name of 3 gets 5 spaces, and 4 + 3 + 5 is 12. Change the indent
    // or the gap and the number passed to FillText must change too.
    Out << "    " << Parameter.Name << std::string(Width + 2 - std::string_view(Parameter.Name).size(), ' ')
        << fwtools::FillText(Parameter.Meaning, Width + 6, kWidth) << "\n";
  }
  Out << "    example: " << Each.Example << "\n    bytes:   " << ToHex(Node.ExampleBytes) << "\n";
  if (Each.PrintsAs != nullptr) {
    Out << "    printed: " << Each.PrintsAs << "\n";
  }
}

// Keeps the same set of keys for each keyword and writes null for what is absent, so a reader of
// the JSON need not test whether a key exists. A null type or sub_type means that a parameter
// supplies the number.
Json KeywordJson(const KeywordNode &Node) {
  const KeywordDescription &Each = *Node.Description;
  Json Parameters = Json::array();
  for (const KeywordParameter &Parameter : Each.Given()) {
    Parameters.push_back({{"name", Parameter.Name}, {"meaning", Parameter.Meaning}});
  }
  auto Number = [](std::optional<uint8_t> Value) { return Value ? Json(*Value) : Json(nullptr); };
  const char *TypeName = Node.Type ? NodeTypeName(*Node.Type) : nullptr;
  return {{"keyword", Each.Keyword},
          {"form", Form(Each)},
          {"summary", Each.Summary},
          {"type", Number(Node.Type)},
          {"type_name", TypeName != nullptr ? Json(TypeName) : Json(nullptr)},
          {"sub_type", Number(Node.SubType)},
          {"parameters", Parameters},
          {"example", Each.Example},
          {"example_hex", ToHex(Node.ExampleBytes)},
          {"prints_as", Each.PrintsAs != nullptr ? Json(Each.PrintsAs) : Json(nullptr)}};
}

}  // namespace

// Collects the nodes before printing, so a keyword that fails to build leaves no partial list on
// the output. An empty O.Input selects the whole table.
int ListKeywords(Streams &Io, const Options &O) {
  std::vector<KeywordNode> Shown;
  if (!O.Input.empty()) {
    std::optional<KeywordNode> Node = DescribeKeyword(O.Input);
    if (!Node) {
      // The suggestion lookup takes UTF-16; a keyword that does not convert is still reported,
      // just without a suggestion.
      Result<std::u16string> Wide = Utf8ToUtf16(O.Input);
      std::string Nearest = Wide.Ok() ? KeywordSuggestion(Wide.Value) : "";
      return Malformed(Io, "unknown keyword \"" + O.Input + "\"" + Nearest +
                               "; keywords are case-sensitive, and 'devpath keywords' lists them all");
    }
    Shown.push_back(std::move(*Node));
  } else {
    for (const KeywordDescription &Each : KeywordDescriptions()) {
      std::optional<KeywordNode> Node = DescribeKeyword(Each.Keyword);
      if (!Node) {
        return Malformed(Io, std::string("the keyword ") + Each.Keyword + " does not build its example");
      }
      Shown.push_back(std::move(*Node));
    }
  }
  if (O.Json) {
    Json Keywords = Json::array();
    for (const KeywordNode &Node : Shown) {
      Keywords.push_back(KeywordJson(Node));
    }
    PrintJson(Io, {{"keywords", Keywords}});
    return kSuccess;
  }
  if (O.Input.empty()) {
    Io.Out << fwtools::FillText(kNumbersNote, 0, kWidth) << "\n";
  }
  for (const KeywordNode &Node : Shown) {
    // The blank line separates entries of the full list, and the first entry from the note on
    // numbers; a single keyword is printed without it.
    Io.Out << (O.Input.empty() ? "\n" : "");
    PrintKeyword(Io.Out, Node);
  }
  return kSuccess;
}

}  // namespace devpath
