// Bytes from what people paste: hex in its common spellings, the "dp:" lines
// of a boot-entry listing, xxd and hexdump -C dumps, and base64.
#include <algorithm>
#include <optional>

#include "devpath_core.h"
#include "pasted_form.h"
#include "text_chars.h"

namespace devpath {

namespace {

// A dump that claims more than this is refused rather than expanded.
constexpr size_t kLargestDump = size_t{16} * 1024 * 1024;

struct Line {
  // A view into the text given to SplitLines, so a Line must not outlive that text.
  std::string_view Text;
  size_t Offset;  // of its first character in the whole text
};

// Cuts at each "\n" and drops one "\r" before it: "a\r\nb" gives "a" at offset 0 and "b" at offset
// 3. Empty lines are kept, so an index into the result plus one is the line number.
std::vector<Line> SplitLines(std::string_view Text) {
  std::vector<Line> Lines;
  // With "<=", an empty text still gives one empty line, and so does the end of a text that closes
  // with a newline. The last line sets Start to Text.size() + 1, which ends the loop.
  for (size_t Start = 0; Start <= Text.size();) {
    size_t End = Text.find('\n', Start);
    if (End == std::string_view::npos) {
      End = Text.size();
    }
    std::string_view Piece = Text.substr(Start, End - Start);
    if (!Piece.empty() && Piece.back() == '\r') {
      Piece.remove_suffix(1);
    }
    Lines.push_back({Piece, Start});
    Start = End + 1;
  }
  return Lines;
}

// Returns Text.size() when only blanks are left, which substr still accepts.
size_t SkipBlanks(std::string_view Text, size_t Index) {
  while (Index < Text.size() && IsBlank(Text[Index])) {
    Index++;
  }
  return Index;
}

// ReadPastedBytes puts the line and column in place of the character for a
// text of several lines.
Failure At(size_t Position, const std::string &Message) {
  // The position goes both into the message and into the Failure: Placed rebuilds the same prefix
  // from the Failure to find what it has to replace.
  return Failure{CharacterAt(Position) + Message, Position};
}

// The character at Text[Index] for a message: the whole UTF-8 sequence it
// starts, or "byte 0xHH" for a byte that is not one, so that no message
// carries a piece of a character.
std::string Quoted(std::string_view Text, size_t Index) {
  char32_t Code = 0;
  size_t Length = DecodeUtf8(Text, Index, Code);
  if (Length == 0) {
    // Through unsigned char, because a negative char would turn into a huge index into kDigits.
    unsigned Lead = static_cast<unsigned char>(Text[Index]);
    constexpr char kDigits[] = "0123456789ABCDEF";
    return std::string("byte 0x") + kDigits[Lead >> 4] + kDigits[Lead & 0xF];
  }
  return "\"" + std::string(Text.substr(Index, Length)) + "\"";
}

// One token of digits, "0x" allowed in front: one or two digits after "0x"
// are one byte, otherwise the digits go in pairs.
std::optional<Failure> ReadToken(std::string_view Token, size_t Base, Bytes &Out) {
  bool Prefixed = Token.size() >= 2 && Token[0] == '0' && (Token[1] == 'x' || Token[1] == 'X');
  size_t Start = Prefixed ? 2 : 0;
  size_t Digits = Token.size() - Start;
  // Where this token's bytes begin. Out already holds those of earlier tokens, and a failure cuts
  // back to here.
  size_t Read = Out.size();
  // The digits are stored while they are checked, in one pass over a token
  // that may be a whole dump's worth.
  Out.resize(Read + (Digits + 1) / 2);
  uint8_t *Bytes = Out.data() + Read;
  for (size_t Index = Start; Index < Token.size(); Index++) {
    int Value = HexDigitValue(Token[Index]);
    if (Value < 0) {
      Out.resize(Read);
      return At(Base + Index, Quoted(Token, Index) + " is not a hexadecimal digit");
    }
    size_t Digit = Index - Start;
    // The first digit of a pair sets the whole byte and the second fills its low half: "4F" stores
    // 0x40, then 0x4F.
    Bytes[Digit / 2] = Digit % 2 == 0 ? uint8_t(Value << 4) : uint8_t(Bytes[Digit / 2] | Value);
  }
  if (Prefixed && Digits == 0) {
    return At(Base, "\"0x\" without digits");
  }
  // A lone digit was stored as the high half of its byte, so "0x7" holds 0x70 here and is moved
  // down to 0x07.
  if (Prefixed && Digits == 1) {
    Bytes[0] = uint8_t(Bytes[0] >> 4);
    return std::nullopt;
  }
  // Without "0x" a single digit fails here too, and so does "0xABC". The position reported is that
  // of the last digit.
  if (Digits % 2 != 0) {
    Out.resize(Read);
    return At(Base + Token.size() - 1, "odd number of hexadecimal digits: this digit has no pair");
  }
  return std::nullopt;
}

// Separators hold at most a few characters: a loop beats a search call.
bool IsSeparator(char Character, std::string_view Separators) {
  for (char Separator : Separators) {
    if (Character == Separator) {
      return true;
    }
  }
  return false;
}

// Tokens separated by blanks and by any character of Separators.
std::optional<Failure> ReadTokens(std::string_view Text, size_t Base, std::string_view Separators,
                                  Bytes &Out) {
  size_t Index = 0;
  while (Index < Text.size()) {
    // Runs of separators count as one, so "12,,34" gives two bytes, and separators at either end
    // are ignored.
    if (IsBlank(Text[Index]) || IsSeparator(Text[Index], Separators)) {
      Index++;
      continue;
    }
    size_t End = Index;
    while (End < Text.size() && !IsBlank(Text[End]) && !IsSeparator(Text[End], Separators)) {
      End++;
    }
    // Base + Index turns the place in this piece into one in the whole text, which is what
    // failures report.
    if (std::optional<Failure> Problem = ReadToken(Text.substr(Index, End - Index), Base + Index, Out)) {
      return Problem;
    }
    Index = End;
  }
  return std::nullopt;
}

// A failure wins over data: bytes read before it are dropped, so a result never carries both.
Result<Bytes> Finish(Bytes Data, std::optional<Failure> Problem) {
  Result<Bytes> Result;
  if (Problem) {
    Result.Error = std::move(Problem);
  } else {
    Result.Value = std::move(Data);
  }
  return Result;
}

// Text is the whole paste, hence base 0. A text with no tokens gives no bytes and no failure.
Result<Bytes> ReadHex(std::string_view Text) {
  Bytes Data;
  std::optional<Failure> Problem = ReadTokens(Text, 0, ":,", Data);
  return Finish(std::move(Data), std::move(Problem));
}

// The index just past "dp:", counted within the line, or nothing when the line does not start with
// it after blanks.
std::optional<size_t> DpStart(std::string_view Line) {
  size_t Index = SkipBlanks(Line, 0);
  if (Line.substr(Index, 3) == "dp:") {
    return Index + 3;
  }
  return std::nullopt;
}

std::optional<Failure> ReadDpLine(const Line &Each, size_t Start, Bytes &Data) {
  return ReadTokens(Each.Text.substr(Start), Each.Offset + Start, "/", Data);
}

// Joins the bytes of all "dp:" lines in order and skips other lines. One bad line fails the whole
// read, whereas ReadPastedPaths keeps the lines apart.
Result<Bytes> ReadDp(std::string_view Text) {
  Bytes Data;
  bool Found = false;
  for (const Line &Each : SplitLines(Text)) {
    std::optional<size_t> Start = DpStart(Each.Text);
    if (!Start) {
      continue;
    }
    Found = true;
    if (std::optional<Failure> Problem = ReadDpLine(Each, *Start, Data)) {
      return Finish({}, std::move(Problem));
    }
  }
  if (!Found) {
    // Built without At, as no single character is at fault; Placed finds no position prefix and
    // leaves the message as it is.
    return Finish({}, Failure{"no \"dp:\" line", 0});
  }
  return Finish(std::move(Data), std::nullopt);
}

// The leading offset of a dump line: its digit count (0 when there is none).
size_t OffsetDigits(std::string_view Line) {
  size_t Digits = 0;
  while (Digits < Line.size() && HexDigitValue(Line[Digits]) >= 0) {
    Digits++;
  }
  return Digits;
}

// xxd puts ":" after the offset and two blanks before its character column;
// hexdump -C puts the column between bars.
Result<Bytes> ReadDump(std::string_view Text, bool Xxd) {
  Bytes Data;
  // The last line that had bytes, which is what a "*" line repeats.
  Bytes Previous;
  // Offsets count from the first one, so a dump may start anywhere: after 16 bytes at 0x100, the
  // line at 0x110 is expected at 16.
  std::optional<size_t> First;
  bool Repeat = false;
  size_t RepeatAt = 0;
  for (const Line &Each : SplitLines(Text)) {
    size_t Start = SkipBlanks(Each.Text, 0);
    std::string_view Body = Each.Text.substr(Start);
    size_t Base = Each.Offset + Start;
    if (Body.empty()) {
      continue;
    }
    if (Body == "*") {
      if (Repeat || Previous.empty()) {
        return Finish(
            {}, At(Base, Repeat ? "two \"*\" lines in a row" : "a \"*\" line before any line of bytes"));
      }
      Repeat = true;
      RepeatAt = Base;
      continue;
    }
    size_t Digits = OffsetDigits(Body);
    // More than 16 digits would not fit the 64-bit Offset. The size comparison comes before
    // Body[Digits], which would otherwise read past a line made of digits alone.
    if (Digits == 0 || Digits > 16 || (Xxd && (Digits == Body.size() || Body[Digits] != ':'))) {
      return Finish({}, At(Base, Xxd ? "a dump line starts with its offset and \":\""
                                     : "a dump line starts with its offset"));
    }
    uint64_t Offset = 0;
    for (size_t Index = 0; Index < Digits; Index++) {
      Offset = Offset << 4 | uint64_t(HexDigitValue(Body[Index]));
    }
    if (!First) {
      First = Offset;
    }
    // The order test comes first so that the subtraction cannot wrap. The size limit has to hold
    // before the repeat below is filled in, since one offset line can ask for any amount.
    if (Offset < *First || Offset - *First > kLargestDump) {
      return Finish(
          {}, At(Base, "offset " + std::string(Body.substr(0, Digits)) + " is out of order or too far"));
    }
    size_t Expected = size_t(Offset - *First);
    if (Repeat) {
      // The lines left out repeat the one before them whole.
      if (Expected <= Data.size() || (Expected - Data.size()) % Previous.size() != 0) {
        return Finish({}, At(Base, "offset " + std::string(Body.substr(0, Digits)) +
                                       " does not end the repeat of the " + std::to_string(Previous.size()) +
                                       "-byte line at offset " +
                                       std::to_string(Data.size() - Previous.size()) + " with whole lines"));
      }
      while (Data.size() < Expected) {
        size_t Take = std::min(Previous.size(), Expected - Data.size());
        Data.insert(Data.end(), Previous.begin(), Previous.begin() + std::ptrdiff_t(Take));
      }
      Repeat = false;
    }
    // Catches a missing line as well as a line whose byte count disagrees with the next offset. A
    // closing line with only an offset passes through here as a check on the total.
    if (Data.size() != Expected) {
      return Finish({}, At(Base, "offset " + std::string(Body.substr(0, Digits)) + " does not follow the " +
                                     std::to_string(Data.size()) + " bytes before it"));
    }
    size_t HexStart = Digits + (Xxd ? 1 : 0);
    std::string_view Rest = Body.substr(HexStart);
    // The two-blank rule cannot serve hexdump -C, which has two blanks right after the offset.
    // When there is no character column, find gives npos and the whole rest is kept.
    size_t Column = Xxd ? Rest.find("  ") : Rest.find('|');
    Rest = Rest.substr(0, Column);
    Bytes LineBytes;
    if (std::optional<Failure> Problem = ReadTokens(Rest, Base + HexStart, "", LineBytes)) {
      return Finish({}, std::move(Problem));
    }
    Data.insert(Data.end(), LineBytes.begin(), LineBytes.end());
    // A line with only an offset leaves Previous alone. The move must come after the bytes are
    // appended to Data.
    if (!LineBytes.empty()) {
      Previous = std::move(LineBytes);
    }
  }
  if (Repeat) {
    return Finish({}, At(RepeatAt,
                         "the dump ends with a \"*\" line: the offset line that ends the repeat "
                         "(hexdump's last line) is missing"));
  }
  return Finish(std::move(Data), std::nullopt);
}

// Gives -1 for anything outside the 64 characters, "=" included: padding is for ReadBase64 to
// judge.
int Base64Value(char Character) {
  if (Character >= 'A' && Character <= 'Z') {
    return Character - 'A';
  }
  if (Character >= 'a' && Character <= 'z') {
    return Character - 'a' + 26;
  }
  if (Character >= '0' && Character <= '9') {
    return Character - '0' + 52;
  }
  return Character == '+' ? 62 : Character == '/' ? 63 : -1;
}

Result<Bytes> ReadBase64(std::string_view Text) {
  Bytes Data;
  uint32_t Bits = 0;
  // Count takes in every character that is not blank, padding too, so Count % 4 is the place
  // within the group.
  size_t Count = 0, Padding = 0, LastPosition = 0;
  for (size_t Index = 0; Index < Text.size(); Index++) {
    char Character = Text[Index];
    if (IsBlank(Character)) {
      continue;
    }
    LastPosition = Index;
    // "=" counts as padding only as the third or fourth character of a group; elsewhere
    // Base64Value refuses it.
    bool Pad = Character == '=' && Count % 4 >= 2;
    int Value = Pad ? 0 : Base64Value(Character);
    // After the first "=" only padding may follow, so "TQ=A" fails, and so does any further group.
    // This keeps Padding at 2 or less.
    if (Value < 0 || (Padding > 0 && !Pad)) {
      return Finish({}, At(Index, Quoted(Text, Index) + " does not belong in base64 here"));
    }
    Padding += Pad;
    Bits = Bits << 6 | uint32_t(Value);
    if (++Count % 4 == 0) {
      Data.push_back(uint8_t(Bits >> 16));
      Data.push_back(uint8_t(Bits >> 8));
      Data.push_back(uint8_t(Bits));
      Bits = 0;
    }
  }
  if (Count % 4 != 0) {
    return Finish({}, At(LastPosition, "base64 text ends inside a group of four characters"));
  }
  // Padding went in as zero bits and came out as extra bytes: "TQ==" decodes to 4D 00 00, and
  // cutting two leaves 4D.
  Data.resize(Data.size() - Padding);
  return Finish(std::move(Data), std::nullopt);
}

// Judges by the first line that is not blank. It needs at least six offset digits, and for hexdump
// also a bar somewhere in the text, so that plain hex with wide gaps is not taken for a dump.
std::optional<PastedFormat> DetectDump(std::string_view Text) {
  for (const Line &Each : SplitLines(Text)) {
    std::string_view Body = Each.Text.substr(SkipBlanks(Each.Text, 0));
    if (Body.empty()) {
      continue;
    }
    size_t Digits = OffsetDigits(Body);
    if (Digits < 6) {
      return std::nullopt;
    }
    if (Body.substr(Digits, 2) == ": ") {
      return PastedFormat::Xxd;
    }
    if (Body.substr(Digits, 2) == "  " && Text.find('|') != std::string_view::npos) {
      return PastedFormat::Hexdump;
    }
    return std::nullopt;
  }
  return std::nullopt;
}

// A "dp:" line anywhere decides first, so a listing may have other lines around it. Hex is the
// answer when nothing else matches.
PastedFormat Detect(std::string_view Text) {
  for (const Line &Each : SplitLines(Text)) {
    if (DpStart(Each.Text)) {
      return PastedFormat::Dp;
    }
  }
  if (std::optional<PastedFormat> Dump = DetectDump(Text)) {
    return *Dump;
  }
  return PastedFormat::Hex;
}

}  // namespace

PastedFormat DetectPastedFormat(std::string_view Text, bool AllowBase64) {
  PastedFormat Detected = Detect(Text);
  // Hex is tried before base64 because many texts are both: "deadbeef" is read as four bytes of
  // hex.
  if (Detected != PastedFormat::Hex || !AllowBase64 || ReadHex(Text).Ok()) {
    return Detected;
  }
  // Blanks inside a line mean hex with a typing error, not base64.
  bool Blanks = Text.find(' ') != std::string_view::npos || Text.find('\t') != std::string_view::npos;
  // A text that is neither stays Hex, so the failure shown comes from the hex reader.
  return !Blanks && ReadBase64(Text).Ok() ? PastedFormat::Base64 : PastedFormat::Hex;
}

// Matches the whole name with its case; an unknown name gives nothing.
std::optional<PastedFormat> PastedFormatNamed(std::string_view Name) {
  static constexpr struct {
    std::string_view Name;
    PastedFormat Format;
  } kNames[] = {{"auto", PastedFormat::Automatic},  {"hex", PastedFormat::Hex},
                {"dp", PastedFormat::Dp},           {"xxd", PastedFormat::Xxd},
                {"hexdump", PastedFormat::Hexdump}, {"base64", PastedFormat::Base64}};
  for (const auto &Entry : kNames) {
    if (Entry.Name == Name) {
      return Entry.Format;
    }
  }
  return std::nullopt;
}

namespace {

Result<Bytes> ReadAs(std::string_view Text, PastedFormat Format) {
  switch (Format) {
    case PastedFormat::Automatic:
      // Recurses once at most, since DetectPastedFormat never returns Automatic.
      return ReadAs(Text, DetectPastedFormat(Text));
    case PastedFormat::Hex:
      return ReadHex(Text);
    case PastedFormat::Dp:
      return ReadDp(Text);
    case PastedFormat::Xxd:
      return ReadDump(Text, true);
    case PastedFormat::Hexdump:
      return ReadDump(Text, false);
    case PastedFormat::Base64:
      return ReadBase64(Text);
  }
  return ReadHex(Text);
}

// The line and column in place of the character that At put in front.
Result<Bytes> Placed(Result<Bytes> Read, const TextPlaces &Places) {
  if (Read.Error) {
    std::string &Message = Read.Error->Message;
    std::string Place = CharacterAt(Read.Error->Position);
    // Replaces only a prefix that At wrote; a message that starts otherwise is kept.
    if (Message.compare(0, Place.size(), Place) == 0) {
      Message.replace(0, Place.size(), Places.At(Read.Error->Position));
    }
  }
  return Read;
}

}  // namespace

Result<Bytes> ReadPastedBytes(std::string_view Text, PastedFormat Format) {
  return Placed(ReadAs(Text, Format), TextPlaces(Text));
}

std::vector<PastedPath> ReadPastedPaths(std::string_view Text, PastedFormat Format) {
  // Settled here because only the Dp form is split into one entry per line.
  if (Format == PastedFormat::Automatic) {
    Format = DetectPastedFormat(Text);
  }
  if (Format != PastedFormat::Dp) {
    return {{1, std::string(Text), ReadPastedBytes(Text, Format)}};
  }
  std::vector<PastedPath> Paths;
  TextPlaces Places(Text);
  std::vector<Line> Lines = SplitLines(Text);
  // Each "dp:" line gets its own result, so a failure in one leaves the others readable. Positions
  // still refer to the whole text, which is why one Places serves all lines.
  for (size_t Index = 0; Index < Lines.size(); Index++) {
    if (std::optional<size_t> Start = DpStart(Lines[Index].Text)) {
      Bytes Data;
      std::optional<Failure> Problem = ReadDpLine(Lines[Index], *Start, Data);
      Paths.push_back({Index + 1, std::string(Lines[Index].Text),
                       Placed(Finish(std::move(Data), std::move(Problem)), Places)});
    }
  }
  // Reached when the caller asked for Dp and no line has it: the single entry then carries
  // ReadDp's failure, so the result is never empty.
  if (Paths.empty()) {
    Paths.push_back({1, std::string(Text), ReadPastedBytes(Text, Format)});
  }
  return Paths;
}

}  // namespace devpath
