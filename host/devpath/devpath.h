/// \file
/// Whole device paths and boot entries for host programs: text to path and
/// path to text node by node, with what each conversion loses; load-option
/// decoding and encoding; the byte and text encodings around them. Everything
/// stands on the firmware library's whole-path walker and its three tables.
///
/// The library draws its nodes and texts from the boot-services pool. Every
/// entry sets up a malloc-backed pool on first use when no pool has been set;
/// a program that runs the library inside a simulated firmware sets its own
/// table before (SetPoolServices of the firmware core) and keeps it.
///
/// Positions: byte offsets count from 0, character positions count UTF-16
/// code units from 0; messages count nodes, paths and characters from 1.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

/// The host library for whole device paths and boot entries.
namespace devpath {

/// Bytes of a path, a node or a load option.
using Bytes = std::vector<uint8_t>;

/// Where and why a conversion failed.
struct Failure {
  std::string Message;  ///< What went wrong, in words, the place included.
  /// The place: the byte offset in binary input, the character index (from 0)
  /// in text input.
  size_t Position = 0;
  bool OutOfMemory = false;  ///< The pool refused an allocation: the input may be sound.
};

/// The value of a call, or why it failed, and what it lost on the way.
/// \tparam T the value's type.
template <typename T>
struct Result {
  T Value{};                          ///< The value; left as constructed when Error is set.
  std::optional<Failure> Error;       ///< Set when the call failed.
  std::vector<std::string> Warnings;  ///< What the conversion lost, one sentence each.

  /// \return true when the call succeeded (Error is not set).
  bool Ok() const { return !Error.has_value(); }
};

// --- pool -------------------------------------------------------------------

/// Points the library's pool at a malloc-backed AllocatePool and FreePool (the
/// only services it calls). Optional: the first conversion does it when no
/// pool has been set.
void UsePlainPool();

// --- encodings --------------------------------------------------------------

/// UTF-8 to UTF-16, strictly.
/// \param Text UTF-8 text.
/// \return the UTF-16 text; fails at the byte offset of an invalid sequence.
Result<std::u16string> Utf8ToUtf16(std::string_view Text);

/// UTF-16 to UTF-8; unpaired surrogates become U+FFFD.
/// \param Text UTF-16 text, surrogates paired or not.
/// \return the UTF-8 text.
std::string Utf16ToUtf8(std::u16string_view Text);

/// Whether a text can be shown as it is.
/// \param Text UTF-16 text.
/// \return true when every surrogate is paired and no code unit is a control
/// character other than tab, newline and carriage return.
bool IsPrintableUtf16(std::u16string_view Text);

/// Bytes as upper-case digit pairs, no separators; never fails.
/// \param Data the bytes.
/// \return two digits per byte ("01FF").
std::string ToHex(std::span<const uint8_t> Data);

/// Hexadecimal digit pairs to bytes.
/// \param Text digit pairs in either case; blanks and newlines between pairs
/// and one leading "0x" are ignored.
/// \return the bytes; fails at the first character that is not a digit, or at
/// an unpaired last digit.
Result<Bytes> ParseHex(std::string_view Text);

/// What people paste for bytes.
enum class PastedFormat {
  Automatic,  ///< The first of the forms below that the text is (see ReadPastedBytes).
  /// Digit pairs in either case, with or without blanks, ":" or "," between
  /// bytes, "0x" before each byte or once in front.
  Hex,
  /// The "dp:" lines of a boot-entry listing (blank-separated bytes, " / "
  /// between nodes; other lines ignored).
  Dp,
  Xxd,  ///< The dump of "xxd" (offsets and the character column ignored).
  /// The dump of "hexdump -C" (offsets and the character column ignored, "*"
  /// repeats the line above up to the next offset).
  Hexdump,
  Base64  ///< The standard alphabet with "=" padding.
};

/// The format of a name.
/// \param Name "auto", "hex", "dp", "xxd", "hexdump" or "base64".
/// \return the format; nullopt for any other name.
std::optional<PastedFormat> PastedFormatNamed(std::string_view Name);

/// The bytes of a pasted text.
/// Automatic takes "dp:" lines, then a dump (a first line that starts with an
/// offset of at least 6 digits, then ":" for xxd or a "|" column for hexdump),
/// then hex, and base64 only when the text cannot be hex and holds no blank
/// other than line ends.
/// \param Text the pasted text.
/// \param Format the form to read, or Automatic.
/// \return the bytes; a failure's position is a byte offset into Text.
Result<Bytes> ReadPastedBytes(std::string_view Text, PastedFormat Format = PastedFormat::Automatic);

/// One path of a pasted text: each "dp:" line of a listing is the path of its
/// own entry; a text in any other form is one path.
struct PastedPath {
  size_t Line = 1;     ///< From 1: the "dp:" line, or 1 for the whole text.
  std::string Text;    ///< That line, or the whole text.
  Result<Bytes> Read;  ///< Fails as ReadPastedBytes does, its positions in the whole text.
};

/// The paths of a pasted text, read as ReadPastedBytes reads it but one for
/// each "dp:" line rather than all of them run together.
/// \param Text the pasted text.
/// \param Format its form, or Automatic to detect it.
/// \return one PastedPath per "dp:" line, or one for the whole text.
std::vector<PastedPath> ReadPastedPaths(std::string_view Text, PastedFormat Format = PastedFormat::Automatic);

// --- conversions ------------------------------------------------------------

/// How nodes are printed.
struct RenderFlags {
  bool DisplayOnly = false;    ///< The shorter display forms, which need not convert back.
  bool AllowShortcuts = true;  ///< The shortcut keywords (VenUtf8, PciRoot and the like).
};

/// How a whole path converts.
struct PathOptions {
  PathOptions() = default;
  /// The defaults with other flags.
  /// \param Render how the nodes are printed.
  PathOptions(RenderFlags Render) : Flags(Render) {}

