// to-binary and to-text, one path or one per line.
#include <fstream>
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
};

template <typename T>
size_t FirstDifference(const T &A, const T &B) {
  size_t Index = 0;
  while (Index < A.size() && Index < B.size() && A[Index] == B[Index]) {
    Index++;
  }
  return Index;
}

Converted FromText(const std::string &Utf8, const Options &O) {
  Converted Result;
  devpath::Result<std::u16string> Text = Utf8ToUtf16(Utf8);
  if (!Text.Ok()) {
    Result.Error = Text.Error;
    return Result;
  }
  devpath::Result<Bytes> Path = TextToPath(Text.Value);
  if (!Path.Ok()) {
    Result.Error = Path.Error;
    return Result;
  }
  Result.Path = std::move(Path.Value);
  Result.Warnings = std::move(Path.Warnings);
  Result.Rendered = RenderPath(Result.Path, O.Flags()).Value;
  if (O.Check) {
    const std::u16string &Back = Result.Rendered.Text;
    Result.Check = Back == Text.Value ? ""
                                      : "the text differs from character " +
                                            std::to_string(FirstDifference(Text.Value, Back) + 1) +
                                            "\n  input: " + Utf8 + "\n  again: " + Utf16ToUtf8(Back);
  }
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
  return Result;
}

Converted FromPasted(const std::string &Text, const Options &O) {
  devpath::Result<Bytes> Data = ReadPastedBytes(Text, *PastedFormatNamed(O.InputFormat));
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
                    {"problem", Result.Check->empty() ? Json(nullptr) : Json(*Result.Check)}};
  }
  return Out;
}

bool Failed(const Converted &Result) {
  return Result.Error || (Result.Check && !Result.Check->empty());
}

// One result per line: the hex or text, or an empty line where the line was
// blank, a comment or bad; bad lines are reported with their number.
int ConvertLines(Streams &Io, const Options &O, bool ToBytes) {
  std::ifstream File;
  std::istream *In = &Io.In;
  if (!O.Input.empty() && O.Input != "-") {
    File.open(O.Input);
    if (!File) {
      return Malformed(Io, "cannot open " + O.Input);
    }
    In = &File;
  }
  Json All = Json::array();
  bool AnyFailed = false;
  size_t Number = 0;
  for (std::string Line; std::getline(*In, Line);) {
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
    Converted Result = ToBytes ? FromText(Line, O) : FromPasted(Line, O);
    AnyFailed |= Failed(Result);
    if (O.Json) {
      Json Entry = ConvertedJson(Line, Result, O);
      Entry["line"] = Number;
      All.push_back(std::move(Entry));
      continue;
    }
    for (const std::string &Warning : Result.Warnings) {
      Io.Err << "devpath: line " << Number << ": warning: " << Warning << "\n";
    }
    if (Result.Error) {
      Io.Err << "devpath: line " << Number << ": " << Result.Error->Message << "\n";
      Io.Out << "\n";
      continue;
    }
    if (Result.Check && !Result.Check->empty()) {
      Io.Err << "devpath: line " << Number << ": round trip: " << *Result.Check << "\n";
    }
    Io.Out << (ToBytes ? ToHex(Result.Path) : Utf16ToUtf8(Result.Rendered.Text)) << "\n";
  }
  if (O.Json) {
    Io.Out << All.dump(2) << "\n";
  }
  return AnyFailed ? kMalformedInput : kSuccess;
}

int Finish(Streams &Io, const std::string &Input, const Converted &Result, const Options &O, bool ToBytes) {
  if (Result.Error) {
    return Malformed(Io, Result.Error->Message);
  }
  if (O.Json) {
    Io.Out << ConvertedJson(Input, Result, O).dump(2) << "\n";
  } else {
    PrintWarnings(Io, Result.Warnings);
    if (ToBytes && !O.Output.empty()) {
      std::string Error;
      if (!WriteBytes(O.Output, Result.Path, Error)) {
        return Malformed(Io, Error);
      }
    } else {
      Io.Out << (ToBytes ? ToHex(Result.Path) : Utf16ToUtf8(Result.Rendered.Text)) << "\n";
    }
  }
  if (!Result.Check) {
    return kSuccess;
  }
  if (Result.Check->empty()) {
    Io.Err << (ToBytes ? "round trip: the text survives\n" : "round trip: the bytes survive\n");
    return kSuccess;
  }
  Io.Err << "round trip: " << *Result.Check << "\n";
  return kMalformedInput;
}

std::string TrimLineEnd(std::string Text) {
  while (!Text.empty() && (Text.back() == '\n' || Text.back() == '\r')) {
    Text.pop_back();
  }
  return Text;
}

}  // namespace

int ToBinary(Streams &Io, const Options &O) {
  if (O.Lines) {
    return ConvertLines(Io, O, true);
  }
  std::string Text = O.Input == "-" ? TrimLineEnd(ReadAll(Io.In)) : O.Input;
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
  std::string Text = O.Input == "-" ? ReadAll(Io.In) : O.Input;
  return Finish(Io, TrimLineEnd(Text), FromPasted(Text, O), O, false);
}

}  // namespace devpath
