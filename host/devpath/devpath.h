// Whole device paths and boot entries for host programs: text to path and
// path to text node by node, with what each conversion loses; load-option
// decoding and encoding; the byte and text encodings around them. Everything
// stands on the firmware library's whole-path walker and its three tables.
//
// The library draws its nodes and texts from the boot-services pool. Every
// entry sets up a malloc-backed pool on first use when no pool has been set;
// a program that runs the library inside a simulated firmware sets its own
// table before (SetPoolServices of the firmware core) and keeps it.
//
// Positions: byte offsets count from 0, character positions count UTF-16
// code units from 0; messages count nodes, paths and characters from 1.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace devpath {

using Bytes = std::vector<uint8_t>;

// Where and why a conversion failed. Message says it in words, the place
// included; Position is the place as a number: the byte offset in binary
// input, the character index (from 0) in text input.
struct Failure {
  std::string Message;
  size_t Position = 0;
  bool OutOfMemory = false;  // the pool refused an allocation: the input may be sound
};

template <typename T>
struct Result {
  T Value{};
  std::optional<Failure> Error;
  std::vector<std::string> Warnings;  // what the conversion lost, one sentence each

  bool Ok() const { return !Error.has_value(); }
};

// --- pool -------------------------------------------------------------------

// Points the library's pool at a malloc-backed AllocatePool and FreePool (the
// only services it calls). Optional: the first conversion does it when no
// pool has been set.
void UsePlainPool();

// --- encodings --------------------------------------------------------------

// Strict UTF-8: an invalid sequence fails at its byte offset.
Result<std::u16string> Utf8ToUtf16(std::string_view Text);

// Unpaired surrogates become U+FFFD.
std::string Utf16ToUtf8(std::u16string_view Text);

// True when every surrogate is paired and no code unit is a control character
// other than tab, newline and carriage return.
bool IsPrintableUtf16(std::u16string_view Text);

// Upper-case digit pairs, no separators; never fails.
std::string ToHex(std::span<const uint8_t> Data);

// Hexadecimal digit pairs, either case; blanks and newlines between pairs and
// one leading "0x" are ignored. Fails at the first character that is not a
// digit, or at an unpaired last digit.
Result<Bytes> ParseHex(std::string_view Text);

// What people paste for bytes. Hex: digit pairs in either case, with or
// without blanks, ":" or "," between bytes, "0x" before each byte or once in
// front. Dp: the "dp:" lines of a boot-entry listing (blank-separated bytes,
// " / " between nodes; other lines ignored). Xxd and Hexdump: the dumps of
// "xxd" and "hexdump -C" (offsets and the character column ignored, "*"
// repeats the line above up to the next offset). Base64: the standard
// alphabet with "=" padding.
enum class PastedFormat { Automatic, Hex, Dp, Xxd, Hexdump, Base64 };

// "auto", "hex", "dp", "xxd", "hexdump", "base64".
std::optional<PastedFormat> PastedFormatNamed(std::string_view Name);

// Automatic takes "dp:" lines, then a dump (a first line that starts with an
// offset of at least 6 digits, then ":" for xxd or a "|" column for hexdump),
// then hex, and base64 only when the text cannot be hex and holds no blank
// other than line ends. Positions in failures
// are byte offsets into Text.
Result<Bytes> ReadPastedBytes(std::string_view Text, PastedFormat Format = PastedFormat::Automatic);

// One path of a pasted text: each "dp:" line of a listing is the path of its
// own entry; a text in any other form is one path.
struct PastedPath {
  size_t Line = 1;     // from 1: the "dp:" line, or 1 for the whole text
  std::string Text;    // that line, or the whole text
  Result<Bytes> Read;  // fails as ReadPastedBytes does, its positions in the whole text
};

// The paths of a pasted text, read as ReadPastedBytes reads it but one for
// each "dp:" line rather than all of them run together.
std::vector<PastedPath> ReadPastedPaths(std::string_view Text, PastedFormat Format = PastedFormat::Automatic);

// --- conversions ------------------------------------------------------------

