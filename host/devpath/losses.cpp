// What a conversion loses, found from the node built and its printed text. A
// node built from text: its printed parameters are set against the given
// ones, and only a parameter whose printed form differs in a way no
// respelling explains costs a rebuild. A node printed from bytes: its text
// is read back and the bytes compared. Both work for every family without
// knowing its fields, and both stay linear in the text.
#include <algorithm>

#include "devicepath/layout/generic.h"
#include "devpath_core.h"

namespace devpath {

namespace {

std::u16string_view Trimmed(std::u16string_view Text) {
  size_t Start = Text.find_first_not_of(u" \t");
  if (Start == Text.npos) {
    return {};
  }
  return Text.substr(Start, Text.find_last_not_of(u" \t") - Start + 1);
}

char16_t Folded(char16_t Unit) {
  return Unit >= u'a' && Unit <= u'z' ? char16_t(Unit - 32) : Unit;
}

bool SameFolded(std::u16string_view A, std::u16string_view B) {
  return A.size() == B.size() && std::equal(A.begin(), A.end(), B.begin(),
                                            [](char16_t X, char16_t Y) { return Folded(X) == Folded(Y); });
}

bool StartsFolded(std::u16string_view Text, std::u16string_view Prefix) {
  return Prefix.size() <= Text.size() && SameFolded(Text.substr(0, Prefix.size()), Prefix);
}

bool IsHexDigit(char16_t Unit) {
  return (Unit >= u'0' && Unit <= u'9') || (Unit >= u'a' && Unit <= u'f') || (Unit >= u'A' && Unit <= u'F');
}

bool HasHexPrefix(std::u16string_view Text) {
  return Text.size() > 2 && Text[0] == u'0' && (Text[1] == u'x' || Text[1] == u'X');
}

// The whole text as a decimal or 0x-hexadecimal number that fits 64 bits.
std::optional<uint64_t> WholeNumber(std::u16string_view Text) {
  unsigned Base = HasHexPrefix(Text) ? 16 : 10;
  std::u16string_view Digits = Text.substr(Base == 16 ? 2 : 0);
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

// Digits only, decimal or after "0x": a number, if perhaps too big for 64 bits.
bool AllDigits(std::u16string_view Text) {
  bool Hex = HasHexPrefix(Text);
  std::u16string_view Digits = Text.substr(Hex ? 2 : 0);
  return !Digits.empty() && std::all_of(Digits.begin(), Digits.end(), [&](char16_t Unit) {
    return (Unit >= u'0' && Unit <= u'9') || (Hex && IsHexDigit(Unit));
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

std::u16string Joined(std::span<const std::u16string_view> Parameters) {
  std::u16string Text;
  for (size_t Index = 0; Index < Parameters.size(); Index++) {
    if (Index != 0) {
      Text += u',';
    }
    Text += Parameters[Index];
  }
  return Text;
}

// A value that no parameter means: what a parser makes of it is what it
// makes of text it does not understand.
constexpr std::u16string_view kMeaningless = u"~";

// Parameters this far into the list are checked with rebuilds of their own
// node text; past it (only lists of like values, as AcpiAdr's and Dns's,
// reach so far) each is rebuilt alone, so that the checks stay linear.
constexpr size_t kRebuiltInPlace = 16;

// Most warnings one node gives; the rest are counted in one more.
constexpr size_t kWarningsPerNode = 8;

// Consecutive parameters that lose the same way, as one run.
struct Loss {
  size_t First;
  size_t Last;
  std::string What;
};

// The runs of one node: at most kWarningsPerNode, and a count of the
// parameters that lose information past them, so that memory stays bounded
// however many parameters a node has.
struct Losses {
  std::vector<Loss> Runs;
  size_t More = 0;

  void Add(size_t Index, std::string What) {
    if (!Runs.empty() && Runs.back().Last + 1 == Index && Runs.back().What == What) {
      Runs.back().Last = Index;
    } else if (Runs.size() < kWarningsPerNode && More == 0) {
      Runs.push_back({Index, Index, std::move(What)});
    } else {
      More++;
    }
  }
};

class ParameterCheck {
 public:
  ParameterCheck(const BuiltNode &Checked, std::u16string &GivenBuffer, std::u16string &PrintedBuffer,
                 std::vector<std::u16string_view> &GivenList, std::vector<std::u16string_view> &PrintedList)
      : Node(Checked), Given(GivenList), Printed(PrintedList) {
    SplitParameters(Node.Parameters, GivenBuffer, Given);
    Comparable = PrintedParameters(PrintedBuffer);
  }

  // False when the node printed under another keyword: its parameters do not
  // line up, and its bytes alone were compared.
  bool Comparable = false;

  Losses Collect() {
    Losses Out;
    size_t Shared = std::min(Given.size(), Printed.size());
    for (size_t Index = 0; Index < Shared; Index++) {
      if (std::optional<std::string> What = Lost(Index)) {
        Out.Add(Index, std::move(*What));
      }
    }
    // A parameter left out reads as empty text: stored as zero, it is a
    // value the text never gave (a wildcard default such as 0xFF is meant).
    for (size_t Index = Given.size(); Index < Printed.size(); Index++) {
      if (WholeNumber(Trimmed(Printed[Index])) == uint64_t(0)) {
        Out.Add(Index, "missing, stored as " + Quoted(Trimmed(Printed[Index])));
      }
    }
    if (Given.size() > Printed.size() && ExtrasIgnored()) {
      std::string What = "ignored: " + Quoted(Node.Keyword) + " reads " + std::to_string(Printed.size()) +
                         (Printed.size() == 1 ? " parameter" : " parameters");
      for (size_t Index = Printed.size(); Index < Given.size(); Index++) {
        if (!Trimmed(Given[Index]).empty()) {
          Out.Add(Index, What);
        }
      }
    }
    return Out;
  }

  std::u16string_view GivenAt(size_t Index) const {
    return Index < Given.size() ? Given[Index] : std::u16string_view();
  }

 private:
  // The printed parameters to set against the given ones: for a generic
  // keyword those of Path(...) less the type its keyword implies.
  bool PrintedParameters(std::u16string &Buffer) {
    std::u16string_view Text = Node.Canonical;
    size_t Open = Text.find(u'(');
    size_t DataIndex = GenericDataParameterIndex(Node.Row->Parser);
    bool SameKeyword = DataIndex != 0 || (Open != Text.npos && Text.substr(0, Open) == Node.Keyword);
    if (!SameKeyword || Text.empty() || Text.back() != u')') {
      return false;
    }
    SplitParameters(Text.substr(Open + 1, Text.size() - Open - 2), Buffer, Printed);
    if (DataIndex == 1) {
      Printed.erase(Printed.begin());
    }
    return true;
  }

  bool IsData(size_t Index) const {
    size_t DataIndex = GenericDataParameterIndex(Node.Row->Parser);
    return DataIndex != 0 && Index == DataIndex;
  }

  // What became of given parameter Index, or nothing when it survived. A
  // parameter printed otherwise is lost when it was cut to fit its field, or
  // when the parser made of it what it makes of a meaningless one; a
  // different spelling of the same value (28 for 0x1C, fd00::1 written out)
  // is not.
  std::optional<std::string> Lost(size_t Index) {
    std::u16string_view Text = Trimmed(Given[Index]);
    std::u16string_view Shown = Trimmed(Printed[Index]);
    if (Text.empty() || SameFolded(Text, Shown)) {
      return std::nullopt;
    }
    std::string Stored = "stored as " + Quoted(Shown);
    if (IsData(Index)) {
      std::u16string_view Raw = Given[Index];
      bool Hex = std::all_of(Raw.begin(), Raw.end(), IsHexDigit);
      return std::string(!Hex ? "not hexadecimal, " : "an odd number of digits, ") + Stored;
    }
    std::optional<uint64_t> GivenNumber = WholeNumber(Text);
    std::optional<uint64_t> PrintedNumber = WholeNumber(Shown);
    if (GivenNumber && PrintedNumber && *GivenNumber == *PrintedNumber) {
      return std::nullopt;
    }
    if (GivenNumber && PrintedNumber && Truncated(*GivenNumber, *PrintedNumber)) {
      return "does not fit its field, " + Stored;
    }
    if (!GivenNumber && AllDigits(Text)) {
      return "does not fit 64 bits, " + Stored;
    }
    // A value kept in part, whatever its characters: an address with digits
    // to spare, a URI. A name printed by its initial (Mark as M) is not cut.
    if (Shown.size() >= 4 && Shown.size() < Text.size() && StartsFolded(Text, Shown)) {
      return "cut short: only its first " + std::to_string(Shown.size()) + " of " +
             std::to_string(Text.size()) + " characters are stored";
    }
    // Zero is what most parsers make of text they do not understand, and
    // what a name printed for zero (Primary, None) stands for.
    if (GivenNumber != uint64_t(0) && ReadAsMeaningless(Index)) {
      return std::string(GivenNumber ? "" : "not understood, ") + Stored;
    }
    return std::nullopt;
  }

  // True when parameter Index gives the node that a meaningless one gives.
  bool ReadAsMeaningless(size_t Index) {
    if (Index < kRebuiltInPlace) {
      std::vector<std::u16string_view> Changed = Given;
      Changed[Index] = kMeaningless;
      std::optional<Bytes> Built = ParseNodeWith(Node.Row->Parser, Joined(Changed));
      return Built && std::equal(Built->begin(), Built->end(), Node.Bytes.begin(), Node.Bytes.end());
    }
    if (!MeaninglessAlone) {
      MeaninglessAlone = ParseNodeWith(Node.Row->Parser, kMeaningless);
    }
    std::optional<Bytes> Alone = ParseNodeWith(Node.Row->Parser, Given[Index]);
    return Alone && MeaninglessAlone && *Alone == *MeaninglessAlone;
  }

  // True when the parameters past those the node prints change nothing:
  // the node is the same without them and with other values in their place.
  bool ExtrasIgnored() {
    std::u16string Kept = Joined(std::span(Given).first(Printed.size()));
    std::u16string Other = Kept;
    for (size_t Index = Printed.size(); Index < Given.size(); Index++) {
      Other += u",1";
    }
    for (const std::u16string *Text : {&Kept, &Other}) {
      std::optional<Bytes> Built = ParseNodeWith(Node.Row->Parser, *Text);
      if (!Built || !std::equal(Built->begin(), Built->end(), Node.Bytes.begin(), Node.Bytes.end())) {
        return false;
      }
    }
    return true;
  }

  const BuiltNode &Node;
  std::vector<std::u16string_view> &Given;
  std::vector<std::u16string_view> &Printed;
  std::optional<std::optional<Bytes>> MeaninglessAlone;
};

// One warning per run, and one that counts the parameters past the runs.
void Report(const BuiltNode &Node, const ParameterCheck &Check, const Losses &Found,
            std::vector<std::string> &Warnings) {
  if (Found.Runs.empty()) {
    return;
  }
  std::string Where = Node.Places->At(Node.Start) + "node " + Quoted(Node.Text) + ", ";
  for (const Loss &Run : Found.Runs) {
    std::u16string_view Text = Check.GivenAt(Run.First);
    std::string Name =
        Run.First == Run.Last
            ? "parameter " + std::to_string(Run.First + 1) + (Text.empty() ? "" : " " + Quoted(Text))
            : "parameters " + std::to_string(Run.First + 1) + " to " + std::to_string(Run.Last + 1) + " (" +
                  std::to_string(Run.Last - Run.First + 1) +
                  (Text.empty() ? ")" : ", the first " + Quoted(Text) + ")");
    Warnings.push_back(Where + Name + ": " + Run.What);
  }
  if (Found.More != 0) {
    Warnings.push_back(Where + "and " + std::to_string(Found.More) +
                       " more parameters that lose information");
  }
}

bool HasControls(std::u16string_view Text) {
  return std::any_of(Text.begin(), Text.end(), [](char16_t Unit) { return IsControlUnit(Unit); });
}

}  // namespace

void AddParameterLosses(const BuiltNode &Node, std::vector<std::string> &Warnings) {
  // The text it prints is the text given: nothing to compare.
  if (Node.Text == Node.Canonical) {
    return;
  }
  // Kept from node to node, so that a check allocates nothing in the common
  // case.
  thread_local std::u16string GivenBuffer, PrintedBuffer;
  thread_local std::vector<std::u16string_view> Given, Printed;
  ParameterCheck Check(Node, GivenBuffer, PrintedBuffer, Given, Printed);
  if (Check.Comparable) {
    Report(Node, Check, Check.Collect(), Warnings);
  }
  // A node of very many parameters does not keep its buffers for the next.
  constexpr size_t kKept = 4096;
  for (std::u16string *Buffer : {&GivenBuffer, &PrintedBuffer}) {
    if (Buffer->capacity() > kKept) {
      *Buffer = std::u16string();
    }
  }
  for (std::vector<std::u16string_view> *List : {&Given, &Printed}) {
    if (List->capacity() > kKept) {
      *List = std::vector<std::u16string_view>();
    }
  }
}

std::optional<std::string> NodeTextLoss(std::span<const uint8_t> Node, std::u16string_view Text,
                                        bool ControlsLose) {
  if (ControlsLose && HasControls(Text)) {
    return "its text holds control characters, which text output shows escaped";
  }
  Bytes Back;
  if (!NodesOfText(Text, Back)) {
    PathOptions Options;
    Options.CheckLosses = false;
    Result<DevicePath> Read = TextToPath(Text, Options);
    return "its text " + Quoted(Text) +
           " does not read back: " + (Read.Error ? Read.Error->Message : std::string("out of memory"));
  }
  if (std::equal(Back.begin(), Back.end(), Node.begin(), Node.end())) {
    return std::nullopt;
  }
  if (Back.size() < Node.size() && Back.size() >= 4 &&
      std::equal(Back.begin() + 4, Back.end(), Node.begin() + 4)) {
    return Quoted(Text) + " leaves out " + std::to_string(Node.size() - Back.size()) + " of its " +
           std::to_string(Node.size()) + " bytes (those after the first " + std::to_string(Back.size()) + ")";
  }
  return Quoted(Text) + " reads back as other bytes: " + ToHex(Back);
}

}  // namespace devpath
