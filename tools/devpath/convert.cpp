// to-binary and to-text, one path or one per line.
#include <algorithm>
#include <array>
#include <ostream>
#include <sstream>

#include "pasted_form.h"
#include "tool.h"

namespace devpath {

namespace {

struct Converted {
  std::optional<Failure> Error;
  std::vector<std::string> Warnings;
  DevicePath Path;                   // its bytes, its text and its nodes
  size_t Ignored = 0;                // bytes after the end-of-path node
  std::optional<std::string> Check;  // with --check: why the round trip fails, or empty when it survives
  std::optional<std::string> Note;   // with --check: a survivor whose text changed
};

template <typename T>
size_t FirstDifference(const T &A, const T &B) {
  size_t Index = 0;
  while (Index < A.size() && Index < B.size() && A[Index] == B[Index]) {
    Index++;
  }
  return Index;
}

// Under --strict each warning is an error.
void ApplyStrict(Converted &Result, const Options &O) {
  if (O.Strict && !Result.Error && !Result.Warnings.empty()) {
    Result.Error = Failure{"--strict: " + std::to_string(Result.Warnings.size()) +
                               (Result.Warnings.size() == 1 ? " warning" : " warnings"),
                           0};
  }
}

// The bytes of a text, converted again: why they differ, or empty.
std::string CheckAgain(std::u16string_view Text, const Bytes &Path, const char *Failed, size_t Base,
                       std::array<const char *, 2> Labels) {
  PathOptions Quiet;
  Quiet.CheckLosses = false;
  devpath::Result<DevicePath> Again = TextToPath(Text, Quiet);
  if (!Again.Ok()) {
    return Failed + EscapeControls(Again.Error->Message);
  }
  if (Again.Value.Data == Path) {
    return "";
  }
  return "the bytes differ from byte offset " +
         std::to_string(Base + FirstDifference(Path, Again.Value.Data)) + std::string(Labels[0]) +
         ToHex(Path) + Labels[1] + ToHex(Again.Value.Data);
}

bool IsDpLineOfAPath(const std::string &Utf8) {
  if (Utf8.find("dp:") == std::string::npos) {
    return false;
  }
  devpath::Result<Bytes> Read = ReadPastedBytes(Utf8, PastedFormat::Dp);
  PathOptions Quiet;
  Quiet.CheckLosses = false;
  return Read.Ok() && RenderPath(Read.Value, Quiet).Ok();
}

Converted FromText(const std::string &Utf8, const Options &O) {
  Converted Result;
  // A "dp:" line would build a file path of its own text. Only a line whose
  // bytes are a whole path is refused: a file name that is also one is far
  // less likely than a paste into the wrong command.
  if (IsDpLineOfAPath(Utf8)) {
    Result.Error = Failure{"a \"dp:\" line holds the bytes of a path, not its text: to-text reads it", 0};
    return Result;
  }
  devpath::Result<DevicePath> Path = TextToPath(std::string_view(Utf8), O.Conversion());
  if (!Path.Ok()) {
    Result.Error = Path.Error;
    return Result;
  }
  Result.Path = std::move(Path.Value);
  Result.Warnings = std::move(Path.Warnings);
  if (O.Check) {
    // The bytes decide; a text that prints otherwise (Pci(28,0) as
    // Pci(0x1C,0x0)) is only noted.
    const std::u16string &Back = Result.Path.Text;
    Result.Check =
        CheckAgain(Back, Result.Path.Data, "the bytes print as a text that does not convert back: ", 0,
                   {"\n  first:  ", "\n  again:  "});
    std::u16string Given = Utf8ToUtf16(Utf8).Value;
    if (Back != Given) {
      Result.Note = "the bytes print as " + EscapeControls(Utf16ToUtf8(Back)) +
                    " (the text differs from character " + std::to_string(FirstDifference(Given, Back) + 1) +
                    ")";
    }
  }
  ApplyStrict(Result, O);
  return Result;
}

// What bytes that are no path read as instead, and how to read them so: an
// efivarfs variable of a path or of a boot entry, or a bare boot entry.
std::optional<std::string> OtherReading(const Bytes &Data, const Options &O) {
  PathOptions Quiet;
  Quiet.CheckLosses = false;
  std::span<const uint8_t> Prefixed =
      std::span<const uint8_t>(Data).subspan(std::min<size_t>(Data.size(), 4));
  if (O.Efivarfs) {
    if (DecodeLoadOption(Data, VariableFraming::Efivarfs, Quiet).Ok()) {
      return "the bytes read as an efivarfs variable of a boot entry (load option): the load-option command "
             "decodes it";
    }
    return std::nullopt;
  }
  if (Data.size() >= 4 && RenderPath(Prefixed, Quiet).Ok()) {
    return "the bytes read as an efivarfs variable: --efivarfs skips its 4-byte attribute prefix";
  }
  if (DecodeLoadOption(Data, VariableFraming::Efivarfs, Quiet).Ok()) {
    return "the bytes read as an efivarfs variable of a boot entry (load option): the load-option command "
           "decodes it";
  }
  if (DecodeLoadOption(Data, VariableFraming::Bare, Quiet).Ok()) {
    return "the bytes read as a boot entry (load option): the load-option command decodes it";
  }
  return std::nullopt;
}

Converted FromBytes(const Bytes &Data, const Options &O) {
  Converted Result;
  size_t Base = 0;
  if (O.Efivarfs) {
    if (Data.size() < 4) {
      Result.Error = Failure{
          "an efivarfs variable of " + std::to_string(Data.size()) + " bytes has no 4-byte attribute prefix",
          0};
      return Result;
    }
    Base = 4;
  }
  devpath::Result<DevicePath> Rendered =
      RenderPath(std::span<const uint8_t>(Data).subspan(Base), O.Conversion(), Base);
  if (!Rendered.Ok()) {
    Result.Error = Rendered.Error;
    if (std::optional<std::string> Other = OtherReading(Data, O); Other && !Rendered.Error->OutOfMemory) {
      Result.Error->Message += "\n  " + *Other;
    }
    return Result;
  }
  Result.Warnings = std::move(Rendered.Warnings);
  Result.Path = std::move(Rendered.Value);
  Result.Ignored = Data.size() - Base - Result.Path.Data.size();
  if (Result.Ignored != 0) {
    Result.Warnings.push_back(std::to_string(Result.Ignored) +
                              " bytes after the end-of-path node at byte offset " +
                              std::to_string(Base + Result.Path.Data.size()) + " are ignored");
  }
  if (O.Check) {
    Result.Check = CheckAgain(Result.Path.Text, Result.Path.Data, "the text does not convert back: ", Base,
                              {"\n  input: ", "\n  again: "});
  }
  ApplyStrict(Result, O);
  return Result;
}

Converted FromPasted(Streams &Io, const std::string &Text, const Options &O, const std::string &What) {
  devpath::Result<Bytes> Data = ReadPastedInput(Io, Text, O.InputFormat, false, What);
  if (!Data.Ok()) {
    Converted Result;
    Result.Error = Failure{"byte input: " + Data.Error->Message, Data.Error->Position};
    return Result;
  }
  return FromBytes(Data.Value, O);
}

// A conversion that failed has every member all the same: its path,
// ignored_bytes and check are null.
Json ConvertedJson(const std::string &Input, const Converted &Result, const Options &O) {
  Json Out = {{"input", Input},
              {"path", nullptr},
              {"warnings", Result.Warnings},
              {"error", nullptr},
              {"ignored_bytes", nullptr}};
  if (O.Check) {
    Out["check"] = nullptr;
  }
  if (Result.Error) {
    Out["error"] = FailureJson(*Result.Error);
    return Out;
  }
  Out["path"] = PathJson(Result.Path);
  Out["ignored_bytes"] = Result.Ignored;
  if (Result.Check) {
    Out["check"] = {{"survives", Result.Check->empty()},
                    {"problem", Result.Check->empty() ? Json(nullptr) : Json(*Result.Check)},
                    {"note", Result.Note ? Json(*Result.Note) : Json(nullptr)}};
  }
  return Out;
}

std::string OutputText(const Converted &Result, bool ToBytes) {
  return ToBytes ? ToHex(Result.Path.Data) : EscapeControls(Result.Path.Utf8Text());
}

// Said once after the warnings of a path with nodes whose text does not
// convert back.
std::optional<std::string> LosslessNote(const Converted &Result, const Options &O) {
  bool Loses = std::any_of(Result.Path.Nodes.begin(), Result.Path.Nodes.end(),
                           [](const PathNode &Node) { return Node.TextLoses; });
  if (!Loses || O.Lossless) {
    return std::nullopt;
  }
  return "note: --lossless prints each such node in the generic form";
}

bool Failed(const Converted &Result) {
  return Result.Error || (Result.Check && !Result.Check->empty());
}

// One result of several, on its own line (or as an object of All with its
// line number); its messages name the line. False when it failed.
bool ShowNumbered(Streams &Io, const Options &O, bool ToBytes, size_t Number, const std::string &Input,
                  const Converted &Result, Json &All) {
  if (O.Json) {
    Json Entry = ConvertedJson(Input, Result, O);
    Entry["line"] = Number;
    All.push_back(std::move(Entry));
    return !Failed(Result);
  }
  std::string Prefix = "line " + std::to_string(Number) + ": ";
  for (const std::string &Warning : Result.Warnings) {
    Malformed(Io, Prefix + "warning: " += Warning);
  }
  if (std::optional<std::string> Note = LosslessNote(Result, O)) {
    Malformed(Io, Prefix + *Note);
  }
  if (Result.Error) {
    Malformed(Io, Prefix + Result.Error->Message);
    Io.Out << "\n";
    return false;
  }
  if (Result.Check && !Result.Check->empty()) {
    Malformed(Io, Prefix + "round trip: " + *Result.Check);
  }
  if (Result.Note) {
    Malformed(Io, Prefix + "note: " + *Result.Note);
  }
  Io.Out << OutputText(Result, ToBytes) << "\n";
  return !Failed(Result);
}

// Every line of a text, numbered from 1, without its line break ("\n" or
// "\r\n").
std::vector<std::pair<size_t, std::string>> NumberedLines(const std::string &Text) {
  std::vector<std::pair<size_t, std::string>> Lines;
  std::istringstream In(Text);
  for (std::string Line; std::getline(In, Line);) {
    if (!Line.empty() && Line.back() == '\r') {
      Line.pop_back();
    }
    Lines.emplace_back(Lines.size() + 1, std::move(Line));
  }
  return Lines;
}

bool IsBlankOrComment(const std::string &Line) {
  size_t First = Line.find_first_not_of(" \t");
  return First == std::string::npos || Line[First] == '#';
}

// One result per line: the hex or text, or an empty line where the line was
// blank, a comment or bad; bad lines are reported with their number.
int ConvertLines(Streams &Io, const Options &O, bool ToBytes) {
  std::string Error;
  std::optional<std::string> Text = ReadText(Io, O.Input.empty() ? "-" : O.Input, Error);
  if (!Text) {
    return Malformed(Io, Error);
  }
  Json All = Json::array();
  bool AnyFailed = false;
  for (const auto &[Number, Line] : NumberedLines(*Text)) {
    if (IsBlankOrComment(Line)) {
      if (!O.Json) {
        Io.Out << "\n";
      }
      continue;
    }
    Converted Result =
        ToBytes ? FromText(Line, O) : FromPasted(Io, Line, O, "line " + std::to_string(Number));
    AnyFailed |= !ShowNumbered(Io, O, ToBytes, Number, Line, Result, All);
  }
  if (O.Json) {
    PrintJson(Io, All);
  }
  return AnyFailed ? kMalformedInput : kSuccess;
}

// The lines of a text that hold a path, numbered from 1: blank lines and
// comments hold none.
std::vector<std::pair<size_t, std::string>> PathLines(const std::string &Text) {
  std::vector<std::pair<size_t, std::string>> Paths = NumberedLines(Text);
  std::erase_if(Paths, [](const auto &Each) { return IsBlankOrComment(Each.second); });
  return Paths;
}

// Several lines of paths pasted into to-binary, one result each, as --lines
// gives them.
int ConvertTextLines(Streams &Io, const Options &O,
                     const std::vector<std::pair<size_t, std::string>> &Paths) {
  if (!O.Output.empty()) {
    return Malformed(Io, "-o writes one path, and the text holds " + std::to_string(Paths.size()) +
                             " lines of paths: without -o each prints on its own line");
  }
  Json All = Json::array();
  bool AnyFailed = false;
  for (const auto &[Line, Path] : Paths) {
    AnyFailed |= !ShowNumbered(Io, O, true, Line, Path, FromText(Path, O), All);
  }
  if (O.Json) {
    PrintJson(Io, All);
  }
  return AnyFailed ? kMalformedInput : kSuccess;
}

// The "dp:" lines of a pasted listing, each the path of its own entry: one
// result for each, as --lines gives, named by its line.
std::optional<int> ConvertDpLines(Streams &Io, const Options &O, const std::string &Text) {
  std::optional<PastedFormat> Format = PastedFormatNamed(O.InputFormat);
  if (Text.find("dp:") == std::string::npos) {
    return std::nullopt;
  }
  if (Format != PastedFormat::Dp &&
      !(Format == PastedFormat::Automatic && DetectPastedFormat(Text) == PastedFormat::Dp)) {
    return std::nullopt;
  }
  std::vector<PastedPath> Paths = ReadPastedPaths(Text, PastedFormat::Dp);
  if (Paths.size() < 2) {
    return std::nullopt;
  }
  Json All = Json::array();
  bool AnyFailed = false;
  for (const PastedPath &Each : Paths) {
    Converted Result;
    if (Each.Read.Ok()) {
      Result = FromBytes(Each.Read.Value, O);
    } else {
      Result.Error = Failure{"byte input: " + Each.Read.Error->Message, Each.Read.Error->Position};
    }
    AnyFailed |= !ShowNumbered(Io, O, false, Each.Line, Each.Text, Result, All);
  }
  if (O.Json) {
    PrintJson(Io, All);
  }
  return AnyFailed ? kMalformedInput : kSuccess;
}

int Finish(Streams &Io, const std::string &Input, const Converted &Result, const Options &O, bool ToBytes) {
  if (!O.Json) {
    PrintWarnings(Io, Result.Warnings);
    if (std::optional<std::string> Note = LosslessNote(Result, O)) {
      Io.Err << "devpath: " << *Note << "\n";
    }
  }
  if (Result.Error) {
    return Malformed(Io, Result.Error->Message);
  }
  // -o is honoured in JSON mode too: the document then goes to standard output.
  std::string Error;
  if (ToBytes && !O.Output.empty() && !WriteBytes(Io, O.Output, Result.Path.Data, Error)) {
    return Malformed(Io, Error);
  }
  if (O.Json) {
    PrintJson(Io, ConvertedJson(Input, Result, O));
  } else if (!ToBytes || O.Output.empty()) {
    Io.Out << OutputText(Result, ToBytes) << "\n";
  }
  if (Result.Note) {
    Io.Err << "round trip: note: " << EscapeControls(*Result.Note) << "\n";
  }
  if (!Result.Check) {
    return kSuccess;
  }
  if (Result.Check->empty()) {
    Io.Err << "round trip: the bytes survive\n";
    return kSuccess;
  }
  Io.Err << "round trip: " << EscapeControls(*Result.Check, true) << "\n";
  return kMalformedInput;
}

std::string TrimLineEnd(std::string Text) {
  while (!Text.empty() && (Text.back() == '\n' || Text.back() == '\r')) {
    Text.pop_back();
  }
  return Text;
}

// The command's argument, or standard input for "-".
std::optional<std::string> ArgumentText(Streams &Io, const Options &O, std::string &Error) {
  return O.Input == "-" ? ReadText(Io, "-", Error) : std::optional(O.Input);
}

}  // namespace

int ToBinary(Streams &Io, const Options &O) {
  if (O.Lines) {
    return ConvertLines(Io, O, true);
  }
  std::string Error;
  std::optional<std::string> Read = ArgumentText(Io, O, Error);
  if (!Read) {
    return Malformed(Io, Error);
  }
  std::string Text = O.Input == "-" ? TrimLineEnd(*Read) : *Read;
  // A line break is no part of a path, and would otherwise stand in a
  // keyword or a file name: a text of several lines holds one path a line.
  if (Text.find('\n') != std::string::npos) {
    std::vector<std::pair<size_t, std::string>> Paths = PathLines(Text);
    if (Paths.size() > 1) {
      return ConvertTextLines(Io, O, Paths);
    }
    if (Paths.empty()) {
      return Malformed(Io, "the text holds no path: each of its lines is blank or a comment");
    }
    Text = Paths[0].second;
  }
  return Finish(Io, Text, FromText(Text, O), O, true);
}

int ToText(Streams &Io, const Options &O) {
  if (O.Lines) {
    return ConvertLines(Io, O, false);
  }
  if (!O.InputFile.empty()) {
    std::string Error;
    std::optional<Bytes> Data = ReadBytes(Io, O.InputFile, Error);
    if (!Data) {
      return Malformed(Io, Error);
    }
    return Finish(Io, O.InputFile, FromBytes(*Data, O), O, false);
  }
  std::string Error;
  std::optional<std::string> Text = ArgumentText(Io, O, Error);
  if (!Text) {
    return Malformed(Io, Error);
  }
  if (std::optional<int> Status = ConvertDpLines(Io, O, *Text)) {
    return *Status;
  }
  return Finish(Io, TrimLineEnd(*Text), FromPasted(Io, *Text, O, "the input"), O, false);
}

}  // namespace devpath
