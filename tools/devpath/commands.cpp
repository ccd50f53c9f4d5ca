#include "commands.h"

#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <sstream>

#include "devpath.h"

namespace devpath {

namespace {

constexpr const char *kToolHelp =
    "usage: devpath <command> [options]\n"
    "\n"
    "Converts UEFI device paths between text and binary and decodes boot entries.\n"
    "\n"
    "commands:\n"
    "  to-binary   device-path text to bytes\n"
    "  to-text     device-path bytes to text\n"
    "  load-option decode a boot entry (EFI_LOAD_OPTION)\n"
    "\n"
    "options:\n"
    "  --help      this text\n"
    "  --version   print the version\n"
    "\n"
    "'devpath <command> --help' describes each command. Exit status: 0 success,\n"
    "1 malformed input (or, with --check, an input that does not survive the\n"
    "round trip), 2 usage error.\n";

constexpr const char *kToBinaryHelp =
    "usage: devpath to-binary [-o FILE] [--check] TEXT|-\n"
    "\n"
    "Builds the binary path of a whole device-path text: instances separated by\n"
    "',', nodes by '/'. A node without parentheses is a file-path node.\n"
    "'-' reads the text from standard input.\n"
    "\n"
    "  -o FILE   write the raw bytes to FILE instead of hexadecimal to standard output\n"
    "  --check   convert the bytes back to text and report whether the text survives\n";

constexpr const char *kToTextHelp =
    "usage: devpath to-text [--display-only] [--no-shortcuts] [--efivarfs] [--check] HEX|-|--file FILE\n"
    "\n"
    "Prints the text of a binary device path, up to its end-of-path node.\n"
    "HEX is hexadecimal bytes; '-' reads hexadecimal from standard input;\n"
    "--file FILE reads raw bytes ('--file -' from standard input).\n"
    "\n"
    "  --display-only  the shorter display forms\n"
    "  --no-shortcuts  no shortcut keywords for vendor nodes\n"
    "  --efivarfs      skip the 4-byte attribute prefix of an efivarfs variable file\n"
    "  --check         convert the text back to bytes and report whether the bytes survive\n";

constexpr const char *kLoadOptionHelp =
    "usage: devpath load-option [--json] [--efivarfs|--bare] [--display-only] [--no-shortcuts] FILE\n"
    "\n"
    "Decodes a boot entry: its description, attributes, every path of its\n"
    "file-path list and its optional data. FILE may be an efivarfs file (with the\n"
    "4-byte attribute prefix) or the bare load option; by default the framing is\n"
    "detected. '-' reads standard input.\n"
    "\n"
    "  --json  the same as a JSON object\n";

struct Streams {
  std::istream &In;
  std::ostream &Out;
  std::ostream &Err;
};

struct Options {
  std::vector<std::string> Positional;
  std::optional<std::string> OutputFile;
  std::optional<std::string> InputFile;
  RenderFlags Flags;
  VariableFraming Framing = VariableFraming::Automatic;
  bool Check = false;
  bool Json = false;
  bool Help = false;
};

int Usage(Streams &Io, const std::string &Message, const char *Help) {
  Io.Err << "devpath: " << Message << "\n\n" << Help;
  return kUsageError;
}

int Malformed(Streams &Io, const std::string &Message) {
  Io.Err << "devpath: " << Message << "\n";
  return kMalformedInput;
}

// Flags each command accepts; anything else is a usage error.
struct Accepted {
  bool Output = false, File = false, Render = false, Framing = false, Check = false, Json = false;
};

std::optional<std::string> ParseOptions(const std::vector<std::string> &Arguments, Accepted Accept,
                                        Options &Parsed) {
  for (size_t Index = 1; Index < Arguments.size(); Index++) {
    const std::string &Argument = Arguments[Index];
    auto Value = [&]() -> std::optional<std::string> {
      return Index + 1 < Arguments.size() ? std::optional(Arguments[++Index]) : std::nullopt;
    };
    if (Argument == "--help" || Argument == "-h") {
      Parsed.Help = true;
    } else if (Accept.Output && Argument == "-o") {
      if (!(Parsed.OutputFile = Value())) {
        return "-o needs a file name";
      }
    } else if (Accept.File && Argument == "--file") {
      if (!(Parsed.InputFile = Value())) {
        return "--file needs a file name";
      }
    } else if (Accept.Render && Argument == "--display-only") {
      Parsed.Flags.DisplayOnly = true;
    } else if (Accept.Render && Argument == "--no-shortcuts") {
      Parsed.Flags.AllowShortcuts = false;
    } else if (Accept.Framing && Argument == "--efivarfs") {
      Parsed.Framing = VariableFraming::Efivarfs;
    } else if (Accept.Framing && Argument == "--bare") {
      Parsed.Framing = VariableFraming::Bare;
    } else if (Accept.Check && Argument == "--check") {
      Parsed.Check = true;
    } else if (Accept.Json && Argument == "--json") {
      Parsed.Json = true;
    } else if (Argument.size() > 1 && Argument[0] == '-') {
      return "unknown option " + Argument;
    } else {
      Parsed.Positional.push_back(Argument);
    }
  }
  return std::nullopt;
}

std::optional<Bytes> ReadBytes(Streams &Io, const std::string &Path, std::string &Error) {
  if (Path == "-") {
    return Bytes(std::istreambuf_iterator<char>(Io.In), std::istreambuf_iterator<char>());
  }
  std::ifstream File(Path, std::ios::binary);
  if (!File) {
    Error = "cannot open " + Path;
    return std::nullopt;
  }
  Bytes Data((std::istreambuf_iterator<char>(File)), std::istreambuf_iterator<char>());
  if (File.bad()) {
    Error = "cannot read " + Path;
    return std::nullopt;
  }
  return Data;
}

std::string ReadAll(std::istream &In) {
  return std::string(std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>());
}

std::string TrimLineEnd(std::string Text) {
  while (!Text.empty() && (Text.back() == '\n' || Text.back() == '\r')) {
    Text.pop_back();
  }
  return Text;
}

size_t FirstDifference(std::u16string_view A, std::u16string_view B) {
  size_t Index = 0;
  while (Index < A.size() && Index < B.size() && A[Index] == B[Index]) {
    Index++;
  }
  return Index;
}

size_t FirstDifference(const Bytes &A, const Bytes &B) {
  size_t Index = 0;
  while (Index < A.size() && Index < B.size() && A[Index] == B[Index]) {
    Index++;
  }
  return Index;
}

int ToBinary(Streams &Io, const Options &Parsed) {
  if (Parsed.Positional.size() != 1) {
    return Usage(Io, "to-binary takes one path text (or '-')", kToBinaryHelp);
  }
  std::string Utf8 = Parsed.Positional[0] == "-" ? TrimLineEnd(ReadAll(Io.In)) : Parsed.Positional[0];
  Result<std::u16string> Decoded = Utf8ToUtf16(Utf8);
  if (!Decoded.Ok()) {
    return Malformed(Io, Decoded.Error->Message);
  }
  const std::u16string &Text = Decoded.Value;
  Result<Bytes> Converted = TextToPath(Text);
  if (!Converted.Ok()) {
    return Malformed(Io, Converted.Error->Message);
  }
  const Bytes &Path = Converted.Value;
  if (Parsed.OutputFile) {
    std::ofstream File(*Parsed.OutputFile, std::ios::binary);
    File.write(reinterpret_cast<const char *>(Path.data()), std::streamsize(Path.size()));
    if (!File) {
      return Malformed(Io, "cannot write " + *Parsed.OutputFile);
    }
  } else {
    Io.Out << ToHex(Path) << "\n";
  }
  if (!Parsed.Check) {
    return kSuccess;
  }
  std::u16string Back = RenderPath(Path, Parsed.Flags).Value.Text;
  if (Back == Text) {
    Io.Err << "round trip: the text survives\n";
    return kSuccess;
  }
  size_t At = FirstDifference(Text, Back);
  Io.Err << "round trip: the text differs from character " << At + 1 << "\n  input: " << Utf8
         << "\n  again: " << Utf16ToUtf8(Back) << "\n";
  return kMalformedInput;
}

std::optional<Bytes> ToTextInput(Streams &Io, const Options &Parsed, std::string &Error) {
  if (Parsed.InputFile) {
    return ReadBytes(Io, *Parsed.InputFile, Error);
  }
  std::string Hex = Parsed.Positional[0] == "-" ? ReadAll(Io.In) : Parsed.Positional[0];
  Result<Bytes> Data = ParseHex(Hex);
  if (!Data.Ok()) {
    Error = "hexadecimal input: " + Data.Error->Message;
    return std::nullopt;
  }
  return std::move(Data.Value);
}

void PrintWarnings(Streams &Io, const std::vector<std::string> &Warnings) {
  for (const std::string &Warning : Warnings) {
    Io.Err << "devpath: warning: " << Warning << "\n";
  }
}

int ToText(Streams &Io, const Options &Parsed) {
  if (Parsed.Positional.size() != (Parsed.InputFile ? 0u : 1u)) {
    return Usage(Io, "to-text takes one hexadecimal argument, '-' or --file FILE", kToTextHelp);
  }
  std::string Error;
  std::optional<Bytes> Data = ToTextInput(Io, Parsed, Error);
  if (!Data) {
    return Malformed(Io, Error);
  }
  size_t Skipped = 0;
  if (Parsed.Framing == VariableFraming::Efivarfs) {
    if (Data->size() < 4) {
      return Malformed(Io, "an efivarfs variable of " + std::to_string(Data->size()) +
                               " bytes has no 4-byte attribute prefix");
    }
    Skipped = 4;
  }
  std::span<const uint8_t> Path = std::span<const uint8_t>(*Data).subspan(Skipped);
  Result<RenderedPath> Rendered = RenderPath(Path, Parsed.Flags, Skipped);
  if (!Rendered.Ok()) {
    return Malformed(Io, Rendered.Error->Message);
  }
  PrintWarnings(Io, Rendered.Warnings);
  const RenderedPath &Rendering = Rendered.Value;
  if (Rendering.Length < Path.size()) {
    Io.Err << "devpath: warning: " << Path.size() - Rendering.Length
           << " bytes after the end-of-path node at byte offset " << Skipped + Rendering.Length
           << " are ignored\n";
  }
  Io.Out << Utf16ToUtf8(Rendering.Text) << "\n";
  if (!Parsed.Check) {
    return kSuccess;
  }
  Bytes Original(Path.begin(), Path.begin() + std::ptrdiff_t(Rendering.Length));
  Result<Bytes> Back = TextToPath(Rendering.Text);
  if (Back.Ok() && Back.Value == Original) {
    Io.Err << "round trip: the bytes survive\n";
    return kSuccess;
  }
  if (!Back.Ok()) {
    Io.Err << "round trip: the text does not convert back: " << Back.Error->Message << "\n";
  } else {
    Io.Err << "round trip: the bytes differ from byte offset "
           << Skipped + FirstDifference(Original, Back.Value) << "\n  input: " << ToHex(Original)
           << "\n  again: " << ToHex(Back.Value) << "\n";
  }
  return kMalformedInput;
}

std::string JsonString(std::string_view Utf8) {
  std::string Out = "\"";
  for (char Character : Utf8) {
    unsigned char Byte = static_cast<unsigned char>(Character);
    if (Character == '"' || Character == '\\') {
      Out += '\\';
      Out += Character;
    } else if (Byte < 0x20) {
      char Escape[8];
      std::snprintf(Escape, sizeof Escape, "\\u%04X", Byte);
      Out += Escape;
    } else {
      Out += Character;
    }
  }
  return Out + "\"";
}

// Optional data shown as text when it is a whole, printable UTF-16 string
// (one trailing terminator allowed).
std::optional<std::u16string> OptionalDataAsText(const Bytes &Data) {
  if (Data.empty() || Data.size() % 2 != 0) {
    return std::nullopt;
  }
  std::u16string Text;
  for (size_t Index = 0; Index < Data.size(); Index += 2) {
    Text.push_back(char16_t(Data[Index] | Data[Index + 1] << 8));
  }
  if (Text.back() == 0) {
    Text.pop_back();
  }
  if (Text.empty() || !IsPrintableUtf16(Text)) {
    return std::nullopt;
  }
  return Text;
}

void PrintLoadOptionText(Streams &Io, const LoadOption &Option) {
  char Hex[16];
  std::snprintf(Hex, sizeof Hex, "0x%08X", Option.Attributes);
  Io.Out << "Description: " << Utf16ToUtf8(Option.Description) << "\n";
  Io.Out << "Attributes: " << Hex << " (" << DescribeLoadOptionAttributes(Option.Attributes) << ")\n";
  if (Option.VariableAttributes) {
    std::snprintf(Hex, sizeof Hex, "0x%08X", *Option.VariableAttributes);
    Io.Out << "Variable attributes: " << Hex << " (" << DescribeVariableAttributes(*Option.VariableAttributes)
           << ")\n";
  }
  for (size_t Index = 0; Index < Option.Paths.size(); Index++) {
    Io.Out << "Path";
    if (Option.Paths.size() > 1) {
      Io.Out << " " << Index + 1;
    }
    Io.Out << ": " << Utf16ToUtf8(Option.Paths[Index].Text) << "\n";
  }
  Io.Out << "Optional data: " << Option.OptionalData.size() << " bytes";
  if (!Option.OptionalData.empty()) {
    Io.Out << ": " << ToHex(Option.OptionalData);
  }
  Io.Out << "\n";
  if (std::optional<std::u16string> Text = OptionalDataAsText(Option.OptionalData)) {
    Io.Out << "Optional data as UTF-16: " << JsonString(Utf16ToUtf8(*Text)) << "\n";
  }
}

void PrintLoadOptionJson(Streams &Io, const LoadOption &Option, const std::vector<std::string> &Warnings) {
  std::ostream &Out = Io.Out;
  Out << "{\n  \"description\": " << JsonString(Utf16ToUtf8(Option.Description)) << ",\n";
  Out << "  \"attributes\": " << Option.Attributes << ",\n";
  Out << "  \"attributes_text\": " << JsonString(DescribeLoadOptionAttributes(Option.Attributes)) << ",\n";
  Out << "  \"variable_attributes\": ";
  if (Option.VariableAttributes) {
    Out << *Option.VariableAttributes;
  } else {
    Out << "null";
  }
  Out << ",\n  \"paths\": [";
  for (size_t Index = 0; Index < Option.Paths.size(); Index++) {
    Out << (Index ? ", " : "") << JsonString(Utf16ToUtf8(Option.Paths[Index].Text));
  }
  Out << "],\n  \"optional_data\": " << JsonString(ToHex(Option.OptionalData)) << ",\n";
  std::optional<std::u16string> Text = OptionalDataAsText(Option.OptionalData);
  Out << "  \"optional_data_utf16\": " << (Text ? JsonString(Utf16ToUtf8(*Text)) : "null") << ",\n";
  Out << "  \"warnings\": [";
  for (size_t Index = 0; Index < Warnings.size(); Index++) {
    Out << (Index ? ", " : "") << JsonString(Warnings[Index]);
  }
  Out << "]\n}\n";
}

int DecodeLoadOptionFile(Streams &Io, const Options &Parsed) {
  if (Parsed.Positional.size() != 1) {
    return Usage(Io, "load-option takes one file (or '-')", kLoadOptionHelp);
  }
  std::string Error;
  std::optional<Bytes> Data = ReadBytes(Io, Parsed.Positional[0], Error);
  if (!Data) {
    return Malformed(Io, Error);
  }
  Result<LoadOption> Decoded = DecodeLoadOption(*Data, Parsed.Framing, Parsed.Flags);
  if (!Decoded.Ok()) {
    return Malformed(Io, Decoded.Error->Message);
  }
  if (Parsed.Json) {
    PrintLoadOptionJson(Io, Decoded.Value, Decoded.Warnings);
  } else {
    PrintWarnings(Io, Decoded.Warnings);
    PrintLoadOptionText(Io, Decoded.Value);
  }
  return kSuccess;
}

struct Command {
  const char *Name;
  const char *Help;
  Accepted Accept;
  int (*Run)(Streams &, const Options &);
};

constexpr Command kCommands[] = {
    {"to-binary", kToBinaryHelp, {.Output = true, .Check = true}, ToBinary},
    {"to-text", kToTextHelp, {.File = true, .Render = true, .Framing = true, .Check = true}, ToText},
    {"load-option", kLoadOptionHelp, {.Render = true, .Framing = true, .Json = true}, DecodeLoadOptionFile},
};

}  // namespace

int RunCommand(const std::vector<std::string> &Arguments, std::istream &In, std::ostream &Out,
               std::ostream &Err) {
  Streams Io{In, Out, Err};
  if (Arguments.empty()) {
    return Usage(Io, "no command given", kToolHelp);
  }
  if (Arguments[0] == "--help" || Arguments[0] == "-h" || Arguments[0] == "help") {
    Out << kToolHelp;
    return kSuccess;
  }
  if (Arguments[0] == "--version") {
    Out << "devpath " FWT_VERSION "\n";
    return kSuccess;
  }
  for (const Command &Entry : kCommands) {
    if (Arguments[0] != Entry.Name) {
      continue;
    }
    Options Parsed;
    if (std::optional<std::string> Problem = ParseOptions(Arguments, Entry.Accept, Parsed)) {
      return Usage(Io, *Problem, Entry.Help);
    }
    if (Parsed.Help) {
      Out << Entry.Help;
      return kSuccess;
    }
    return Entry.Run(Io, Parsed);
  }
  return Usage(Io, "unknown command " + Arguments[0], kToolHelp);
}

}  // namespace devpath
