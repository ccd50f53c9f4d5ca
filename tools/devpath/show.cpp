// Paths and load options as JSON and as text.
#include <cstdio>
#include <ostream>

#include "tool.h"

namespace devpath {

namespace {

std::vector<std::string> Words(const std::string &List) {
  std::vector<std::string> Out;
  for (size_t Start = 0; Start < List.size();) {
    size_t End = List.find(", ", Start);
    if (End == std::string::npos) {
      End = List.size();
    }
    Out.push_back(List.substr(Start, End - Start));
    Start = End + 2;
  }
  return Out;
}

std::optional<std::u16string> AsUtf16(const Bytes &Data) {
  if (Data.size() < 2 || Data.size() % 2 != 0) {
    return std::nullopt;
  }
  std::u16string Text;
  for (size_t Index = 0; Index < Data.size(); Index += 2) {
    Text.push_back(char16_t(Data[Index] | Data[Index + 1] << 8));
  }
  if (Text.back() == 0) {
    Text.pop_back();
  }
  size_t Ascii = 0;
  for (char16_t Unit : Text) {
    bool Unlikely = (Unit >= 0x80 && Unit <= 0x9F) || (Unit >= 0xE000 && Unit <= 0xF8FF) || Unit >= 0xFFFD;
    if (Unlikely) {
      return std::nullopt;
    }
    Ascii += Unit < 0x80;
  }
  // Binary data often reads as printable code units; text people put in a
  // boot entry is mostly ASCII.
  if (Text.empty() || !IsPrintableUtf16(Text) || 2 * Ascii <= Text.size()) {
    return std::nullopt;
  }
  return Text;
}

std::optional<std::string> AsAscii(const Bytes &Data) {
  std::string Text(Data.begin(), Data.end());
  if (!Text.empty() && Text.back() == 0) {
    Text.pop_back();
  }
  if (Text.empty()) {
    return std::nullopt;
  }
  for (char Character : Text) {
    bool Printable = (Character >= 0x20 && Character < 0x7F) || Character == '\t' || Character == '\n' ||
                     Character == '\r';
    if (!Printable) {
      return std::nullopt;
    }
  }
  return Text;
}

}  // namespace

std::string Hex32(uint32_t Value) {
  char Buffer[16];
  std::snprintf(Buffer, sizeof Buffer, "0x%08X", Value);
  return Buffer;
}

DataView ViewOptionalData(const Bytes &Data) {
  if (std::optional<std::u16string> Text = AsUtf16(Data)) {
    return {"utf-16", Utf16ToUtf8(*Text)};
  }
  if (std::optional<std::string> Text = AsAscii(Data)) {
    return {"ascii", *Text};
  }
  return {"hex", ToHex(Data)};
}

Json FailureJson(const Failure &Problem) {
  return Json{{"message", Problem.Message}, {"offset", Problem.Position}};
}

Json PathJson(const DevicePath &Path) {
  Json Nodes = Json::array();
  Json Instances = Json::array();
  size_t InstanceStart = 0;
  for (const PathNode &Node : Path.Nodes) {
    Json Entry = {{"type", Node.Type},
                  {"sub_type", Node.SubType},
                  {"length", Node.Length},
                  {"offset", Path.BaseOffset + Node.Offset},
                  {"text", nullptr}};
    if (Node.Role == NodeRole::Node) {
      Entry["text"] = Utf16ToUtf8(Path.NodeText(Node));
    } else {
      Instances.push_back(
          Utf16ToUtf8(std::u16string_view(Path.Text).substr(InstanceStart, Node.TextOffset - InstanceStart)));
      InstanceStart = Node.TextOffset + Node.TextLength;
      Entry["end"] = Node.Role == NodeRole::EndOfInstance ? "instance" : "path";
    }
    Nodes.push_back(std::move(Entry));
  }
  return Json{{"text", Path.Utf8Text()},    {"hex", ToHex(Path.Data)}, {"offset", Path.BaseOffset},
              {"length", Path.Data.size()}, {"instances", Instances},  {"nodes", Nodes}};
}

Json LoadOptionJson(const LoadOption &Option, const std::vector<std::string> &Warnings) {
  Json Names = Json::array();
  for (const std::string &Word : Words(DescribeLoadOptionAttributes(Option.Attributes))) {
    if (Word != "inactive") {
      Names.push_back(Word);
    }
  }
  Json Result = {{"description", Utf16ToUtf8(Option.Description)},
                 {"attributes", Option.Attributes},
                 {"attribute_names", Names},
                 {"active", (Option.Attributes & 1) != 0},
                 {"variable_attributes", nullptr},
                 {"variable_attribute_names", nullptr}};
  if (Option.VariableAttributes) {
    Result["variable_attributes"] = *Option.VariableAttributes;
    Result["variable_attribute_names"] = Words(DescribeVariableAttributes(*Option.VariableAttributes));
  }
  Json Paths = Json::array();
  for (const DevicePath &Path : Option.Paths) {
    Paths.push_back(PathJson(Path));
  }
  Result["paths"] = Paths;
  DataView View = ViewOptionalData(Option.OptionalData);
  bool Text = View.Encoding != std::string("hex");
  Result["optional_data"] = {{"length", Option.OptionalData.size()},
                             {"hex", ToHex(Option.OptionalData)},
                             {"encoding", View.Encoding},
                             {"text", Text ? Json(View.Text) : Json(nullptr)}};
  Result["warnings"] = Warnings;
  return Result;
}

void PrintLoadOption(std::ostream &Out, const LoadOption &Option, const std::string &Indent) {
  Out << Indent << "Description: " << EscapeControls(Utf16ToUtf8(Option.Description)) << "\n";
  Out << Indent << "Attributes: " << Hex32(Option.Attributes) << " ("
      << DescribeLoadOptionAttributes(Option.Attributes) << ")\n";
  if (Option.VariableAttributes) {
    Out << Indent << "Variable attributes: " << Hex32(*Option.VariableAttributes) << " ("
        << DescribeVariableAttributes(*Option.VariableAttributes) << ")\n";
  }
  for (size_t Index = 0; Index < Option.Paths.size(); Index++) {
    Out << Indent << "Path";
    if (Option.Paths.size() > 1) {
      Out << " " << Index + 1;
    }
    Out << ": " << EscapeControls(Option.Paths[Index].Utf8Text()) << "\n";
  }
  Out << Indent << "Optional data: " << Option.OptionalData.size() << " bytes";
  if (!Option.OptionalData.empty()) {
    DataView View = ViewOptionalData(Option.OptionalData);
    Out << (View.Encoding == std::string("utf-16")  ? ", UTF-16 text: "
            : View.Encoding == std::string("ascii") ? ", ASCII text: "
                                                    : ": ")
        << EscapeControls(View.Text);
  }
  Out << "\n";
}

}  // namespace devpath
