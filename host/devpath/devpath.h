// Whole device paths and boot entries for host programs, through the library's
// three tables: the keyword and printer lookups, the node-by-node walks in both
// directions with their errors, load-option decoding, and the byte and text
// encodings around them. The library itself works one node at a time; this is
// the caller's side of it, written once for every host program.
//
// The library draws its nodes and texts from the boot-services pool: call
// UsePlainPool() once (or install a pool of your own with SetPoolServices)
// before any conversion.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "devicepath/tables.h"
#include "uefi/services.h"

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
  std::vector<std::string> Warnings;

  bool Ok() const { return !Error.has_value(); }
};

// --- pool -------------------------------------------------------------------

// Points the library's pool routines at a malloc-backed AllocatePool and
// FreePool (the only services the library calls), for programs that need no
// simulated firmware.
void UsePlainPool();

// Tells whether the pool refused an allocation while the watch lived. The
// library's parsers and printers report nothing beyond a null node or an
// unchanged accumulator, so a failed allocation shows only in the pool: while
// a watch lives, AllocatePool goes through a forwarder that counts refusals.
// Watches nest: a refusal counts for every watch alive.
class PoolWatch {
 public:
  PoolWatch();
  ~PoolWatch();
  PoolWatch(const PoolWatch &) = delete;
  PoolWatch &operator=(const PoolWatch &) = delete;

  bool AllocationFailed() const { return Failures != 0; }

 private:
  static EFI_STATUS EFIAPI Allocate(EFI_MEMORY_TYPE Type, UINTN Size, VOID **Buffer);

  PoolWatch *Outer;
  EFI_BOOT_SERVICES *Underlying;  // the pool's own services, below every watch
  EFI_BOOT_SERVICES Forwarding{};
  size_t Failures = 0;
};

// --- encodings --------------------------------------------------------------

// Strict UTF-8: an invalid sequence fails at its byte offset.
Result<std::u16string> Utf8ToUtf16(std::string_view Text);

// Unpaired surrogates become U+FFFD.
std::string Utf16ToUtf8(std::u16string_view Text);

// True when every surrogate is paired and no code unit is a control character
// other than tab, newline and carriage return.
bool IsPrintableUtf16(std::u16string_view Text);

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

// --- single nodes -----------------------------------------------------------

struct RenderFlags {
  bool DisplayOnly = false;
  bool AllowShortcuts = true;
};

// The row of a keyword, found through an index built on first use; null when
// the keyword has none.
const NodeParserRow *FindParserRow(std::u16string_view Keyword);

// The row of a (type, sub-type) pair; null when the pair has none.
const NodePrinterRow *FindPrinterRow(uint8_t Type, uint8_t SubType);

// Runs a parser on a writable copy of the parameter text and returns the node's
// bytes, the pool buffer released again; nullopt when the parser returned null.
std::optional<Bytes> ParseNodeWith(NodeParser Parser, std::u16string_view ParameterText);

// The text of one node of 4 to 65,535 bytes. The span is the node: the
// printer sees its size as the length field, whatever the field held. A node
// without a printer row, or shorter than the layout its printer reads, takes
// the generic Path(0xT,0xS,DATA) form, which "Path" reads back. A span of
// another size is no node and gives the empty text; nullopt when the pool
// failed while the node was printed.
std::optional<std::u16string> RenderNode(std::span<const uint8_t> Node, RenderFlags Flags);

// --- whole paths ------------------------------------------------------------

struct RenderedPath {
  std::u16string Text;
  size_t Length = 0;  // bytes of the path, its end-of-path node included
};

// Renders the path that starts at Data[0] and ends with its end-of-path node:
// nodes joined by "/", instances by ",". Every length is checked before a node
// is touched. Offsets in messages and positions are counted from BaseOffset.
// A node whose text the pool could not hold whole fails the walk at that node.
Result<RenderedPath> RenderPath(std::span<const uint8_t> Data, RenderFlags Flags, size_t BaseOffset = 0);

// Builds the binary path of a whole text: instances split at ",", nodes at "/",
// both only outside parentheses; a node text without parentheses is a
// file-path node. End-of-instance nodes go between instances, the end-of-path
// node last.
Result<Bytes> TextToPath(std::u16string_view Text);

// --- boot entries -----------------------------------------------------------

enum class VariableFraming { Automatic, Bare, Efivarfs };

struct LoadOption {
  std::optional<uint32_t> VariableAttributes;  // the efivarfs prefix, when there was one
  uint32_t Attributes = 0;
  std::u16string Description;
  std::vector<RenderedPath> Paths;  // every path of the file-path list, in order
  Bytes OptionalData;
};

// An EFI_LOAD_OPTION, bare or with the 4-byte attribute prefix that Linux's
// efivarfs puts in front of every variable. Automatic framing takes the prefix
// when the bare reading fails and the prefixed one succeeds.
Result<LoadOption> DecodeLoadOption(std::span<const uint8_t> Data, VariableFraming Framing,
                                    RenderFlags Flags);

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

Result<LoadOptionParts> SplitLoadOption(std::span<const uint8_t> Data, VariableFraming Framing);

// Fails when there is no path or the file-path list outgrows its 16-bit
// length field.
Result<Bytes> EncodeLoadOption(const LoadOptionParts &Parts);

// "active, hidden, category boot" and the like.
std::string DescribeLoadOptionAttributes(uint32_t Attributes);
std::string DescribeVariableAttributes(uint32_t Attributes);

}  // namespace devpath
