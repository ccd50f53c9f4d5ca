// Texts whose terminator, or whose last unit a precision allows, is the last
// unit before a page mapped without access: a search for the terminator that
// read one block too many would fault here. The host searches in aligned
// blocks; the image's variant (format_compact_tests) unit by unit.
#include <sys/mman.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "format/engine.h"
#include "format/text_blocks.h"
#include "format_helpers.h"

namespace {

using format_test::Address;
using format_test::Count;
using format_test::kModes;
using format_test::kWide;
using format_test::LowBytes;
using format_test::ModeName;
using format_test::Print;
using format_test::Printed;

constexpr size_t kLongest = 160;
constexpr size_t kAlignments = 16;

// One page of text and, behind it, a page mapped without access.
class GuardedPage {
 public:
  GuardedPage() : Size(static_cast<size_t>(sysconf(_SC_PAGESIZE))) {
    void *Mapped = mmap(nullptr, 2 * Size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    EXPECT_NE(Mapped, MAP_FAILED);
    Base = static_cast<UINT8 *>(Mapped);
    EXPECT_EQ(mprotect(Base + Size, Size, PROT_NONE), 0);
  }
  ~GuardedPage() { munmap(Base, 2 * Size); }
  GuardedPage(const GuardedPage &) = delete;
  GuardedPage &operator=(const GuardedPage &) = delete;

  // Length units of Step bytes, then a zero unit when Terminated, starting at
  // the last address with the given alignment (modulo 16) from which they end
  // before the guard page. The rest of the page holds bytes that are not zero.
  const UINT8 *Place(size_t Length, size_t Step, size_t Alignment, bool Terminated) {
    std::memset(Base, 0xFF, Size);
    size_t Bytes = (Length + (Terminated ? 1 : 0)) * Step;
    size_t Start = (Size - Bytes) / kAlignments * kAlignments + Alignment;
    if (Start + Bytes > Size) {
      Start -= kAlignments;
    }
    UINT8 *Text = Base + Start;
    for (size_t Index = 0; Index < Length; Index++) {
      char16_t Unit = UnitAt(Index, Step);
      Text[Index * Step] = static_cast<UINT8>(Unit);
      if (Step == 2) {
        Text[Index * Step + 1] = static_cast<UINT8>(Unit >> 8);
      }
    }
    if (Terminated) {
      std::memset(Text + Length * Step, 0, Step);
    }
    return Text;
  }

  // UTF-16 units alternate between a zero high byte and a zero low byte, so
  // that zero bytes pair up across every unit boundary: only the pairs that
  // make one unit end the text.
  static char16_t UnitAt(size_t Index, size_t Step) {
    if (Step == 1) {
      return static_cast<char16_t>('a' + Index % 26);
    }
    return static_cast<char16_t>(Index % 2 == 0 ? 'A' + Index % 26 : (1 + Index % 200) << 8);
  }

  static std::u16string Expected(size_t Length, size_t Step) {
    std::u16string Text;
    for (size_t Index = 0; Index < Length; Index++) {
      Text += UnitAt(Index, Step);
    }
    return Text;
  }

 private:
  size_t Size;
  UINT8 *Base = nullptr;
};

// Every length from 0 to 160 (past the head a block search copies, and a
// line after it) at every alignment, in every width combination:
// whole, cut by a small buffer, counted, counted on past the room, and to a
// precision beyond the length. An unterminated text to its length as the
// precision ends at the guard page too.
TEST(TextBlocks, TextsEndingAtAGuardPagePrintAndCount) {
  GuardedPage Page;
  for (size_t Step : {1, 2}) {
    const char16_t *Whole = Step == 1 ? u"%a" : u"%s";
    const char16_t *ToPrecision = Step == 1 ? u"%.*a" : u"%.*s";
    for (size_t Length = 0; Length <= kLongest; Length++) {
      std::u16string Text = GuardedPage::Expected(Length, Step);
      for (size_t Alignment = 0; Alignment < kAlignments; Alignment++) {
        for (UINTN Mode : kModes) {
          std::u16string Shown = (Mode & FMT_WIDE_OUTPUT) != 0 ? Text : LowBytes(Text);
          const UINT8 *Terminated = Page.Place(Length, Step, Alignment, true);
          UINT64 At = Address(Terminated);
          std::string Where = std::to_string(Length) + " units of " + std::to_string(Step) + " bytes at " +
                              std::to_string(Alignment) + ", " + ModeName(Mode);
          ASSERT_EQ(Print(Whole, Mode, {At}, kLongest + 8).Text, Shown) << Where;
          ASSERT_EQ(Print(Whole, Mode, {At}, Length / 2 + 1).Text, Shown.substr(0, Length / 2)) << Where;
          ASSERT_EQ(Print(Whole, Mode, {At}, Length / 2 + 1, true).Result, Length) << Where;
          ASSERT_EQ(Count(Whole, Mode, {At}), Length) << Where;
          ASSERT_EQ(Print(ToPrecision, Mode, {Length + 3, At}, kLongest + 8).Text, u"   " + Shown) << Where;
          const UINT8 *Unterminated = Page.Place(Length, Step, Alignment, false);
          ASSERT_EQ(Print(ToPrecision, Mode, {Length, Address(Unterminated)}, kLongest + 8).Text, Shown)
              << Where;
          ASSERT_EQ(Count(ToPrecision, Mode, {Length, Address(Unterminated)}), Length) << Where;
        }
      }
    }
  }
}

// A bare "%a" or "%s" of up to 520 units, each ending at the guard page,
// into output at every byte offset from a 32-byte boundary, in every width
// combination, into rooms that end before, at and after its terminator. A
// long text's copy stores aligned 32-byte blocks that start before the
// output position, over the text's head: no byte before the output, or after
// the text's terminator, may change.
TEST(TextBlocks, LongTextsCopyToOutputAtEveryAlignment) {
  GuardedPage Page;
  constexpr size_t kLongestCopy = 520;
  constexpr size_t kOffsets = 32;
  for (size_t Step : {1, 2}) {
    const char16_t *Whole = Step == 1 ? u"%a" : u"%s";
    for (size_t Length = 0; Length <= kLongestCopy; Length++) {
      std::u16string Text = GuardedPage::Expected(Length, Step);
      const UINT8 *Placed = Page.Place(Length, Step, Length % 8 * 2, true);
      const UINT64 Slots[] = {Address(Placed)};
      for (UINTN Mode : kModes) {
        size_t OutStep = (Mode & FMT_WIDE_OUTPUT) != 0 ? 2 : 1;
        std::vector<UINT8> Format = format_test::FormatBytes(Whole, Mode);
        std::u16string Shown = OutStep == 2 ? Text : LowBytes(Text);
        for (size_t Room : {Length / 2 + 1, Length, Length + 1, Length + 9}) {
          size_t Written = Room == 0 ? 0 : std::min(Length, Room - 1);
          for (size_t Offset = 0; Offset < kOffsets; Offset++) {
            std::vector<UINT8> Storage(2 * kOffsets + Room * OutStep + format_test::kGuardBytes,
                                       format_test::kGuardByte);
            size_t At = kOffsets - Address(Storage.data()) % kOffsets + Offset;
            // The text, its terminator (none into no room), guard bytes around them.
            std::vector<UINT8> Expected = Storage;
            for (size_t Index = 0; Index < Written; Index++) {
              Expected[At + Index * OutStep] = static_cast<UINT8>(Shown[Index]);
              if (OutStep == 2) {
                Expected[At + Index * 2 + 1] = static_cast<UINT8>(Shown[Index] >> 8);
              }
            }
            if (Room != 0) {
              std::fill_n(Expected.begin() + static_cast<std::ptrdiff_t>(At + Written * OutStep), OutStep, 0);
            }
            auto Where = [&] {
              return std::to_string(Length) + " units of " + std::to_string(Step) + " bytes, room " +
                     std::to_string(Room) + ", output at " + std::to_string(Offset) + ", " + ModeName(Mode);
            };
            ASSERT_EQ(
                FormatToBuffer(Storage.data() + At, Room, Mode, Format.data(), FormatArguments{Slots, 1}),
                Written)
                << Where();
            ASSERT_TRUE(Storage == Expected) << Where();
          }
        }
      }
    }
  }
}

#if defined(FORMAT_BLOCK_SCAN)
// The block search alone, at every limit around the length: it returns the
// units before the terminator or the limit, whichever comes first.
TEST(TextBlocks, BlockSearchStopsAtTheTerminatorOrTheLimit) {
  GuardedPage Page;
  for (size_t Step : {1, 2}) {
    for (size_t Length = 0; Length <= kLongest; Length++) {
      for (size_t Alignment = 0; Alignment < kAlignments; Alignment++) {
        std::string Where = std::to_string(Length) + " units of " + std::to_string(Step) + " bytes at " +
                            std::to_string(Alignment);
        auto Search = [Step](const UINT8 *Text, UINT64 Limit) {
          return Step == 1 ? BlockTextLength<1>(Text, Limit) : BlockTextLength<2>(Text, Limit);
        };
        const UINT8 *Terminated = Page.Place(Length, Step, Alignment, true);
        for (UINT64 Limit : {UINT64{0}, UINT64{1}, UINT64{Length / 2}, UINT64{Length}, UINT64{Length + 1},
                             UINT64{FormatMaximumSize}, ~UINT64{0}}) {
          ASSERT_EQ(Search(Terminated, Limit), std::min<UINT64>(Length, Limit))
              << Where << ", limit " << Limit;
        }
        const UINT8 *Unterminated = Page.Place(Length, Step, Alignment, false);
        ASSERT_EQ(Search(Unterminated, Length), Length) << Where;
        if (Length > 0) {
          ASSERT_EQ(Search(Unterminated, Length - 1), Length - 1) << Where;
        }
      }
    }
  }
}
#endif

}  // namespace