  RenderFlags Flags;  ///< How the nodes are printed.
  /// Warn for what a conversion loses (see TextToPath and RenderPath).
  bool CheckLosses = true;
  /// Path to text: print each node whose text would not convert back to its
  /// bytes in the generic Path(0xT,0xS,DATA) form, which does.
  bool Lossless = false;
  /// Path to text: a node text holding a control character counts as one that
  /// does not convert back, for output that shows such characters escaped.
  bool ControlsLose = false;
};

/// What a node of a path is.
enum class NodeRole : uint8_t {
  Node,           ///< A node of an instance.
  EndOfInstance,  ///< The end node between two instances (printed ",").
  EndOfPath       ///< The end node that ends the path.
};

/// One node of a DevicePath, end nodes included; its bytes and text are
/// reached through the path.
struct PathNode {
  uint8_t Type = 0;                ///< The node's type byte.
  uint8_t SubType = 0;             ///< The node's sub-type byte.
  NodeRole Role = NodeRole::Node;  ///< A node, or one of the two end nodes.
  bool EndsInstance = false;       ///< An end-of-instance node follows it.
  bool Generic = false;            ///< Printed in the generic form.
  /// Its text does not convert back to its bytes (checked with CheckLosses).
  bool TextLoses = false;
  size_t Offset = 0;      ///< Of its first byte in DevicePath::Data.
  size_t Length = 0;      ///< Its bytes, header included.
  size_t TextOffset = 0;  ///< Of its text in DevicePath::Text (end-of-instance: its ",").
  size_t TextLength = 0;  ///< 0 for the end-of-path node.
  /// Text to path: where the node text it was built from starts in the input.
  size_t SourceStart = 0;
  size_t SourceLength = 0;  ///< Text to path: the length of that node text.
};

/// A whole path as bytes and as text, with every node of both.
struct DevicePath {
  Bytes Data;                   ///< The path, its end-of-path node included.
  std::u16string Text;          ///< Nodes joined by "/", instances by ",".
  std::vector<PathNode> Nodes;  ///< In order, end nodes included.
  size_t BaseOffset = 0;        ///< Where Data stood in the input: messages count offsets from there.

