// What the devpath commands share: their streams, the options they parse,
// reading and writing files, and the JSON and text forms of paths and load
// options.
#pragma once

#include <iosfwd>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "boot_variables.h"
#include "commands.h"
#include "devpath.h"

namespace devpath {

using Json = nlohmann::ordered_json;

struct Streams {
  std::istream &In;
  std::ostream &Out;
  std::ostream &Err;
};

// Every option of every command; each command reads the ones it declares.
struct Options {
  std::string Input;                 // the positional argument: text, hex, file or directory
  std::string Output;                // -o
  std::string InputFile;             // to-text --file
  std::string InputFormat = "auto";  // --input-format
  std::string OptionFormat = "raw";  // load-option --input-format
  bool Lines = false, Check = false, Json = false, Efivarfs = false, Bare = false;
  bool DisplayOnly = false, NoShortcuts = false, Strict = false, Lossless = false;
  // make-load-option and edit-load-option
  std::optional<std::string> Description, Attributes, DataText, DataHex, DataFile;
  std::string VariableAttributes = "non-volatile,boot-service,runtime";
  std::vector<std::string> Paths, AddPaths;
  bool NoData = false;
  // boot and its subcommands
  std::string Efivars;        // --efivars; empty: the live store
  std::string BackupDir;      // --backup-dir; empty: under the user's state directory
  std::string Kind = "boot";  // --kind
  std::string Number, Before, After, Add, Remove;
  double LockWait = 10;
  bool Verbose = false, DryRun = false, Force = false, Inactive = false;
  bool First = false, Last = false, Dedup = false, Clear = false;
  // boot create and edit: the path from a disk's partition table
  std::optional<std::string> Loader;  // --loader
  std::string Disk;                   // --disk
  unsigned Part = 0;                  // --part

