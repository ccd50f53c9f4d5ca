#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <unordered_map>

#include "devpath_core.h"
#include "support/memory.h"

namespace devpath {

namespace {

// An open-addressed index over the keywords, hashed on the length and three of
// their units: no allocation, no hashing of the whole text, and one comparison
// of the units for a hit. Built once; a keyword listed twice keeps its first row.
class KeywordIndex {
 public:
  KeywordIndex() {
    for (const NodeParserRow *Row = NodeParserTable; Row->Keyword != nullptr; Row++) {
      std::u16string_view Keyword(Row->Keyword);
      size_t At = Slot(Keyword);
      while (Entries[At].Row != nullptr && Keyword != Entries[At].Keyword) {
        At = (At + 1) & kMask;
      }
      if (Entries[At].Row == nullptr) {
        Entries[At] = {Keyword, Row};
      }
    }
  }

  const NodeParserRow *Find(std::u16string_view Keyword) const {
    if (Keyword.empty()) {
      return nullptr;
    }
    for (size_t At = Slot(Keyword); Entries[At].Row != nullptr; At = (At + 1) & kMask) {
      if (Same(Entries[At].Keyword, Keyword)) {
        return Entries[At].Row;
      }
    }
    return nullptr;
  }

 private:
  struct Entry {
    std::u16string_view Keyword;
    const NodeParserRow *Row;
  };

  // A power of two well above the table's rows, so that probes stay short and
  // there is always an empty slot to end a miss.
  static constexpr size_t kSlots = 512;
  static constexpr size_t kMask = kSlots - 1;

  static size_t Slot(std::u16string_view Keyword) {
    size_t Length = Keyword.size();
    size_t Hash = Length * 0x9E37u + size_t{Keyword[0]} * 0x2F1u + size_t{Keyword[Length - 1]} * 0x3Du +
                  Keyword[Length / 2];
    return (Hash ^ Hash >> 9) & kMask;
  }

  // Keywords are short: four units a step, then the rest, beats a call.
  static bool Same(std::u16string_view Left, std::u16string_view Right) {
    if (Left.size() != Right.size()) {
      return false;
    }
    size_t Index = 0;
    for (; Index + 4 <= Left.size(); Index += 4) {
      if (FourUnits(Left.data() + Index) != FourUnits(Right.data() + Index)) {
        return false;
      }
    }
    for (; Index < Left.size(); Index++) {
      if (Left[Index] != Right[Index]) {
        return false;
      }
    }
    return true;
  }

  static uint64_t FourUnits(const char16_t *Units) {
    uint64_t Value;
    std::memcpy(&Value, Units, sizeof(Value));
    return Value;
  }