  /// \param Node a node of this path.
  /// \return the node's bytes, header included.
  std::span<const uint8_t> NodeBytes(const PathNode &Node) const {
    return std::span<const uint8_t>(Data).subspan(Node.Offset, Node.Length);
  }
  /// \param Node a node of this path.
  /// \return the node's text (an end-of-instance node's is ",", the end-of-path node's empty).
  std::u16string_view NodeText(const PathNode &Node) const {
    return std::u16string_view(Text).substr(Node.TextOffset, Node.TextLength);
  }
  /// \return Text as UTF-8.
  std::string Utf8Text() const { return Utf16ToUtf8(Text); }
};

/// Builds the path of a whole text.
/// Instances split at ",", nodes at "/", both only outside parentheses; a
/// node text without parentheses is a file-path node; end-of-instance nodes
/// go between instances, the end-of-path node last. Each node is built once
/// and printed once (with Options.Flags) into Text.
///
/// With CheckLosses, each node's printed parameters are set against the given
/// ones, and Warnings name the node, the parameter and what was stored: a
/// number too big for its field or cut to it, text that is no number, a
/// parameter the node ignores or that is missing (stored as its default),
/// generic data that is odd or not hexadecimal, an end-of-path node in the
/// middle of the path. A run of parameters that lose the same way is one
/// warning with its count.
/// \param Text the path's text, UTF-16.
/// \param Options the flags it is printed with, and whether losses are checked.
/// \return the path; fails at the first character that stops the walk:
/// unbalanced parentheses, an empty node, text after a closing parenthesis,
/// an unknown keyword, a NUL character, a file path or generic data longer
/// than a node holds, a parser that builds no node, a pool that runs out
/// (OutOfMemory).
Result<DevicePath> TextToPath(std::u16string_view Text, const PathOptions &Options = {});
/// Builds the path of a whole text given as UTF-8, as the UTF-16 form does;
/// positions count the UTF-16 code units of the text, except for text that is
/// not UTF-8, which fails at its byte offset.
/// \param Utf8Text the path's text, UTF-8.
/// \param Options the flags it is printed with, and whether losses are checked.
/// \return the path, or why it failed.
Result<DevicePath> TextToPath(std::string_view Utf8Text, const PathOptions &Options = {});

/// Walks the path that starts at Data[0] up to its end-of-path node, every
/// length checked before a node is touched. A node without a printer, shorter
/// than its printer's layout or whose terminated texts run to its end prints
/// in the generic form.
///
/// With CheckLosses, Warnings name each node whose text does not convert back
/// to its bytes (and say what the text gives instead), an end node whose
/// length no text carries, a path or instance whose text is empty, and a
/// legacy end node of type 0xFF.
/// \param Data the bytes; what follows the end-of-path node is not read.
/// \param Options the flags the nodes are printed with, and whether losses are checked.
/// \param BaseOffset where Data stood in the input: offsets in messages and
/// positions count from there.
/// \return the path, whose Data holds the path's bytes; fails at the node that
/// does not lie whole in Data, when no end node comes, or when the pool runs
/// out (OutOfMemory).
Result<DevicePath> RenderPath(std::span<const uint8_t> Data, const PathOptions &Options = {},
                              size_t BaseOffset = 0);

/// The text of one node of 4 to 65,535 bytes.
/// \param Node the node: the printer sees the span's size as the length field,
/// whatever the field held.
/// \param Flags how the node is printed.
/// \return the text; the empty text for a span of another size, which is no
/// node; nullopt when the pool failed while the node was printed.
std::optional<std::u16string> RenderNode(std::span<const uint8_t> Node, RenderFlags Flags = {});

/// The bytes of one node text.
/// \param Text UTF-16 text that must give exactly one node.
/// \return the node's bytes; fails as TextToPath does, and for text that holds
/// more than one node.
Result<Bytes> NodeFromText(std::u16string_view Text);
/// The bytes of one node text given as UTF-8; as the UTF-16 form.
/// \param Utf8Text UTF-8 text that must give exactly one node.
/// \return the node's bytes, or why it failed.
Result<Bytes> NodeFromText(std::string_view Utf8Text);

// --- boot entries -----------------------------------------------------------

/// How the bytes of a load option are framed.
enum class VariableFraming {
  Automatic,  ///< Bare, or with the prefix when only that reading succeeds.
  Bare,       ///< The EFI_LOAD_OPTION alone.
  /// The 4-byte attribute prefix that Linux's efivarfs puts in front of every
  /// variable, then the option.
  Efivarfs
};

/// A decoded EFI_LOAD_OPTION (a Boot####, Driver#### or SysPrep#### value).
struct LoadOption {
  std::optional<uint32_t> VariableAttributes;  ///< The efivarfs prefix, when there was one.
  uint32_t Attributes = 0;                     ///< The option's 32-bit attribute field (bit 0: active).
  std::u16string Description;                  ///< The label.
  std::vector<DevicePath> Paths;               ///< Every path of the file-path list, in order.
  Bytes OptionalData;                          ///< What follows the file-path list.
};

/// Decodes an EFI_LOAD_OPTION, bare or with the 4-byte attribute prefix that
/// Linux's efivarfs puts in front of every variable.
/// \param Data the option's bytes.
/// \param Framing whether the prefix is there; Automatic takes it when the
/// bare reading fails and the prefixed one succeeds.
/// \param Options how the paths are printed; with CheckLosses, Warnings carry
/// each path's, prefixed "path N: ".
/// \return the option; fails at the byte where the header, the description or
/// a path breaks.
Result<LoadOption> DecodeLoadOption(std::span<const uint8_t> Data, VariableFraming Framing,
                                    const PathOptions &Options = {});

/// What a load option that DecodeLoadOption refuses holds before the byte
/// where it breaks, for a listing that shows a broken entry.
struct PartialLoadOption {
  std::optional<uint32_t> VariableAttributes;  ///< The efivarfs prefix, when it was read with one.
  std::optional<uint32_t> Attributes;          ///< Nullopt: shorter than the 6-byte header.
  std::optional<std::u16string> Description;   ///< Nullopt: it has no terminator.
  std::vector<DevicePath> Paths;               ///< The paths before the broken one, whole.
  /// The nodes of the broken path before the node where it breaks: Data holds
  /// their bytes and Nodes them alone, with no end-of-path node. Nullopt when
  /// the header or the description breaks, or the file-path list's length.
  std::optional<DevicePath> BrokenPath;
  std::optional<size_t> OptionalDataLength;  ///< Nullopt: the file-path list's length is no use.
  size_t BreaksAt = 0;                       ///< The byte offset where it breaks, as in the failure.
};

/// Reads as much of a load option as decodes.
/// \param Data the option's bytes, with or without the efivarfs prefix.
/// \param Framing as for DecodeLoadOption: for Automatic, the framing whose
///   failure DecodeLoadOption gives.
/// \param Options how paths are converted and checked.
/// \return the fields before the break; for an option that decodes, every
///   field is set and BrokenPath is nullopt.
PartialLoadOption DecodeLoadOptionPartly(std::span<const uint8_t> Data, VariableFraming Framing,
                                         const PathOptions &Options = {});

/// A load option as its fields in bytes, for building one or rebuilding one
/// with a field changed: EncodeLoadOption(SplitLoadOption(Data)) gives Data
/// back byte for byte.
struct LoadOptionParts {
  std::optional<uint32_t> VariableAttributes;  ///< Written as the efivarfs prefix when set.
  uint32_t Attributes = 0;                     ///< The option's 32-bit attribute field.
  std::u16string Description;                  ///< The label.
  std::vector<Bytes> Paths;                    ///< Each a whole path, its end-of-path node included.
  Bytes OptionalData;                          ///< What follows the file-path list.
};

/// Splits a load option into its fields without decoding its paths.
/// \param Data the option's bytes.
/// \param Framing as for DecodeLoadOption.
/// \return the fields; fails where DecodeLoadOption fails. No path is checked
/// for losses.
Result<LoadOptionParts> SplitLoadOption(std::span<const uint8_t> Data, VariableFraming Framing);

/// Builds the bytes of a load option.
/// \param Parts its fields; the prefix is written when VariableAttributes is set.
/// \return the bytes; fails when there is no path or the file-path list
/// outgrows its 16-bit length field.
Result<Bytes> EncodeLoadOption(const LoadOptionParts &Parts);

/// A load option's attribute field in words; never fails.
/// \param Attributes the 32-bit field.
/// \return "active, hidden, category boot" and the like, unknown bits in hex.
std::string DescribeLoadOptionAttributes(uint32_t Attributes);
/// A variable's attributes (the efivarfs prefix) in words; never fails.
/// \param Attributes the 32-bit attribute word.
/// \return "non-volatile, boot-service access, runtime access" and the like,
/// unknown bits in hex.
std::string DescribeVariableAttributes(uint32_t Attributes);

}  // namespace devpath
