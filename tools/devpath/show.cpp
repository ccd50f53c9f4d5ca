// Paths and load options as JSON and as text.
#include <cstdio>
#include <ostream>

#include "tool.h"

namespace devpath {

namespace {

// Cuts at each two-character ", ", so "a, b" gives "a" and "b": the comma is found at 1 and the
// next word starts at 3. An empty list gives no words, and a separator at the very end adds no
// empty one.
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

// Reads the bytes as little-endian UTF-16 and gives nothing unless they look like text a person
// wrote. The tests lean towards refusal, since a refused value still falls through to AsAscii or
// to hex in ViewOptionalData.
std::optional<std::u16string> AsUtf16(const Bytes &Data) {
  if (Data.size() < 2 || Data.size() % 2 != 0) {
    return std::nullopt;
  }
  std::u16string Text;
  for (size_t Index = 0; Index < Data.size(); Index += 2) {
    Text.push_back(char16_t(Data[Index] | Data[Index + 1] << 8));
  }
  // Only one terminator is dropped, so 41 00 00 00 becomes "A". Data that is nothing but a
  // terminator ends up empty and is refused below.
  if (Text.back() == 0) {
    Text.pop_back();
  }
  size_t Ascii = 0;
  for (char16_t Unit : Text) {
    // C1 controls, private-use units and U+FFFD to U+FFFF: one of them is enough to refuse the
    // whole value.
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

// Accepts one trailing NUL; a NUL anywhere else refuses the data, as does a single byte outside
// printable ASCII, tab, newline and carriage return.
std::optional<std::string> AsAscii(const Bytes &Data) {
  std::string Text(Data.begin(), Data.end());
  if (!Text.empty() && Text.back() == 0) {
    Text.pop_back();
  }
  if (Text.empty()) {
    return std::nullopt;
  }
  for (char Character : Text) {
    // Bytes from 0x80 up fail whether char is signed or not: as negative values they miss the
    // lower bound, as positive ones the upper.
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

// UTF-16 has to be tried first: the bytes 41 00 pass both tests, because AsAscii would take the 00
// for a terminator. Empty data passes neither and is labelled hex.
DataView ViewOptionalData(const Bytes &Data) {
  if (std::optional<std::u16string> Text = AsUtf16(Data)) {
    return {"utf-16", Utf16ToUtf8(*Text)};
  }
  if (std::optional<std::string> Text = AsAscii(Data)) {
    return {"ascii", *Text};
  }
  return {"hex", ToHex(Data)};
}

// The position is passed on as it stands. In a Failure from RefuseText it counts from 0 while the
// message counts from 1, so a NUL as fifth character gives offset 4 beside "character 5".
Json FailureJson(const Failure &Problem) {
  return Json{{"message", Problem.Message}, {"offset", Problem.Position}};
}

// Lists every node, end nodes included, and cuts the path's text into instances at the end nodes.
// The instances are slices of Path.Text, so the nodes must be in text order with offsets that
// match it.
Json PathJson(const DevicePath &Path) {
  Json Nodes = Json::array();
  Json Instances = Json::array();
  size_t InstanceStart = 0;
  for (const PathNode &Node : Path.Nodes) {
    // Offsets include BaseOffset, so they count from the start of the surrounding data. The text
    // stays null for an end node, which gets an "end" key instead.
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
      // Skips whatever text the end node itself takes up. With "A/B,C" and an end node at text
      // offset 3 of length 1, the first instance is "A/B" and the next starts at 4.
      InstanceStart = Node.TextOffset + Node.TextLength;
      Entry["end"] = Node.Role == NodeRole::EndOfInstance ? "instance" : "path";
    }
    Nodes.push_back(std::move(Entry));
  }
  // A broken path's nodes before its break end in no end node.
  if (!Path.Nodes.empty() && Path.Nodes.back().Role == NodeRole::Node) {
    Instances.push_back(Utf16ToUtf8(std::u16string_view(Path.Text).substr(InstanceStart)));
  }
  return Json{{"text", Path.Utf8Text()},    {"hex", ToHex(Path.Data)}, {"offset", Path.BaseOffset},
              {"length", Path.Data.size()}, {"instances", Instances},  {"nodes", Nodes}};
}

namespace {

Json AttributeNames(uint32_t Attributes) {
  Json Names = Json::array();
  for (const std::string &Word : Words(DescribeLoadOptionAttributes(Attributes))) {
    // Being inactive is the lack of a flag, and the callers report it in a separate "active"
    // field.
    if (Word != "inactive") {
      Names.push_back(Word);
    }
  }
  return Names;
}

// The text of a path that breaks: its nodes before the break, then "…".
std::string BrokenPathText(const DevicePath &Path) {
  std::string Text = Path.Utf8Text();
  // No slash goes in where no node precedes the break in its instance: "A/B" becomes "A/B/…", but
  // "A," becomes "A,…".
  return Text.empty() || Text.back() == ',' ? Text + "\u2026" : Text + "/\u2026";
}

}  // namespace

// Every key is present however early the option breaks; a part that was not reached is null, which
// keeps it apart from a part that was read as zero or empty.
Json PartialOptionJson(const PartialLoadOption &Partial) {
  auto Maybe = [](const auto &Value, auto Shown) { return Value ? Json(Shown(*Value)) : Json(nullptr); };
  auto Same = [](auto Value) { return Value; };
  Json Paths = Json::array();
  for (const DevicePath &Path : Partial.Paths) {
    Paths.push_back(PathJson(Path));
  }
  return {{"description",
           Maybe(Partial.Description, [](const std::u16string &Text) { return Utf16ToUtf8(Text); })},
          {"attributes", Maybe(Partial.Attributes, Same)},
          {"attribute_names", Maybe(Partial.Attributes, AttributeNames)},
          {"active", Maybe(Partial.Attributes, [](uint32_t Value) { return (Value & 1) != 0; })},
          {"variable_attributes", Maybe(Partial.VariableAttributes, Same)},
          {"variable_attribute_names",
           Maybe(Partial.VariableAttributes,
                 [](uint32_t Value) { return Words(DescribeVariableAttributes(Value)); })},
          {"paths", Paths},
          {"broken_path", Maybe(Partial.BrokenPath, PathJson)},
          {"optional_data_length", Maybe(Partial.OptionalDataLength, Same)},
          {"breaks_at", Partial.BreaksAt}};
}

// Attributes and Description are read without a test, so the caller must make sure that both are
// set. Bit 0 of the attributes decides between the star and the blank.
std::string PartialOptionLine(const std::string &Name, const PartialLoadOption &Partial) {
  std::string Line =
      Name + ((*Partial.Attributes & 0x1) != 0 ? "* " : "  ") + Utf16ToUtf8(*Partial.Description);
  for (const DevicePath &Path : Partial.Paths) {
    Line += "  " + Path.Utf8Text();
  }
  if (Partial.BrokenPath) {
    Line += "  " + BrokenPathText(*Partial.BrokenPath);
  }
  return EscapeControls(Line);
}

void PrintPartialOption(std::ostream &Out, const PartialLoadOption &Partial, const std::string &Indent) {
  if (Partial.Description) {
    Out << Indent << "Description: " << EscapeControls(Utf16ToUtf8(*Partial.Description)) << "\n";
  }
  if (Partial.Attributes) {
    Out << Indent << "Attributes: " << Hex32(*Partial.Attributes) << " ("
        << DescribeLoadOptionAttributes(*Partial.Attributes) << ")\n";
  }
  if (Partial.VariableAttributes) {
    Out << Indent << "Variable attributes: " << Hex32(*Partial.VariableAttributes) << " ("
        << DescribeVariableAttributes(*Partial.VariableAttributes) << ")\n";
  }
  // The broken path counts too: two whole paths and a broken one print as Path 1, Path 2 and Path
  // 3, while a lone path of either kind has no number.
  size_t Count = Partial.Paths.size() + (Partial.BrokenPath ? 1 : 0);
  // Leaves the line open, so that the broken path can add its break offset before the newline.
  auto PathLine = [&](size_t Index, const std::string &Text) {
    Out << Indent << "Path" << (Count > 1 ? " " + std::to_string(Index + 1) : "") << ": "
        << EscapeControls(Text);
  };
  for (size_t Index = 0; Index < Partial.Paths.size(); Index++) {
    PathLine(Index, Partial.Paths[Index].Utf8Text());
    Out << "\n";
  }
  if (Partial.BrokenPath) {
    PathLine(Partial.Paths.size(), BrokenPathText(*Partial.BrokenPath));
    Out << " (breaks at byte offset " << Partial.BreaksAt << ")\n";
  }
  if (Partial.OptionalDataLength) {
    Out << Indent << "Optional data: " << *Partial.OptionalDataLength << " bytes\n";
  }
}

// Strings go in without EscapeControls, unlike in PrintLoadOption, so the JSON value keeps the
// control characters of the original.
Json LoadOptionJson(const LoadOption &Option, const std::vector<std::string> &Warnings) {
  Json Names = AttributeNames(Option.Attributes);
  Json Result = {{"description", Utf16ToUtf8(Option.Description)},
                 {"attributes", Option.Attributes},
                 {"attribute_names", Names},
                 {"active", (Option.Attributes & 1) != 0},
                 {"variable_attributes", nullptr},
                 {"variable_attribute_names", nullptr}};
  // The two keys were set to null above, so they exist even for an option without variable
  // attributes.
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
  // Comparing with a std::string compares characters, even if Encoding is a plain char pointer.
  // For hex the text is null, as the "hex" key already carries the data.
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
  // Empty data would be viewed as hex and leave a dangling colon, so the line then ends after "0
  // bytes".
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