  std::array<Entry, kSlots> Entries{};
};

}  // namespace

const NodeParserRow *FindParserRow(std::u16string_view Keyword) {
  static const KeywordIndex Index;
  return Index.Find(Keyword);
}

namespace {

char16_t Folded(char16_t Unit) {
  return Unit >= u'A' && Unit <= u'Z' ? char16_t(Unit - u'A' + u'a') : Unit;
}

// Edit distance without regard to case, a swap of neighbours counting once
// (optimal string alignment).
size_t Distance(std::u16string_view Left, std::u16string_view Right) {
  std::vector<size_t> Before(Right.size() + 1), Previous(Right.size() + 1), Current(Right.size() + 1);
  for (size_t Column = 0; Column <= Right.size(); Column++) {
    Previous[Column] = Column;
  }
  for (size_t Row = 1; Row <= Left.size(); Row++) {
    Current[0] = Row;
    for (size_t Column = 1; Column <= Right.size(); Column++) {
      bool Same = Folded(Left[Row - 1]) == Folded(Right[Column - 1]);
      Current[Column] =
          std::min({Previous[Column] + 1, Current[Column - 1] + 1, Previous[Column - 1] + !Same});
      if (Row > 1 && Column > 1 && Folded(Left[Row - 1]) == Folded(Right[Column - 2]) &&
          Folded(Left[Row - 2]) == Folded(Right[Column - 1])) {
        Current[Column] = std::min(Current[Column], Before[Column - 2] + 1);
      }
    }
    std::swap(Before, Previous);
    std::swap(Previous, Current);
  }
  return Previous[Right.size()];
}

}  // namespace

std::vector<std::u16string_view> NearestKeywords(std::u16string_view Keyword) {
  std::vector<std::u16string_view> Candidates;
  for (const NodeParserRow *Row = NodeParserTable; Row->Keyword != nullptr; Row++) {
    Candidates.emplace_back(Row->Keyword);
  }
  Candidates.push_back(kFileFormKeyword);
  size_t Cutoff = Keyword.size() <= 4 ? 1 : Keyword.size() <= 8 ? 2 : 3;
  size_t Best = Cutoff + 1;
  std::vector<std::u16string_view> Nearest;
  for (std::u16string_view Candidate : Candidates) {
    // The difference in length bounds the distance from below, which spares
    // a long text the comparisons.
    size_t Apart = Candidate.size() > Keyword.size() ? Candidate.size() - Keyword.size()
                                                     : Keyword.size() - Candidate.size();
    if (Apart > Cutoff) {
      continue;
    }
    // Case alone ranks before any edit.
    size_t Found = Distance(Keyword, Candidate);
    Found = Found == 0 ? 0 : Found + 1;
    if (Found < Best) {
      Best = Found;
      Nearest.clear();
    }
    if (Found == Best && Nearest.size() < 3) {
      Nearest.push_back(Candidate);
    }
  }
  return Nearest;
}

// " (did you mean "Pci"?)" for the keywords near an unknown one.
std::string KeywordSuggestion(std::u16string_view Keyword) {
  std::vector<std::u16string_view> Nearest = NearestKeywords(Keyword);
  if (Nearest.empty()) {
    return "";
  }
  std::string Text = " (did you mean ";
  for (size_t Index = 0; Index < Nearest.size(); Index++) {
    Text += (Index == 0 ? "" : Index + 1 == Nearest.size() ? " or " : ", ") + Quoted(Nearest[Index]);
  }
  return Text + "?)";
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

void SplitParameters(std::u16string_view Text, std::u16string &Buffer,
                     std::vector<std::u16string_view> &Out) {
  Buffer.assign(Text);
  Out.clear();
  CHAR16 *Cursor = Buffer.data();
  CHAR16 *End = Cursor + Buffer.size();
  for (;;) {
    UINTN Length;
    CHAR16 *Parameter = NextParameter(&Cursor, &Length);
    Out.emplace_back(Parameter, Length);
    if (Parameter + Length == End) {
      return;
    }
  }
}

Accumulator::~Accumulator() {
  if (Text.Text != nullptr) {
    FreeBootPool(Text.Text);
  }
}

void Accumulator::Truncate(size_t Length) {
  if (Text.Text != nullptr && Length < Text.TextLength) {
    Text.TextLength = Length;
    Text.Text[Length] = 0;
  }
}

void AppendPathNode(DevicePath &Path, PathNode Node, std::u16string_view Text, bool StartsInstance) {
  if (!StartsInstance) {
    Path.Text += u'/';
  }
  Node.TextOffset = Path.Text.size();
  Node.TextLength = Text.size();
  Path.Text += Text;
  Path.Nodes.push_back(Node);
}

std::string CharacterAt(size_t Index) {
  return "character " + std::to_string(Index + 1) + ": ";
}

namespace {

template <typename Char>
std::vector<size_t> LineStartsOf(std::basic_string_view<Char> Text) {
  size_t End = Text.size();
  while (End > 0 && (Text[End - 1] == Char('\n') || Text[End - 1] == Char('\r'))) {
    End--;
  }
  std::vector<size_t> Starts;
  for (size_t At = Text.substr(0, End).find(Char('\n')); At != Text.npos && At < End;
       At = Text.find(Char('\n'), At + 1)) {
    Starts.push_back(At + 1);
  }
  return Starts;
}

}  // namespace

std::string TextPlaces::At(size_t Index) const {
  if (!LineStarts) {
    LineStarts = IsNarrow ? LineStartsOf(Narrow) : LineStartsOf(Wide);
  }
  if (LineStarts->empty()) {
    return CharacterAt(Index);
  }
  auto Next = std::upper_bound(LineStarts->begin(), LineStarts->end(), Index);
  size_t Line = size_t(Next - LineStarts->begin()) + 1;
  size_t LineStart = Line == 1 ? 0 : *(Next - 1);
  return "line " + std::to_string(Line) + ", column " + std::to_string(Index - LineStart + 1) +
         " (character " + std::to_string(Index + 1) + "): ";
}

std::string NodeAt(size_t Index, size_t Offset) {
  char Buffer[64];
  std::snprintf(Buffer, sizeof Buffer, "node %zu at byte offset %zu (0x%zX)", Index + 1, Offset, Offset);
  return Buffer;
}

std::string Quoted(std::u16string_view Text) {
  constexpr size_t kShown = 40;
  std::u16string Shown;
  for (char16_t Unit : Text.substr(0, kShown)) {
    if (!IsControlUnit(Unit)) {
      Shown += Unit;
      continue;
    }
    static constexpr char16_t Digits[] = u"0123456789ABCDEF";
    Shown += u"\\x";
    Shown += Digits[Unit >> 4];
    Shown += Digits[Unit & 0xF];
  }
  return "\"" + Utf16ToUtf8(Shown) +
         (Text.size() > kShown ? "...\" (" + std::to_string(Text.size()) + " characters)" : "\"");
}

}  // namespace devpath
