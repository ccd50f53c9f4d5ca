// What a conversion loses, found by converting back. A text's node is built,
// printed, and the printed parameters are compared with the given ones; a
// binary node is printed, read back, and the bytes compared. Both work for
// every family without knowing its fields.
#include <algorithm>
#include <cstdio>

#include "devicepath/layout/generic.h"
#include "tool.h"

namespace devpath {

namespace {

struct Piece {
  size_t Start;  // in the whole text, 0-based
  std::u16string_view Text;
};

// Splits at Separators outside parentheses; the text is well formed (the
// walk has accepted it).
std::vector<Piece> SplitOutside(std::u16string_view Text, std::u16string_view Separators) {
  std::vector<Piece> Pieces;
  size_t Depth = 0, Start = 0;
  for (size_t Index = 0; Index <= Text.size(); Index++) {
    char16_t Unit = Index < Text.size() ? Text[Index] : u'\0';
    Depth += Unit == u'(';
    Depth -= Unit == u')' && Depth > 0;
    if (Index == Text.size() || (Depth == 0 && Separators.find(Unit) != std::u16string_view::npos)) {
      Pieces.push_back({Start, Text.substr(Start, Index - Start)});
      Start = Index + 1;
    }
  }
  return Pieces;
}

// As NextParameter splits: at every comma.
std::vector<std::u16string> Parameters(std::u16string_view Text) {
  std::vector<std::u16string> Out;
  for (size_t Start = 0;;) {
    size_t Comma = Text.find(u',', Start);
    Out.emplace_back(Text.substr(Start, Comma == std::u16string_view::npos ? Text.npos : Comma - Start));
    if (Comma == std::u16string_view::npos) {
      return Out;
    }
    Start = Comma + 1;
  }
}

std::u16string Trimmed(std::u16string_view Text) {
  size_t Start = Text.find_first_not_of(u" \t");
  size_t End = Text.find_last_not_of(u" \t");
  return Start == Text.npos ? u"" : std::u16string(Text.substr(Start, End - Start + 1));
}

// The whole parameter as a decimal or 0x-hexadecimal number that fits 64
// bits, or nothing.
std::optional<uint64_t> WholeNumber(std::u16string_view Text) {
  std::u16string Digits = Trimmed(Text);
  unsigned Base = 10;
  if (Digits.size() > 2 && Digits[0] == u'0' && (Digits[1] == u'x' || Digits[1] == u'X')) {
    Base = 16;
    Digits = Digits.substr(2);
  }
  if (Digits.empty()) {
    return std::nullopt;
  }
  uint64_t Value = 0;
  for (char16_t Unit : Digits) {
    unsigned Digit = Unit >= u'0' && Unit <= u'9'                 ? Unit - u'0'
                     : Base == 16 && Unit >= u'a' && Unit <= u'f' ? Unit - u'a' + 10
                     : Base == 16 && Unit >= u'A' && Unit <= u'F' ? Unit - u'A' + 10
                                                                  : 99;
    if (Digit >= Base || Value > (UINT64_MAX - Digit) / Base) {
      return std::nullopt;
    }
    Value = Value * Base + Digit;
  }
  return Value;
}

std::u16string Folded(std::u16string Text) {
  for (char16_t &Unit : Text) {
    Unit = Unit >= u'a' && Unit <= u'z' ? char16_t(Unit - 32) : Unit;
  }
  return Text;
}

// A parameter or node text for a message: quoted, escaped, and cut short.
std::string Quoted(std::u16string_view Text) {
  constexpr size_t kShown = 40;
  std::string Out = EscapeControls(Utf16ToUtf8(Text.substr(0, kShown)));
  return "\"" + Out +
         (Text.size() > kShown ? "...\" (" + std::to_string(Text.size()) + " characters)" : "\"");
}

// The generic keywords and the number of parameters in front of the data.
std::optional<size_t> GenericDataIndex(std::u16string_view Keyword) {
  if (Keyword == u"Path") {
    return 2;
  }
  for (std::u16string_view Typed : {u"HardwarePath", u"AcpiPath", u"Msg", u"MediaPath", u"BbsPath"}) {
    if (Keyword == Typed) {
      return 1;
    }
  }
  return std::nullopt;
}

std::u16string HexNumber(unsigned Value) {
  static constexpr char16_t Digits[] = u"0123456789ABCDEF";
  std::u16string Out = u"0x";
  if (Value >= 16) {
    Out += Digits[Value >> 4];
  }
  return Out + Digits[Value & 0xF];
}

std::u16string GenericText(std::span<const uint8_t> Node) {
  std::u16string Data;
  for (char Digit : ToHex(Node.subspan(4))) {
    Data += char16_t(Digit);
  }
  return u"Path(" + HexNumber(Node[0]) + u"," + HexNumber(Node[1]) + u"," + Data + u")";
}

// The printed parameters to set against the given ones: for a generic
// keyword those of Path(...) less the type its keyword implies.
std::optional<std::vector<std::u16string>> PrintedParameters(std::u16string_view Keyword, const Bytes &Node) {
  std::optional<size_t> DataIndex = GenericDataIndex(Keyword);
  std::optional<std::u16string> Printed = DataIndex ? GenericText(Node) : RenderNode(Node, {false, true});
  if (!Printed) {
    return std::nullopt;
  }
  size_t Open = Printed->find(u'(');
  bool SameKeyword =
      DataIndex || (Open != Printed->npos && std::u16string_view(*Printed).substr(0, Open) == Keyword);
  if (!SameKeyword || Printed->back() != u')') {
    return std::nullopt;  // printed under another keyword: the parameters do not line up
  }
  std::vector<std::u16string> Out =
      Parameters(std::u16string_view(*Printed).substr(Open + 1, Printed->size() - Open - 2));
  if (DataIndex == size_t(1)) {
    Out.erase(Out.begin());
  }
  return Out;
}

std::optional<Bytes> Build(const NodeParserRow &Row, const std::vector<std::u16string> &Given) {
  std::u16string Text;
  for (size_t Index = 0; Index < Given.size(); Index++) {
    Text += (Index ? u"," : u"") + Given[Index];
  }
  return ParseNodeWith(Row.Parser, Text);
}

// A value that no parameter means: what a parser makes of it is what it
// makes of text it does not understand.
constexpr const char16_t *kMeaningless = u"~";

// True when a parameter gives the node that a meaningless one gives.
bool ReadAsMeaningless(const NodeParserRow &Row, std::vector<std::u16string> Given, size_t Index,
                       const Bytes &Node) {
  Given[Index] = kMeaningless;
  std::optional<Bytes> Built = Build(Row, Given);
  return Built && *Built == Node;
}

bool AllDigits(std::u16string_view Text) {
  std::u16string_view Digits =
      Text.substr(Text.size() > 2 && Text[0] == u'0' && (Text[1] == u'x' || Text[1] == u'X') ? 2 : 0);
  return !Digits.empty() && std::all_of(Digits.begin(), Digits.end(), [&](char16_t Unit) {
    return (Unit >= u'0' && Unit <= u'9') ||
           (Digits.size() != Text.size() &&
            ((Unit >= u'a' && Unit <= u'f') || (Unit >= u'A' && Unit <= u'F')));
  });
}

// A number stored in a narrower field keeps its low bits.
bool Truncated(uint64_t Given, uint64_t Stored) {
  for (uint64_t Mask : {0xFFull, 0xFFFFull, 0xFFFFFFFFull}) {
    if (Given > Mask && (Given & Mask) == Stored) {
      return true;
    }
  }
  return false;
}

// What became of given parameter Index, or nothing when it survived. A
// parameter printed otherwise is lost when it was cut to fit its field, or
// when the parser made of it what it makes of a meaningless one; a
// different spelling of the same value (28 for 0x1C, fd00::1 written out)
// is not.
std::optional<std::string> Lost(const NodeParserRow &Row, const std::vector<std::u16string> &Given,
                                size_t Index, const std::u16string &Printed, const Bytes &Node, bool IsData) {
  std::u16string Text = Trimmed(Given[Index]);
  if (Text.empty() || Folded(Text) == Folded(Trimmed(Printed))) {
    return std::nullopt;
  }
  std::string Stored = "stored as " + Quoted(Printed);
  if (IsData) {
    const std::u16string &Raw = Given[Index];
    bool Hex = std::all_of(Raw.begin(), Raw.end(), [](char16_t Unit) {
      return (Unit >= u'0' && Unit <= u'9') || (Unit >= u'a' && Unit <= u'f') ||
             (Unit >= u'A' && Unit <= u'F');
    });
    return std::string(!Hex ? "not hexadecimal, " : "an odd number of digits, ") + Stored;
  }
  std::optional<uint64_t> GivenNumber = WholeNumber(Text);
  std::optional<uint64_t> PrintedNumber = WholeNumber(Printed);
  if (GivenNumber && PrintedNumber && *GivenNumber == *PrintedNumber) {
    return std::nullopt;
  }
  if (GivenNumber && PrintedNumber && Truncated(*GivenNumber, *PrintedNumber)) {
    return "does not fit its field, " + Stored;
  }
  if (!GivenNumber && AllDigits(Text)) {
    return "does not fit 64 bits, " + Stored;
  }
  // A text kept in part (a URI, an address with digits to spare); a name
  // printed by its initial (Mark as M) is not cut.
  std::u16string Kept = Folded(Trimmed(Printed));
  if (!GivenNumber && Kept.size() >= 4 && Kept.size() < Text.size() && Folded(Text).starts_with(Kept)) {
    return "cut short: only its first " + std::to_string(Kept.size()) + " of " + std::to_string(Text.size()) +
           " characters are stored";
  }
  // Zero is what most parsers make of text they do not understand, and
  // what a name printed for zero (Primary, None) stands for.
  if (GivenNumber != uint64_t(0) && ReadAsMeaningless(Row, Given, Index, Node)) {
    return std::string(GivenNumber ? "" : "not understood, ") + Stored;
  }
  return std::nullopt;
}

// A parameter past those the node prints is ignored when no value put in
// its place changes the node.
bool Ignored(const NodeParserRow &Row, std::vector<std::u16string> Given, size_t Index, const Bytes &Node) {
  for (const char16_t *Other : {u"0", u"1", u"0x2", u"A"}) {
    Given[Index] = Other;
    std::optional<Bytes> Built = Build(Row, Given);
    if (!Built || *Built != Node) {
      return false;
    }
  }
  return true;
}

void CheckNode(const Piece &Node, std::vector<std::string> &Warnings) {
  size_t Open = Node.Text.find(u'(');
  if (Open == Node.Text.npos) {
    return;  // a file path keeps every character
  }
  std::u16string_view Keyword = Node.Text.substr(0, Open);
  const NodeParserRow *Row = FindParserRow(Keyword);
  std::vector<std::u16string> Given = Parameters(Node.Text.substr(Open + 1, Node.Text.size() - Open - 2));
  std::optional<Bytes> Built = Row ? Build(*Row, Given) : std::nullopt;
  std::optional<std::vector<std::u16string>> Printed =
      Built ? PrintedParameters(Keyword, *Built) : std::nullopt;
  if (!Printed) {
    return;
  }
  std::optional<size_t> DataIndex = GenericDataIndex(Keyword);
  std::string Where =
      "character " + std::to_string(Node.Start + 1) + ": node " + Quoted(Node.Text) + ", parameter ";
  for (size_t Index = 0; Index < Given.size(); Index++) {
    std::string Name = std::to_string(Index + 1) + " " + Quoted(Given[Index]) + ": ";
    if (Index >= Printed->size()) {
      if (!Trimmed(Given[Index]).empty() && Ignored(*Row, Given, Index, *Built)) {
        Warnings.push_back(Where + Name + "ignored: " + Quoted(Keyword) + " reads " +
                           std::to_string(Printed->size()) + " parameters");
      }
      continue;
    }
    if (std::optional<std::string> What =
            Lost(*Row, Given, Index, (*Printed)[Index], *Built, DataIndex == Index)) {
      Warnings.push_back(Where + Name + *What);
    }
  }
}

}  // namespace

std::optional<Failure> RefuseText(std::u16string_view Text) {
  size_t Nul = Text.find(u'\0');
  if (Nul != Text.npos) {
    return Failure{
        "character " + std::to_string(Nul + 1) + ": a NUL character, which would end the text there", Nul};
  }
  for (const Piece &Node : SplitOutside(Text, u"/,")) {
    size_t Open = Node.Text.find(u'(');
    std::optional<size_t> DataIndex =
        Open == Node.Text.npos ? std::nullopt : GenericDataIndex(Node.Text.substr(0, Open));
    if (!DataIndex || Node.Text.back() != u')') {
      continue;
    }
    std::vector<std::u16string> Given = Parameters(Node.Text.substr(Open + 1, Node.Text.size() - Open - 2));
    if (Given.size() > *DataIndex && Given[*DataIndex].size() > MaximumGenericDataText) {
      return Failure{"character " + std::to_string(Node.Start + 1) + ": node " + Quoted(Node.Text) +
                         ": its data of " + std::to_string(Given[*DataIndex].size() / 2) +
                         " bytes is too long: a node holds at most " + std::to_string(0xFFFF - 4) +
                         " bytes of data",
                     Node.Start};
    }
  }
  return std::nullopt;
}

std::vector<std::string> TextLosses(std::u16string_view Text) {
  std::vector<std::string> Warnings;
  for (const Piece &Node : SplitOutside(Text, u"/,")) {
    CheckNode(Node, Warnings);
  }
  return Warnings;
}

namespace {

std::string NodeAt(size_t Index, size_t Offset) {
  char Buffer[64];
  std::snprintf(Buffer, sizeof Buffer, "node %zu at byte offset %zu (0x%zX)", Index, Offset, Offset);
  return Buffer;
}

bool HasControls(std::u16string_view Text) {
  return std::any_of(Text.begin(), Text.end(), [](char16_t Unit) {
    return Unit < 0x20 || Unit == 0x7F || (Unit >= 0x80 && Unit <= 0x9F);
  });
}

// Why the canonical text of a node does not give its bytes back, or nothing.
std::optional<std::string> NodeLoss(std::span<const uint8_t> Node, const std::u16string &Text) {
  if (HasControls(Text)) {
    return "its text holds control characters, which text output shows escaped";
  }
  Result<Bytes> Back = TextToPath(Text);
  if (!Back.Ok()) {
    return "its text " + Quoted(Text) + " does not read back: " + Back.Error->Message;
  }
  std::span<const uint8_t> Built = std::span<const uint8_t>(Back.Value).first(Back.Value.size() - 4);
  if (std::equal(Built.begin(), Built.end(), Node.begin(), Node.end())) {
    return std::nullopt;
  }
  if (Built.size() < Node.size() && std::equal(Built.begin() + 4, Built.end(), Node.begin() + 4)) {
    return Quoted(Text) + " leaves out " + std::to_string(Node.size() - Built.size()) + " of its " +
           std::to_string(Node.size()) + " bytes (those after the first " + std::to_string(Built.size()) +
           ")";
  }
  return Quoted(Text) + " reads back as other bytes: " + ToHex(Built);
}

}  // namespace

std::u16string CheckLosses(std::span<const uint8_t> Path, const std::u16string &Rendered, RenderFlags Flags,
                           size_t BaseOffset, LosslessMode Mode, std::vector<std::string> &Warnings) {
  bool Apply = Mode == LosslessMode::Apply;
  std::u16string Text;
  bool AfterSeparator = true, AnyLoss = false;
  size_t Offset = 0;
  for (size_t Index = 1; Offset + 4 <= Path.size(); Index++) {
    std::span<const uint8_t> Node = Path.subspan(Offset, Path[Offset + 2] | Path[Offset + 3] << 8);
    Offset += Node.size();
    bool Separator = Node[0] == 0x7F && Node[1] == 0x01;
    bool End = Node[1] == 0xFF && (Node[0] == 0x7F || Node[0] == 0xFF);
    if ((Separator || End) && Node.size() != 4) {
      // No text form carries the length of an end node: it reads back as 4 bytes.
      AnyLoss = true;
      Warnings.push_back(NodeAt(Index, BaseOffset + Offset - Node.size()) + ": an end node " +
                         std::to_string(Node.size()) +
                         " bytes long, which its text gives back as the standard 4");
    }
    if (End) {
      break;
    }
    if (!AfterSeparator && !Separator) {
      Text += u'/';
    }
    AfterSeparator = Separator;
    std::optional<std::u16string> Printed = RenderNode(Node, Flags);
    std::optional<std::u16string> Canonical =
        Flags.DisplayOnly ? RenderNode(Node, {false, Flags.AllowShortcuts}) : Printed;
    std::optional<std::string> Loss =
        Separator || !Printed || !Canonical ? std::nullopt : NodeLoss(Node, *Canonical);
    if (Loss) {
      AnyLoss = true;
      Warnings.push_back(NodeAt(Index, BaseOffset + Offset - Node.size()) + ": " + *Loss +
                         (Apply                         ? "; printed in the generic form"
                          : Mode == LosslessMode::Offer ? "; --lossless prints it in the generic form"
                                                        : ""));
    }
    Text += Loss && Apply ? GenericText(Node) : Printed.value_or(u"");
  }
  if (Offset == 4) {
    Warnings.push_back("the path is empty: its text is empty, which no text converts back to");
  } else if (!AnyLoss && !Flags.DisplayOnly) {
    Result<Bytes> Back = TextToPath(Rendered);
    if (!Back.Ok() || !std::equal(Back.Value.begin(), Back.Value.end(), Path.begin(), Path.end())) {
      Warnings.push_back("the path's text does not convert back to its bytes" +
                         (Back.Ok() ? std::string() : ": " + Back.Error->Message));
    }
  }
  return Apply ? Text : Rendered;
}

}  // namespace devpath