struct RenderFlags {
  bool DisplayOnly = false;    // the shorter display forms, which need not convert back
  bool AllowShortcuts = true;  // the shortcut keywords (VenUtf8, PciRoot and the like)
};

struct PathOptions {
  PathOptions() = default;
  PathOptions(RenderFlags Render) : Flags(Render) {}

  RenderFlags Flags;
  // Warn for what a conversion loses (see TextToPath and RenderPath).
  bool CheckLosses = true;
  // Path to text: print each node whose text would not convert back to its
  // bytes in the generic Path(0xT,0xS,DATA) form, which does.
  bool Lossless = false;
  // Path to text: a node text holding a control character counts as one that
  // does not convert back, for output that shows such characters escaped.
  bool ControlsLose = false;
};

enum class NodeRole : uint8_t { Node, EndOfInstance, EndOfPath };

// One node of a DevicePath, end nodes included; its bytes and text are
// reached through the path.
struct PathNode {
  uint8_t Type = 0;
  uint8_t SubType = 0;
  NodeRole Role = NodeRole::Node;
  bool EndsInstance = false;  // an end-of-instance node follows it
  bool Generic = false;       // printed in the generic form
  bool TextLoses = false;     // its text does not convert back to its bytes (checked with CheckLosses)
  size_t Offset = 0;          // of its first byte in DevicePath::Data
  size_t Length = 0;          // its bytes, header included
  size_t TextOffset = 0;      // of its text in DevicePath::Text (end-of-instance: its ",")
  size_t TextLength = 0;      // 0 for the end-of-path node
  size_t SourceStart = 0;     // text to path: the node text it was built from, in the input
  size_t SourceLength = 0;
};

struct DevicePath {
  Bytes Data;                   // the path, its end-of-path node included
  std::u16string Text;          // nodes joined by "/", instances by ","
  std::vector<PathNode> Nodes;  // in order, end nodes included
  size_t BaseOffset = 0;        // where Data stood in the input: messages count offsets from there

  std::span<const uint8_t> NodeBytes(const PathNode &Node) const {
    return std::span<const uint8_t>(Data).subspan(Node.Offset, Node.Length);
  }
  std::u16string_view NodeText(const PathNode &Node) const {
    return std::u16string_view(Text).substr(Node.TextOffset, Node.TextLength);
  }
  std::string Utf8Text() const { return Utf16ToUtf8(Text); }
};

// Builds the path of a whole text: instances split at ",", nodes at "/", both
// only outside parentheses; a node text without parentheses is a file-path
// node; end-of-instance nodes go between instances, the end-of-path node last.
// Each node is built once and printed once (with Options.Flags) into Text.
// Fails at the first character that stops the walk: unbalanced parentheses,
// an empty node, text after a closing parenthesis, an unknown keyword, a NUL
// character, a file path or generic data longer than a node holds, a parser
// that builds no node, a pool that runs out (OutOfMemory).
// With CheckLosses, each node's printed parameters are set against the given
// ones, and Warnings name the node, the parameter and what was stored: a
// number too big for its field or cut to it, text that is no number, a
// parameter the node ignores or that is missing (stored as its default),
// generic data that is odd or not hexadecimal, an end-of-path node in the
// middle of the path. A run of parameters that lose the same way is one
// warning with its count.
Result<DevicePath> TextToPath(std::u16string_view Text, const PathOptions &Options = {});
Result<DevicePath> TextToPath(std::string_view Utf8Text, const PathOptions &Options = {});

// Walks the path that starts at Data[0] up to its end-of-path node, every
// length checked before a node is touched; Value.Data holds the path's bytes
// (what follows its end node is not read). A node without a printer, shorter
// than its printer's layout or whose terminated texts run to its end prints
// in the generic form. Fails at the node that does not lie whole in Data, when
// no end node comes, or when the pool runs out (OutOfMemory). Offsets in
// messages and positions count from BaseOffset.
// With CheckLosses, Warnings name each node whose text does not convert back
// to its bytes (and say what the text gives instead), an end node whose
// length no text carries, a path or instance whose text is empty, and a
// legacy end node of type 0xFF.
Result<DevicePath> RenderPath(std::span<const uint8_t> Data, const PathOptions &Options = {},
                              size_t BaseOffset = 0);

