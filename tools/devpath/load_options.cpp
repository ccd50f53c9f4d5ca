// load-option, make-load-option and edit-load-option.
#include <ostream>

#include "tool.h"

namespace devpath {

namespace {

constexpr uint32_t kActive = 0x1;
constexpr uint32_t kCategoryMask = 0x1F00;
constexpr uint32_t kCategoryApp = 0x100;

struct Flag {
  const char *Name;
  uint32_t Bits;
  // Wider than Bits for the categories, which share one field. Setting a name clears Mask and then
  // adds Bits, so "boot", whose Bits are 0, can still take effect: "+boot" turns 0x101 into 0x1.
  uint32_t Mask;        // the bits the name decides
  bool Offered = true;  // false: a longer spelling of a name --help offers
};

constexpr Flag kOptionFlags[] = {
    {"active", kActive, kActive},
    {"force-reconnect", 0x2, 0x2},
    {"hidden", 0x8, 0x8},
    {"app", kCategoryApp, kCategoryMask},
    {"category-app", kCategoryApp, kCategoryMask, false},
    {"boot", 0, kCategoryMask},
    {"category-boot", 0, kCategoryMask, false},
};

constexpr Flag kVariableFlags[] = {
    {"non-volatile", 0x1, 0x1},
    {"boot-service", 0x2, 0x2},
    {"runtime", 0x4, 0x4},
};

// Joins the offered names with commas, so the longer category spellings are accepted by ParseFlags
// but not listed here.
std::string FlagNames(std::span<const Flag> Flags) {
  std::string Names;
  for (const Flag &Entry : Flags) {
    if (!Entry.Offered) {
      continue;
    }
    Names += (Names.empty() ? "" : ",") + std::string(Entry.Name);
  }
  return Names;
}

// Strips spaces and tabs only; text made of nothing else becomes empty, which ParseFlags then
// skips.
std::string Trim(const std::string &Text) {
  size_t Start = Text.find_first_not_of(" \t");
  size_t End = Text.find_last_not_of(" \t");
  return Start == std::string::npos ? "" : Text.substr(Start, End - Start + 1);
}

// A comma-separated list of names or numbers. When every item carries "+" or
// "-" the list changes Current; otherwise it replaces it. A number too big
// for 32 bits sets OutOfRange.
std::optional<uint32_t> ParseFlags(const std::string &List, std::span<const Flag> Flags, uint32_t Current,
                                   std::string &Error, bool &OutOfRange) {
  std::vector<std::string> Items;
  // Running while Start equals the size lets an empty list or a trailing comma yield one empty
  // item, which is dropped like "none". The kept items are not empty, so reading Item[0] below is
  // valid.
  for (size_t Start = 0; Start <= List.size();) {
    size_t End = std::min(List.find(',', Start), List.size());
    if (std::string Item = Trim(List.substr(Start, End - Start)); !Item.empty() && Item != "none") {
      Items.push_back(Item);
    }
    Start = End + 1;
  }
  // An empty list is not relative, so "" and "none" both give 0 rather than leaving Current as it
  // is.
  bool Relative = !Items.empty();
  for (const std::string &Item : Items) {
    Relative = Relative && (Item[0] == '+' || Item[0] == '-');
  }
  // Starting from 0 is what makes an unsigned list a replacement: with Current 0x9, "active" gives
  // 0x1, while "+app" gives 0x109.
  uint32_t Value = Relative ? Current : 0;
  for (const std::string &Item : Items) {
    bool Signed = Item[0] == '+' || Item[0] == '-';
    if (Signed && !Relative) {
      Error = "\"" + Item + "\": give every item with + or -, or none";
      return std::nullopt;
    }
    bool Clear = Item[0] == '-';
    std::string Name = Signed ? Item.substr(1) : Item;
    const Flag *Found = nullptr;
    for (const Flag &Entry : Flags) {
      Found = Name == Entry.Name ? &Entry : Found;
    }
    uint64_t Number = 0;
    NumberRead Read = ReadNumber(Name, 0xFFFFFFFF, Number);
    // A name takes precedence over a number, so the range error applies only when no name matched.
    // OutOfRange lets the caller report a usage error instead of malformed input.
    if (!Found && Read == NumberRead::OutOfRange) {
      OutOfRange = true;
      Error = "\"" + Name + "\" is out of range: attributes are 32 bits (at most 0xFFFFFFFF)";
      return std::nullopt;
    }
    std::optional<uint32_t> Bits =
        Read == NumberRead::Number ? std::optional(uint32_t(Number)) : std::nullopt;
    if (!Found && !Bits) {
      std::string Known;
      for (const Flag &Entry : Flags) {
        Known += Known.empty() ? "" : ", ";
        Known += Entry.Name;
      }
      Error = "\"" + Name + "\" is not one of ";
      Error += Known + " or a number";
      return std::nullopt;
    }
    // A number acts as its own mask, so it touches just the bits it names and leaves the rest of a
    // category field alone, unlike a category name.
    uint32_t Mask = Found ? Found->Mask : *Bits;
    uint32_t Set = Found ? Found->Bits : *Bits;
    // Items apply from left to right, each on the result of the one before. From 0x9,
    // "+app,-hidden" goes to 0x109 and then to 0x101; in "app,boot" the later category wins and
    // the result is 0.
    Value = Clear ? Value & ~(Set ? Set : Mask) : (Value & ~Mask) | Set;
  }
  return Value;
}

// A path text for a message that may repeat it once per warning: quoted and
// cut short at a character boundary.
std::string ShortQuoted(const std::string &Utf8) {
  constexpr size_t kShown = 40;
  if (Utf8.size() <= kShown) {
    return "\"" + Utf8 + "\"";
  }
  size_t Cut = kShown;
  // Steps back over UTF-8 continuation bytes (10xxxxxx) so that no character is split. If a
  // two-byte character fills bytes 39 and 40, byte 40 is a continuation and the cut moves to 39.
  while (Cut > 0 && (static_cast<unsigned char>(Utf8[Cut]) & 0xC0) == 0x80) {
    Cut--;
  }
  return "\"" + Utf8.substr(0, Cut) + "...\" (" + std::to_string(Utf8.size()) + " bytes)";
}

}  // namespace

std::string OfferedAttributeNames() {
  return FlagNames(kOptionFlags);
}

std::string VariableAttributeNames() {
  return FlagNames(kVariableFlags);
}

// Turns one path text into its binary nodes. Warnings go to the error stream at once, and with
// --strict they also make the path fail, so the user sees each warning before the count in Error.
// Error is set only on failure, which OptionalData's callers depend on.
std::optional<Bytes> PathBytes(Streams &Io, const Options &O, const std::string &Utf8, std::string &Error) {
  Result<DevicePath> Path = TextToPath(std::string_view(Utf8), O.Conversion());
  std::string Name = "path " + ShortQuoted(Utf8) + ": ";
  if (!Path.Ok()) {
    Error = Name + Path.Error->Message;
    return std::nullopt;
  }
  const std::vector<std::string> &Warnings = Path.Warnings;
  for (const std::string &Warning : Warnings) {
    // Malformed is used here for its escaping and prefix; its exit status is dropped because a
    // warning alone does not end the run.
    Malformed(Io, "warning: " + Name += Warning);
  }
  if (O.Strict && !Warnings.empty()) {
    Error = "--strict: " + Name + std::to_string(Warnings.size()) +
            (Warnings.size() == 1 ? " warning" : " warnings");
    return std::nullopt;
  }
  return std::move(Path.Value.Data);
}

// Stops at the first bad text; paths appended before it stay in Paths, so a caller should give up
// the whole record on false.
bool AppendPaths(Streams &Io, const Options &O, const std::vector<std::string> &Texts,
                 std::vector<Bytes> &Paths, std::string &Error) {
  for (const std::string &Text : Texts) {
    std::optional<Bytes> Path = PathBytes(Io, O, Text, Error);
    if (!Path) {
      return false;
    }
    Paths.push_back(std::move(*Path));
  }
  return true;
}

bool SetDescription(const std::string &Utf8, LoadOptionParts &Parts, std::string &Error) {
  Result<std::u16string> Description = Utf8ToUtf16(Utf8);
  if (!Description.Ok()) {
    Error = "--description: " + Description.Error->Message;
    return false;
  }
  Parts.Description = Description.Value;
  return true;
}

// An empty result has two meanings: no data option was given, or reading failed. Callers tell them
// apart by whether Error is empty, so Error must be empty on entry. When several sources are set,
// the text wins, then the hex, then the file, then NoData, which gives empty data rather than no
// result.
std::optional<Bytes> OptionalData(Streams &Io, const Options &O, std::string &Error) {
  if (O.DataText) {
    Result<std::u16string> Text = Utf8ToUtf16(*O.DataText);
    if (!Text.Ok()) {
      Error = "--data-text: " + Text.Error->Message;
      return std::nullopt;
    }
    Bytes Data;
    // Stores UTF-16 with the low byte first and a terminating zero unit: "A" becomes 41 00 00 00,
    // and an empty text still gives two zero bytes.
    for (char16_t Unit : Text.Value + u'\0') {
      Data.push_back(uint8_t(Unit));
      Data.push_back(uint8_t(Unit >> 8));
    }
    return Data;
  }
  if (O.DataHex) {
    Result<Bytes> Data = ReadPastedInput(Io, *O.DataHex, O.InputFormat, true, "--data-hex");
    if (!Data.Ok()) {
      Error = "--data-hex: " + Data.Error->Message;
      return std::nullopt;
    }
    return Data.Value;
  }
  if (O.DataFile) {
    std::optional<Bytes> Data = ReadBytes(Io, *O.DataFile, Error);
    if (!Data) {
      // Adds the option's name to the message ReadBytes left, and returns the empty result so that
      // the caller sees the failure through Error.
      Error = "--data-file: " + Error;
    }
    return Data;
  }
  // Gives a value, though an empty one, so that ApplyEdits erases the old data instead of keeping
  // it.
  if (O.NoData) {
    return Bytes{};
  }
  return std::nullopt;
}

namespace {

// Compares in a fixed order and names the first field that differs; later differences are not
// reported.
std::optional<std::string> FirstDifferentField(const LoadOptionParts &A, const LoadOptionParts &B) {
  if (A.VariableAttributes != B.VariableAttributes) {
    return "variable attributes";
  }
  if (A.Attributes != B.Attributes) {
    return "attributes";
  }
  if (A.Description != B.Description) {
    return "description";
  }
  if (A.Paths != B.Paths) {
    return "paths";
  }
  if (A.OptionalData != B.OptionalData) {
    return "optional data";
  }
  return std::nullopt;
}

// Writes or prints the encoded option, and with --check reads it back.
int Emit(Streams &Io, const Options &O, const LoadOptionParts &Parts) {
  // Encoding comes before the output is opened, so parts that cannot be encoded leave an existing
  // file untouched.
  Result<Bytes> Encoded = EncodeLoadOption(Parts);
  if (!Encoded.Ok()) {
    return Malformed(Io, Encoded.Error->Message);
  }
  const Bytes &Data = Encoded.Value;
  std::string Error;
  if (!O.Output.empty() && !WriteBytes(Io, O.Output, Data, Error)) {
    return Malformed(Io, Error);
  }
  // The framing follows from what was just encoded, so reading back needs no detection and cannot
  // settle on the other framing.
  VariableFraming Framing = Parts.VariableAttributes ? VariableFraming::Efivarfs : VariableFraming::Bare;
  // Has three states: no value when --check was not given, an empty string when the option
  // survived, and otherwise the text of the problem.
  std::optional<std::string> Problem;
  if (O.Check) {
    // The bytes in memory are the ones written whole, and reading a FIFO or
    // a device back could wait forever.
    Result<LoadOptionParts> Split = SplitLoadOption(Data, Framing);
    Problem = !Split.Ok() ? "it does not decode: " + Split.Error->Message
                          : FirstDifferentField(Split.Value, Parts).value_or("");
    // A bare field name becomes a sentence only when the decoding worked; a decoding failure
    // already has its full message.
    if (Problem->size() && Split.Ok()) {
      *Problem = "its " + *Problem + " differ from the ones asked for";
    }
  }
  if (O.Json) {
    Result<LoadOption> Decoded = DecodeLoadOption(Data, Framing, O.Conversion());
    Json Out = {{"file", O.Output.empty() ? Json(nullptr) : Json(O.Output)},
                {"hex", ToHex(Data)},
                {"length", Data.size()},
                {"option", LoadOptionJson(Decoded.Value, Decoded.Warnings)}};
    if (Problem) {
      Out["check"] = {{"survives", Problem->empty()},
                      {"problem", Problem->empty() ? Json(nullptr) : Json(*Problem)}};
    }
    PrintJson(Io, Out);
  } else if (O.Output.empty()) {
    Io.Out << ToHex(Data) << "\n";
  }
  // A failed check changes the exit status but not the output, which has been written or printed
  // by now. The verdict goes to the error stream so that it does not mix with the hex or JSON.
  if (!Problem) {
    return kSuccess;
  }
  if (Problem->empty()) {
    Io.Err << "check: the option reads back as built\n";
    return kSuccess;
  }
  Io.Err << "check: " << EscapeControls(*Problem) << "\n";
  return kMalformedInput;
}

// True when the option header at Base has a terminated description and a
// file-path-list length that fits what follows it and holds at least one
// node header.
bool LengthsAgree(std::span<const uint8_t> Data, size_t Base) {
  if (Data.size() < Base + 6) {
    return false;
  }
  // The length is stored low byte first, after the 4-byte attributes; the description starts at
  // Base + 6 and is scanned in 2-byte steps for its zero unit.
  size_t ListLength = Data[Base + 4] | Data[Base + 5] << 8;
  for (size_t Offset = Base + 6; Offset + 2 <= Data.size(); Offset += 2) {
    if (Data[Offset] == 0 && Data[Offset + 1] == 0) {
      // The loop condition guarantees Offset + 2 <= size, so the subtraction cannot wrap. For a
      // bare 14-byte option described as "A", the zero unit is at offset 8, which leaves 14 - 8 -
      // 2 = 4 bytes, and a list length of 4 fits.
      return ListLength >= 4 && ListLength <= Data.size() - Offset - 2;
    }
  }
  return false;
}

// Every boot variable is readable by boot services; no defined attribute
// lies above 0x40.
bool LooksLikeVariableAttributes(std::span<const uint8_t> Data) {
  return Data.size() >= 4 && (Data[0] & 0x02) != 0 && Data[0] < 0x80 && Data[1] == 0 && Data[2] == 0 &&
         Data[3] == 0;
}

// Detects the framing when asked to: the bare reading, then the prefixed
// one. When neither decodes, the message gives both, the reading whose
// lengths agree first (or, when that does not decide, the prefixed one if
// its prefix looks like variable attributes).
template <typename Decode>
auto Detected(std::span<const uint8_t> Data, VariableFraming Framing, Decode Read) {
  // An explicit framing is read once and its result returned, good or bad. Only automatic framing
  // goes on to a second reading, so Read must be repeatable without side effects.
  auto Bare = Read(Framing == VariableFraming::Automatic ? VariableFraming::Bare : Framing);
  if (Framing != VariableFraming::Automatic || Bare.Ok()) {
    return Bare;
  }
  auto Prefixed = Read(VariableFraming::Efivarfs);
  if (Prefixed.Ok()) {
    return Prefixed;
  }
  // Base 4 skips the attribute prefix. These checks choose only which error comes first; they
  // never turn a failed reading into an accepted one.
  bool BareAgrees = LengthsAgree(Data, 0), PrefixedAgrees = LengthsAgree(Data, 4);
  bool PreferPrefixed = PrefixedAgrees != BareAgrees ? PrefixedAgrees : LooksLikeVariableAttributes(Data);
  auto &First = PreferPrefixed ? Prefixed : Bare;
  auto &Second = PreferPrefixed ? Bare : Prefixed;
  std::string FirstName =
      PreferPrefixed ? "as an efivarfs file (4-byte attribute prefix)" : "as a bare load option";
  std::string SecondName = PreferPrefixed ? "as a bare load option" : "as an efivarfs file";
  First.Error->Message = "neither framing decodes (--efivarfs or --bare chooses one); " + FirstName + ": " +
                         First.Error->Message + "; " + SecondName + ": " + Second.Error->Message;
  return First;
}

// --path N=TEXT; an N past every possible path sets OutOfRange.
std::optional<std::pair<size_t, std::string>> NumberedPath(const std::string &Argument, bool &OutOfRange) {
  // Splits at the first "=", so the path text may itself contain more of them. Zero passes here
  // and is turned down by ApplyEdits, which knows how many paths there are.
  size_t Equals = Argument.find('=');
  uint64_t Number = 0;
  NumberRead Read = Equals == std::string::npos
                        ? NumberRead::NotANumber
                        : ReadNumber(Argument.substr(0, Equals), 0xFFFF, Number, false);
  OutOfRange = Read == NumberRead::OutOfRange;
  if (Read != NumberRead::Number) {
    return std::nullopt;
  }
  return std::pair{size_t(Number), Argument.substr(Equals + 1)};
}

}  // namespace

// Reads the input, converts pasted text to bytes unless the format is "raw", then decodes and
// prints it. Nothing reaches standard output until decoding and the --strict test have passed.
int ShowLoadOption(Streams &Io, const Options &O) {
  std::string Error;
  std::optional<Bytes> Data = ReadBytes(Io, O.Input, Error);
  if (!Data) {
    return Malformed(Io, Error);
  }
  if (O.OptionFormat != "raw") {
    Result<Bytes> Pasted =
        ReadPastedInput(Io, std::string_view(reinterpret_cast<const char *>(Data->data()), Data->size()),
                        O.OptionFormat, false, O.Input);
    if (!Pasted.Ok()) {
      return Malformed(Io, "byte input: " + Pasted.Error->Message);
    }
    *Data = std::move(Pasted.Value);
  }
  // The lambda lets Detected try a framing without knowing the result type; EditLoadOption passes
  // one that splits instead of decoding.
  Result<LoadOption> Decoded = Detected(*Data, O.Framing(), [&](VariableFraming Framing) {
    return DecodeLoadOption(*Data, Framing, O.Conversion());
  });
  if (!Decoded.Ok()) {
    return Malformed(Io, Decoded.Error->Message);
  }
  if (O.Strict && !Decoded.Warnings.empty()) {
    PrintWarnings(Io, Decoded.Warnings);
    return Malformed(Io, "--strict: " + std::to_string(Decoded.Warnings.size()) +
                             (Decoded.Warnings.size() == 1 ? " warning" : " warnings"));
  }
  // In JSON mode the warnings are handed to LoadOptionJson with the option; in text mode they go
  // to the error stream, apart from the printed record.
  if (O.Json) {
    PrintJson(Io, LoadOptionJson(Decoded.Value, Decoded.Warnings));
  } else {
    PrintWarnings(Io, Decoded.Warnings);
    PrintLoadOption(Io.Out, Decoded.Value, "");
  }
  return kSuccess;
}

// Fills Parts from the options alone and returns a status; on failure Parts may be half filled, so
// it must not be encoded. Without --attributes the option is active.
int BuildLoadOption(Streams &Io, const Options &O, LoadOptionParts &Parts) {
  std::string Error;
  bool OutOfRange = false;
  std::optional<uint32_t> Attributes =
      ParseFlags(O.Attributes.value_or("active"), kOptionFlags, kActive, Error, OutOfRange);
  if (!Attributes) {
    // Picks the reporting function by the kind of error: a number too wide for 32 bits is a usage
    // error, an unknown name is malformed input.
    return (OutOfRange ? UsageError : Malformed)(Io, "--attributes: " + Error);
  }
  Parts.Attributes = *Attributes;
  if (!SetDescription(O.Description.value_or(""), Parts, Error) ||
      !AppendPaths(Io, O, O.Paths, Parts.Paths, Error)) {
    return Malformed(Io, Error);
  }
  std::optional<Bytes> Data = OptionalData(Io, O, Error);
  // Tests Error and not Data, because an empty Data is also the normal result when no data option
  // was given.
  if (!Error.empty()) {
    return Malformed(Io, Error);
  }
  Parts.OptionalData = Data.value_or(Bytes{});
  return kSuccess;
}

// Changes just the fields whose options were given and leaves the others as they were read. Parts
// is edited in place, so after a failure it may hold some of the edits and should be dropped.
int ApplyEdits(Streams &Io, const Options &O, LoadOptionParts &Parts) {
  std::string Error;
  if (O.Description && !SetDescription(*O.Description, Parts, Error)) {
    return Malformed(Io, Error);
  }
  if (O.Attributes) {
    bool OutOfRange = false;
    // The present attributes are passed as Current, so "+hidden" adds to what the entry has,
    // whereas "hidden" replaces it.
    std::optional<uint32_t> Attributes =
        ParseFlags(*O.Attributes, kOptionFlags, Parts.Attributes, Error, OutOfRange);
    if (!Attributes) {
      return (OutOfRange ? UsageError : Malformed)(Io, "--attributes: " + Error);
    }
    Parts.Attributes = *Attributes;
  }
  for (const std::string &Argument : O.Paths) {
    bool OutOfRange = false;
    std::optional<std::pair<size_t, std::string>> Numbered = NumberedPath(Argument, OutOfRange);
    // Paths are numbered from 1, hence the test for 0 and the later subtraction. With two paths, N
    // = 3 is malformed input, while an N above 0xFFFF is a usage error.
    if (!Numbered || Numbered->first == 0 || Numbered->first > Parts.Paths.size()) {
      return (OutOfRange ? UsageError : Malformed)(
          Io, "--path \"" + Argument + "\": " + (OutOfRange ? "the path number is out of range; " : "") +
                  "give N=TEXT with N from 1 to " + std::to_string(Parts.Paths.size()));
    }
    std::optional<Bytes> Path = PathBytes(Io, O, Numbered->second, Error);
    if (!Path) {
      return Malformed(Io, Error);
    }
    Parts.Paths[Numbered->first - 1] = std::move(*Path);
  }
  // Runs after the replacements, so the numbers in --path refer to the paths the entry came with,
  // and an added path cannot be addressed by number.
  if (!AppendPaths(Io, O, O.AddPaths, Parts.Paths, Error)) {
    return Malformed(Io, Error);
  }
  std::optional<Bytes> Data = OptionalData(Io, O, Error);
  if (!Error.empty()) {
    return Malformed(Io, Error);
  }
  // No value means no data option was given, and the existing optional data stays.
  if (Data) {
    Parts.OptionalData = std::move(*Data);
  }
  return kSuccess;
}

int MakeLoadOption(Streams &Io, const Options &O) {
  LoadOptionParts Parts;
  if (int Status = BuildLoadOption(Io, O, Parts); Status != kSuccess) {
    return Status;
  }
  if (O.Efivarfs) {
    std::string Error;
    bool OutOfRange = false;
    // The starting value is 0 because a new variable has no attributes yet, so "+runtime" and
    // "runtime" both give 0x4. Setting this field also makes Emit use the efivarfs framing.
    Parts.VariableAttributes = ParseFlags(O.VariableAttributes, kVariableFlags, 0, Error, OutOfRange);
    if (!Parts.VariableAttributes) {
      return (OutOfRange ? UsageError : Malformed)(Io, "--variable-attributes: " + Error);
    }
  }
  return Emit(Io, O, Parts);
}

int EditLoadOption(Streams &Io, const Options &O) {
  std::string Error;
  std::optional<Bytes> Original = ReadBytes(Io, O.Input, Error);
  if (!Original) {
    return Malformed(Io, Error);
  }
  // Splitting keeps each path as raw bytes, so paths that are not edited go back without passing
  // through text.
  Result<LoadOptionParts> Split = Detected(
      *Original, O.Framing(), [&](VariableFraming Framing) { return SplitLoadOption(*Original, Framing); });
  if (!Split.Ok()) {
    return Malformed(Io, O.Input + ": " + Split.Error->Message);
  }
  LoadOptionParts Parts = std::move(Split.Value);
  // Emit runs only after every edit has succeeded, so a bad argument leaves the output file
  // unwritten.
  if (int Status = ApplyEdits(Io, O, Parts); Status != kSuccess) {
    return Status;
  }
  return Emit(Io, O, Parts);
}

}  // namespace devpath