  RenderFlags Flags() const { return {DisplayOnly, !NoShortcuts}; }
  // Text output shows control characters escaped, so a node text that holds
  // one counts as a text that does not convert back.
  PathOptions Conversion() const {
    PathOptions Chosen(Flags());
    Chosen.Lossless = Lossless;
    Chosen.ControlsLose = true;
    return Chosen;
  }
  VariableFraming Framing() const {
    return Efivarfs ? VariableFraming::Efivarfs : Bare ? VariableFraming::Bare : VariableFraming::Automatic;
  }
};

int ToBinary(Streams &Io, const Options &O);
int ToText(Streams &Io, const Options &O);
int ShowLoadOption(Streams &Io, const Options &O);
int MakeLoadOption(Streams &Io, const Options &O);
int EditLoadOption(Streams &Io, const Options &O);
int ListBoot(Streams &Io, const Options &O);
int BootCreate(Streams &Io, const Options &O);
int BootDelete(Streams &Io, const Options &O);
int BootOrder(Streams &Io, const Options &O);
int BootNext(Streams &Io, const Options &O);
int BootTimeout(Streams &Io, const Options &O);
int BootActivate(Streams &Io, const Options &O);
int BootDeactivate(Streams &Io, const Options &O);
int BootEdit(Streams &Io, const Options &O);
int BootUndo(Streams &Io, const Options &O);
int ListKeywords(Streams &Io, const Options &O);

// --- load options, built from the command line ---

// The path's bytes, its warnings printed; under --strict a warning fails it.
std::optional<Bytes> PathBytes(Streams &Io, const Options &O, const std::string &Utf8, std::string &Error);
// Appends the path of each text; false with Error at the first that fails.
bool AppendPaths(Streams &Io, const Options &O, const std::vector<std::string> &Texts,
                 std::vector<Bytes> &Paths, std::string &Error);
// The description given as UTF-8; false with Error when it is not UTF-8.
bool SetDescription(const std::string &Utf8, LoadOptionParts &Parts, std::string &Error);
// The optional data the options ask for; nullopt without Error when they ask
// for nothing.
std::optional<Bytes> OptionalData(Streams &Io, const Options &O, std::string &Error);
// The fields of make-load-option (-a, -d, -p, the data options) into Parts;
// kSuccess, or the exit status after the message.
int BuildLoadOption(Streams &Io, const Options &O, LoadOptionParts &Parts);
// The changes of edit-load-option (-d, -a, -p N=TEXT, --add-path, the data
// options) applied to Parts; kSuccess, or the exit status after the message.
int ApplyEdits(Streams &Io, const Options &O, LoadOptionParts &Parts);
// The names -a and --variable-attributes take, comma-separated, as the help
// shows them and the shell completions offer them.
std::string OfferedAttributeNames();
std::string VariableAttributeNames();

// --- files ---

// The most devpath reads from one file or stream, as from a regular file
// (ReadRegularFile): /dev/zero or a runaway pipe fails at once.
constexpr size_t kInputLimit = kRegularFileLimit;

// "-" is standard input. Nullopt with Error set when the file cannot be read
// or holds more than kInputLimit bytes.
std::optional<Bytes> ReadBytes(Streams &Io, const std::string &Path, std::string &Error);
std::optional<std::string> ReadText(Streams &Io, const std::string &Path, std::string &Error);
// "-" is standard output. Refuses a file on efivarfs: live variables are
// written through the variable store (store.h) only.
bool WriteBytes(Streams &Io, const std::string &Path, const Bytes &Data, std::string &Error);
// False, with the reason on standard error, when standard output did not
// take everything written to it.
bool FlushOutput(Streams &Io);

int Malformed(Streams &Io, const std::string &Message);
void PrintWarnings(Streams &Io, const std::vector<std::string> &Warnings);

// --- paths and load options, shown ---

// A walked path: text, hex, instances and its nodes. Offsets count from its
// BaseOffset.
Json PathJson(const DevicePath &Path);
Json FailureJson(const Failure &Problem);

// Optional data as people read it: UTF-16 text when it clearly is text, else
// ASCII text when it fits, else hex.
struct DataView {
  const char *Encoding;  // "utf-16", "ascii" or "hex"
  std::string Text;      // the text, or the hex digits
};
DataView ViewOptionalData(const Bytes &Data);

Json LoadOptionJson(const LoadOption &Option, const std::vector<std::string> &Warnings);
void PrintLoadOption(std::ostream &Out, const LoadOption &Option, const std::string &Indent);

// What decodes of a broken load option: as JSON (PARTIAL of
// docs/devpath-json.md), as the fields of the verbose listing, and as the
// one-line form NAME* DESCRIPTION  PATH  PATH/…, which needs the attributes
// and the description.
Json PartialOptionJson(const PartialLoadOption &Partial);
void PrintPartialOption(std::ostream &Out, const PartialLoadOption &Partial, const std::string &Indent);
std::string PartialOptionLine(const std::string &Name, const PartialLoadOption &Partial);

std::string Hex32(uint32_t Value);

// Control characters (C0, DEL, C1) and bytes that are not UTF-8 as \xHH,
// format characters (U+202E and its kin) as \uXXXX, for text output that a
// terminal shows. With KeepNewlines a line break stays where an indented
// continuation line follows it, as in the tool's own multi-line messages.
std::string EscapeControls(std::string_view Utf8, bool KeepNewlines = false);

// --- hostile input and output ---

// Bidirectional controls, zero-width and other invisible format characters,
// and the line and paragraph separators.
bool IsFormatCharacter(char32_t Code);

// The document as one text of valid UTF-8: a byte that is not UTF-8 becomes
// U+FFFD (Replaced then says so); DEL, C1 controls and format characters are
// \u escapes, which read back as the same text.
std::string JsonText(const Json &Document, bool &Replaced);
// Prints the document and a note on standard error when bytes were replaced.
void PrintJson(Streams &Io, const Json &Document);

// A number of the command line: decimal digits, or "0x" and hexadecimal ones
// when AllowHex; nothing else, no sign and no blank.
enum class NumberRead { Number, NotANumber, OutOfRange };
NumberRead ReadNumber(std::string_view Text, uint64_t Largest, uint64_t &Value, bool AllowHex = true);
// The message and the pointer to --help; returns kUsageError.
int UsageError(Streams &Io, const std::string &Message);

// Bytes pasted as text in the form FormatName names ("auto" detects it);
// HexOnly keeps automatic detection to the hex forms (hex, dp lines, dumps).
// A text detected as base64 is noted on standard error, naming What and why
// it is not hex.
Result<Bytes> ReadPastedInput(Streams &Io, std::string_view Text, const std::string &FormatName, bool HexOnly,
                              const std::string &What);

}  // namespace devpath
