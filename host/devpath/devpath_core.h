// The library's own way into the firmware core, for its sources, the tools
// and the tests built in this tree; not installed. It brings the core's UEFI
// types and macros with it, which devpath.h keeps away from its includers.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "devicepath/path.h"
#include "devicepath/tables.h"
#include "devpath.h"
#include "uefi/services.h"

namespace devpath {

// Sets up the plain pool when no pool has been set; every public entry calls
// it first.
void EnsurePool();

// True for the table UsePlainPool sets.
bool IsPlainPool(const EFI_BOOT_SERVICES *Services);

// The row of a keyword, found through an index built on first use; null when
// the keyword has none.
const NodeParserRow *FindParserRow(std::u16string_view Keyword);

// The keyword of the host's own input form File(NAME), a file path as some
// boot managers print it; it has no row.
inline constexpr std::u16string_view kFileFormKeyword = u"File";

// The keywords nearest an unknown one, for "did you mean": those equal to it
// but for case, else those at the smallest edit distance within a cutoff that
// grows with its length (1 up to 4 units, 2 up to 8, then 3); at most three,
// in table order, File last. Empty when none is near.
std::vector<std::u16string_view> NearestKeywords(std::u16string_view Keyword);
// " (did you mean "Pci"?)" for the keywords near an unknown one; empty when
// none is near.
std::string KeywordSuggestion(std::u16string_view Keyword);

// The row of a (type, sub-type) pair; null when the pair has none.
const NodePrinterRow *FindPrinterRow(uint8_t Type, uint8_t SubType);

// Runs a parser on a writable copy of the parameter text and returns the node's
// bytes, the pool buffer released again; nullopt when the parser returned null.
std::optional<Bytes> ParseNodeWith(NodeParser Parser, std::u16string_view ParameterText);

// The parameters of a parameter text as the parsers see them: split at every
// comma by NextParameter, in a copy that Buffer keeps; the views in Out point
// into it.
void SplitParameters(std::u16string_view Text, std::u16string &Buffer, std::vector<std::u16string_view> &Out);

// Tells whether the pool refused an allocation while the watch lived. The
// library's parsers and printers report nothing beyond a null node or an
// unchanged accumulator, so a failed allocation shows only in the pool. The
// plain pool reports its refusals to the watches of the thread it refused;
// any other pool is watched through a forwarder put in front of it while a
// watch lives, which swaps the process's pool table: such a pool is watched
// from one thread at a time. Watches nest: a refusal counts for every watch
// alive on the thread.
class PoolWatch {
 public:
  PoolWatch();
  ~PoolWatch();
  PoolWatch(const PoolWatch &) = delete;
  PoolWatch &operator=(const PoolWatch &) = delete;

  bool AllocationFailed() const { return Failures != 0; }
  size_t FailureCount() const { return Failures; }

  // Counts a refusal for every watch alive on this thread.
  static void NoteRefusal();

 private:
  static EFI_STATUS EFIAPI Allocate(EFI_MEMORY_TYPE Type, UINTN Size, VOID **Buffer);

  PoolWatch *Outer;
  EFI_BOOT_SERVICES *Underlying;  // the pool's own services, when this watch forwards to them
  EFI_BOOT_SERVICES Forwarding{};
  size_t Failures = 0;
};

// A text accumulator that releases its buffer.
class Accumulator {
 public:
  Accumulator() = default;
  Accumulator(const Accumulator &) = delete;
  Accumulator &operator=(const Accumulator &) = delete;
  ~Accumulator();

  TextAccumulator *operator->() { return &Text; }
  TextAccumulator *Get() { return &Text; }
  std::u16string_view View(size_t From = 0) const {
    return Text.Text == nullptr ? std::u16string_view()
                                : std::u16string_view(Text.Text + From, Text.TextLength - From);
  }
  // Drops the text from Length on.
  void Truncate(size_t Length);

 private:
  TextAccumulator Text = {};
};

// Appends a node and its text to a path being walked, "/" in front of the
// text unless it starts an instance.
void AppendPathNode(DevicePath &Path, PathNode Node, std::u16string_view Text, bool StartsInstance);

// The code point of the UTF-8 sequence at Text[Index] and its length, or 0
// when the bytes there are not UTF-8 (overlong, a surrogate, past U+10FFFF,
// cut short).
size_t DecodeUtf8(std::string_view Text, size_t Index, char32_t &Code);

// C0, DEL and C1: the units a text output shows escaped.
inline bool IsControlUnit(char32_t Unit) {
  return Unit < 0x20 || (Unit >= 0x7F && Unit <= 0x9F);
}

// --- messages ---------------------------------------------------------------

// "character N: " for index N - 1.
std::string CharacterAt(size_t Index);

// The same for places in one text; in a text of several lines, where a paste
// leaves a place hard to count to, "line L, column C (character N): ". The
// lines are found on the first place asked for, once, so that a clean text
// costs nothing and a walk that names many places stays linear. A line end
// that closes the last line makes no second line. The text must outlive it.
class TextPlaces {
 public:
  explicit TextPlaces(std::u16string_view Text) : Wide(Text) {}
  explicit TextPlaces(std::string_view Text) : Narrow(Text), IsNarrow(true) {}

  std::string At(size_t Index) const;

 private:
  std::u16string_view Wide;
  std::string_view Narrow;
  bool IsNarrow = false;
  mutable std::optional<std::vector<size_t>> LineStarts;  // from the second line on
};
// "node N at byte offset X (0xX)" for Index from 0.
std::string NodeAt(size_t Index, size_t Offset);
// A parameter or node text for a message: quoted, escaped, and cut short.
std::string Quoted(std::u16string_view Text);

// --- what conversions lose --------------------------------------------------

// A node built from text, with what it was built from and what it prints as.
struct BuiltNode {
  const TextPlaces *Places;        // of the whole text
  size_t Start;                    // of its node text in the whole text
  std::u16string_view Text;        // the node text
  std::u16string_view Keyword;     // empty for a file path
  std::u16string_view Parameters;  // between the parentheses
  const NodeParserRow *Row;        // null for a file path
  std::span<const uint8_t> Bytes;  // the node built
  std::u16string_view
      Canonical;  // its text with the default flags (or the generic form for a generic keyword)
};

// Warnings for each given parameter that the node does not keep.
void AddParameterLosses(const BuiltNode &Node, std::vector<std::string> &Warnings);

// The bytes of the nodes of a text, end nodes left out, built as TextToPath
// builds them; false when the text is no path.
bool NodesOfText(std::u16string_view Text, Bytes &Out);

// Why the canonical text of a node does not give its bytes back, or nothing.
std::optional<std::string> NodeTextLoss(std::span<const uint8_t> Node, std::u16string_view Text,
                                        bool ControlsLose);

}  // namespace devpath
