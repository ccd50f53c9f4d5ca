// to-binary and to-text, one path or one per line.
#include <ostream>
#include <sstream>

#include "tool.h"

namespace devpath {

namespace {

struct Converted {
  std::optional<Failure> Error;
  std::vector<std::string> Warnings;
  Bytes Path;                        // the path's bytes, its end node included
  RenderedPath Rendered;             // its text
  size_t Base = 0;                   // offset of the path in the input (the efivarfs prefix)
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

Converted FromText(const std::string &Utf8, const Options &O) {
  Converted Result;
  devpath::Result<std::u16string> Text = Utf8ToUtf16(Utf8);
  if (!Text.Ok()) {
    Result.Error = Text.Error;
    return Result;
  }
  if (std::optional<Failure> Refused = RefuseText(Text.Value)) {
    Result.Error = Refused;
    return Result;
  }
  devpath::Result<Bytes> Path = TextToPath(Text.Value);
  if (!Path.Ok()) {
    Result.Error = Path.Error;
    return Result;
  }
  Result.Path = std::move(Path.Value);
  Result.Warnings = std::move(Path.Warnings);
  std::vector<std::string> Losses = TextLosses(Text.Value);
  Result.Warnings.insert(Result.Warnings.end(), Losses.begin(), Losses.end());
  Result.Rendered = RenderPath(Result.Path, O.Flags()).Value;
  if (O.Check) {
    // The bytes decide; a text that prints otherwise (Pci(28,0) as
    // Pci(0x1C,0x0)) is only noted.
    const std::u16string &Back = Result.Rendered.Text;
    devpath::Result<Bytes> Again = TextToPath(Back);
    Result.Check = !Again.Ok() ? "the bytes print as a text that does not convert back: " +
                                     EscapeControls(Again.Error->Message)
                   : Again.Value != Result.Path
                       ? "the bytes differ from byte offset " +
                             std::to_string(FirstDifference(Result.Path, Again.Value)) +
                             "\n  first:  " + ToHex(Result.Path) + "\n  again:  " + ToHex(Again.Value)
                       : "";
    if (Back != Text.Value) {
      Result.Note = "the bytes print as " + EscapeControls(Utf16ToUtf8(Back)) +
                    " (the text differs from character " +
                    std::to_string(FirstDifference(Text.Value, Back) + 1) + ")";
    }
  }
  ApplyStrict(Result, O);
  return Result;
}

Converted FromBytes(const Bytes &Data, const Options &O) {
  Converted Result;
  if (O.Efivarfs) {
    if (Data.size() < 4) {
      Result.Error = Failure{
          "an efivarfs variable of " + std::to_string(Data.size()) + " bytes has no 4-byte attribute prefix",
          0};
      return Result;
    }
    Result.Base = 4;
  }
  std::span<const uint8_t> Path = std::span<const uint8_t>(Data).subspan(Result.Base);
  devpath::Result<RenderedPath> Rendered = RenderPath(Path, O.Flags(), Result.Base);
  if (!Rendered.Ok()) {
    Result.Error = Rendered.Error;
    return Result;
  }
  Result.Warnings = std::move(Rendered.Warnings);
  Result.Rendered = std::move(Rendered.Value);
  Result.Path.assign(Path.begin(), Path.begin() + std::ptrdiff_t(Result.Rendered.Length));
  Result.Ignored = Path.size() - Result.Rendered.Length;
  Result.Rendered.Text = CheckLosses(Result.Path, Result.Rendered.Text, O.Flags(), Result.Base,
                                     O.Lossless ? LosslessMode::Apply : LosslessMode::Offer, Result.Warnings);
  if (Result.Ignored != 0) {
    Result.Warnings.push_back(std::to_string(Result.Ignored) +
                              " bytes after the end-of-path node at byte offset " +
                              std::to_string(Result.Base + Result.Rendered.Length) + " are ignored");
  }
  if (O.Check) {
    devpath::Result<Bytes> Back = TextToPath(Result.Rendered.Text);
    Result.Check = !Back.Ok() ? "the text does not convert back: " + Back.Error->Message
                   : Back.Value == Result.Path
                       ? ""
                       : "the bytes differ from byte offset " +
                             std::to_string(Result.Base + FirstDifference(Result.Path, Back.Value)) +
                             "\n  input: " + ToHex(Result.Path) + "\n  again: " + ToHex(Back.Value);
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

Json ConvertedJson(const std::string &Input, const Converted &Result, const Options &O) {
  Json Out = {{"input", Input}, {"path", nullptr}, {"warnings", Result.Warnings}, {"error", nullptr}};
  if (Result.Error) {
    Out["error"] = FailureJson(*Result.Error);
    return Out;
  }
  Out["path"] = PathJson(Result.Path, Result.Rendered, O.Flags(), Result.Base);
  Out["ignored_bytes"] = Result.Ignored;
  if (Result.Check) {
    Out["check"] = {{"survives", Result.Check->empty()},
                    {"problem", Result.Check->empty() ? Json(nullptr) : Json(*Result.Check)},
                    {"note", Result.Note ? Json(*Result.Note) : Json(nullptr)}};
  }
  return Out;
}

std::string OutputText(const Converted &Result, bool ToBytes) {
  return ToBytes ? ToHex(Result.Path) : EscapeControls(Utf16ToUtf8(Result.Rendered.Text));
}

bool Failed(const Converted &Result) {
  return Result.Error || (Result.Check && !Result.Check->empty());
}

// One result per line: the hex or text, or an empty line where the line was
// blank, a comment or bad; bad lines are reported with their number.
int ConvertLines(Streams &Io, const Options &O, bool ToBytes) {
  std::string Error;
  std::optional<std::string> Text = ReadText(Io, O.Input.empty() ? "-" : O.Input, Error);
  if (!Text) {
    return Malformed(Io, Error);
  }
  std::istringstream In(*Text);
  Json All = Json::array();
  bool AnyFailed = false;
  size_t Number = 0;
  for (std::string Line; std::getline(In, Line);) {
    Number++;
    if (!Line.empty() && Line.back() == '\r') {
      Line.pop_back();
    }
    if (Line.find_first_not_of(" \t") == std::string::npos || Line[Line.find_first_not_of(" \t")] == '#') {
      if (!O.Json) {
        Io.Out << "\n";
      }
      continue;
    }
    Converted Result =
        ToBytes ? FromText(Line, O) : FromPasted(Io, Line, O, "line " + std::to_string(Number));
    AnyFailed |= Failed(Result);
    if (O.Json) {
      Json Entry = ConvertedJson(Line, Result, O);
      Entry["line"] = Number;
      All.push_back(std::move(Entry));
      continue;
    }
    std::string Prefix = "line " + std::to_string(Number) + ": ";
    for (const std::string &Warning : Result.Warnings) {
      Malformed(Io, Prefix + "warning: " += Warning);
    }
    if (Result.Error) {
      Malformed(Io, Prefix + Result.Error->Message);
      Io.Out << "\n";
      continue;
    }
    if (Result.Check && !Result.Check->empty()) {
      Malformed(Io, Prefix + "round trip: " + *Result.Check);
    }
    if (Result.Note) {
      Malformed(Io, Prefix + "note: " + *Result.Note);
    }
    Io.Out << OutputText(Result, ToBytes) << "\n";
  }
  if (O.Json) {
    PrintJson(Io, All);
  }
  return AnyFailed ? kMalformedInput : kSuccess;
}

int Finish(Streams &Io, const std::string &Input, const Converted &Result, const Options &O, bool ToBytes) {
  if (!O.Json) {
    PrintWarnings(Io, Result.Warnings);
  }
  if (Result.Error) {
    return Malformed(Io, Result.Error->Message);
  }
  // -o is honoured in JSON mode too: the document then goes to standard output.
  std::string Error;
  if (ToBytes && !O.Output.empty() && !WriteBytes(Io, O.Output, Result.Path, Error)) {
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
  return Finish(Io, TrimLineEnd(*Text), FromPasted(Io, *Text, O, "the input"), O, false);
}

}  // namespace devpath
