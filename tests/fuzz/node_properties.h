// Properties of the printers and parsers that hold for every family, checked
// by the node fuzz targets (each includes this once; the target links with
// --wrap for AppendFormattedSlots, see CMakeLists.txt).
//
// - Count equals write: every append adds exactly the code units its counting
//   pass gave, or nothing when it cannot grow the accumulator.
// - Measured strings are measured: an append whose strings the printer
//   measured gives the text that the engine's own search for their
//   terminators gives.
// - The text form settles: reading a node's full text (DisplayOnly off) and
//   printing the node read gives, within a few rounds, a text that reads back
//   to a node printing that same text. A round may lose what the text form
//   does not carry (a reserved byte, a truncated value, a negative number the
//   readers take no sign of, a default keyword that reads as its value), and
//   such losses chain (a baud rate of 2^63 prints negative, reads as 0, which
//   prints "DEFAULT", which reads as 115200), but they cannot go on. A text
//   that does not read back at all ends the check: not every node's text form
//   survives (an empty "Dns()", a file name holding "/").
#pragma once

#include <algorithm>
#include <span>
#include <string>
#include <vector>

#include "devpath_core.h"
#include "format/engine.h"
#include "node_fuzz_pool.h"

#define NODE_FUZZ_APPEND _Z20AppendFormattedSlotsP15TextAccumulatorPKDs15FormatArgumentsy
#define NODE_FUZZ_JOIN(A, B) A##B
#define NODE_FUZZ_NAME(A, B) NODE_FUZZ_JOIN(A, B)

extern "C" CHAR16 *NODE_FUZZ_NAME(__real_, NODE_FUZZ_APPEND)(TextAccumulator *Accumulator,
                                                             const CHAR16 *Format, FormatArguments Arguments,
                                                             UINTN FormatFlags);

extern "C" CHAR16 *NODE_FUZZ_NAME(__wrap_, NODE_FUZZ_APPEND)(TextAccumulator *Accumulator,
                                                             const CHAR16 *Format, FormatArguments Arguments,
                                                             UINTN FormatFlags) {
  if ((FormatFlags & FMT_BOUNDED_FORMAT) != 0 &&
      std::char_traits<char16_t>::length(Format) > FormatMaximumSize) {
    node_fuzz::Fail("a format passed as bounded is longer than the engine accepts");
  }
  UINTN Count =
      FormatToBuffer(nullptr, 0, FMT_WIDE_OUTPUT | FMT_WIDE_FORMAT | FMT_COUNT_ONLY, Format, Arguments);
  UINTN Before = Accumulator->TextLength;
  bool FailedBefore = node_fuzz::FailureHappened();
  CHAR16 *Text = NODE_FUZZ_NAME(__real_, NODE_FUZZ_APPEND)(Accumulator, Format, Arguments, FormatFlags);
  UINTN Added = Accumulator->TextLength - Before;
  bool MayRefuse = (node_fuzz::FailureHappened() && !FailedBefore) || Before + Count >= FormatMaximumSize / 2;
  if (Added != Count && !(Added == 0 && MayRefuse)) {
    node_fuzz::Fail("an append wrote other than it counted");
  }
  if (Text != nullptr && Text[Accumulator->TextLength] != 0) {
    node_fuzz::Fail("an append left the text unterminated");
  }
  // A measured string has no zero unit within its precision: the engine's
  // own search for one gives the same text.
  if ((FormatFlags & FMT_MEASURED_STRINGS) != 0 && Added == Count && Count > 0) {
    std::vector<CHAR16> Searched(Count + 1);
    FormatToBuffer(Searched.data(), Count + 1, FMT_WIDE_OUTPUT | FMT_WIDE_FORMAT, Format, Arguments);
    if (!std::equal(Searched.begin(), Searched.end() - 1, Text + Before)) {
      node_fuzz::Fail("a printer gave a string a precision past its first zero unit");
    }
  }
  return Text;
}

namespace node_fuzz {

inline bool OutOfMemory(const devpath::Failure &Error) {
  return Error.OutOfMemory;
}

// Texts the readers take as something else, so that each round changes them
// anew: an ACPI node whose HID is no PNP id prints its number, which "Acpi"
// reads as three letters and a product number; File(NAME) is read as the
// file NAME, which prints without it, so that a nesting of them peels one a
// round.
inline bool HasDriftingForm(std::u16string_view Text) {
  return Text.find(u"Acpi(0x") != std::u16string_view::npos ||
         Text.find(u"File(") != std::u16string_view::npos;
}

// Rounds of reading and printing after which every other text has settled.
constexpr int kSettlingRounds = 4;

// Reads the text, prints what it read, and so on until the text prints back
// unchanged. A failed allocation may stop the check anywhere, but only when
// the chosen one has failed.
inline void CheckTextSettles(std::u16string Text, devpath::RenderFlags Flags) {
  for (int Round = 0; Round < kSettlingRounds; Round++) {
    if (HasDriftingForm(Text)) {
      return;
    }
    devpath::Result<devpath::DevicePath> Read = devpath::TextToPath(Text);
    if (!Read.Ok()) {
      if (OutOfMemory(*Read.Error) && !FailureHappened()) {
        Fail("reading a text ran out of memory without a failed allocation");
      }
      return;
    }
    devpath::Result<devpath::DevicePath> Printed = devpath::RenderPath(Read.Value.Data, Flags);
    if (!Printed.Ok()) {
      if (!OutOfMemory(*Printed.Error) || !FailureHappened()) {
        Fail("a path read from text does not print");
      }
      return;
    }
    if (Printed.Value.Text == Text) {
      return;
    }
    Text = Printed.Value.Text;
  }
  Fail("a text does not settle after reading and printing it again and again");
}

// The end-of-instance node prints as the separator "," and has no text form
// of its own.
inline void CheckNodeTextSettles(std::span<const uint8_t> Node) {
  if (Node[0] == END_DEVICE_PATH_TYPE) {
    return;
  }
  for (bool AllowShortcuts : {false, true}) {
    devpath::RenderFlags Flags{false, AllowShortcuts};
    std::optional<std::u16string> First = devpath::RenderNode(Node, Flags);
    if (!First) {
      if (!FailureHappened()) {
        Fail("a node's text failed without a failed allocation");
      }
      return;
    }
    CheckTextSettles(*First, Flags);
  }
}

}  // namespace node_fuzz