// The text of one node of 4 to 65,535 bytes. The span is the node: the
// printer sees its size as the length field, whatever the field held. A span
// of another size is no node and gives the empty text; nullopt when the pool
// failed while the node was printed.
std::optional<std::u16string> RenderNode(std::span<const uint8_t> Node, RenderFlags Flags = {});

// The bytes of one node text, which must give exactly one node; fails as
// TextToPath does, and for text that holds more than one node.
Result<Bytes> NodeFromText(std::u16string_view Text);
Result<Bytes> NodeFromText(std::string_view Utf8Text);

// --- boot entries -----------------------------------------------------------

enum class VariableFraming { Automatic, Bare, Efivarfs };

struct LoadOption {
  std::optional<uint32_t> VariableAttributes;  // the efivarfs prefix, when there was one
  uint32_t Attributes = 0;
  std::u16string Description;
  std::vector<DevicePath> Paths;  // every path of the file-path list, in order
  Bytes OptionalData;
};

// An EFI_LOAD_OPTION, bare or with the 4-byte attribute prefix that Linux's
// efivarfs puts in front of every variable. Automatic framing takes the prefix
// when the bare reading fails and the prefixed one succeeds. Fails at the
// byte where the header, the description or a path breaks. With CheckLosses,
// Warnings carry each path's, prefixed "path N: ".
Result<LoadOption> DecodeLoadOption(std::span<const uint8_t> Data, VariableFraming Framing,
                                    const PathOptions &Options = {});

// What a load option that DecodeLoadOption refuses holds before the byte
// where it breaks, for a listing that shows a broken entry.
struct PartialLoadOption {
  std::optional<uint32_t> VariableAttributes;  // the efivarfs prefix, when it was read with one
  std::optional<uint32_t> Attributes;          // nullopt: shorter than the 6-byte header
  std::optional<std::u16string> Description;   // nullopt: it has no terminator
  std::vector<DevicePath> Paths;               // the paths before the broken one, whole
  // The nodes of the broken path before the node where it breaks: Data holds
  // their bytes and Nodes them alone, with no end-of-path node. Nullopt when
  // the header or the description breaks, or the file-path list's length.
  std::optional<DevicePath> BrokenPath;
  std::optional<size_t> OptionalDataLength;  // nullopt: the file-path list's length is no use
  size_t BreaksAt = 0;                       // the byte offset where it breaks, as in the failure
};

// Reads as much of a load option as decodes, with DecodeLoadOption's
// framing: for Automatic, the framing whose failure DecodeLoadOption gives.
// For an option that decodes, every field is set and BrokenPath is nullopt.
PartialLoadOption DecodeLoadOptionPartly(std::span<const uint8_t> Data, VariableFraming Framing,
                                         const PathOptions &Options = {});

// A load option as its fields in bytes, for building one or rebuilding one
// with a field changed: EncodeLoadOption(SplitLoadOption(Data)) gives Data
// back byte for byte.
struct LoadOptionParts {
  std::optional<uint32_t> VariableAttributes;  // written as the efivarfs prefix when set
  uint32_t Attributes = 0;
  std::u16string Description;
  std::vector<Bytes> Paths;  // each a whole path, its end-of-path node included
  Bytes OptionalData;
};

// Fails where DecodeLoadOption fails; checks no path for losses.
Result<LoadOptionParts> SplitLoadOption(std::span<const uint8_t> Data, VariableFraming Framing);

// Fails when there is no path or the file-path list outgrows its 16-bit
// length field.
Result<Bytes> EncodeLoadOption(const LoadOptionParts &Parts);

// "active, hidden, category boot" and the like, unknown bits in hex; never fail.
std::string DescribeLoadOptionAttributes(uint32_t Attributes);
std::string DescribeVariableAttributes(uint32_t Attributes);

}  // namespace devpath
