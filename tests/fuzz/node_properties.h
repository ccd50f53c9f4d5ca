// Properties of the printers and parsers that hold for every family, checked
// by the node fuzz targets (each includes this once; the target links with
// --wrap for AppendFormattedSlots, see CMakeLists.txt).
//
// - Count equals write: every append adds exactly the code units its counting
//   pass gave, or nothing when it cannot grow the accumulator.
// - The text form is a fixed point: a node's full text (DisplayOnly off) reads
//   back, and that node prints to the same text again, whose node has the same
//   bytes. A first round may lose what the text form does not carry (a
//   reserved byte, a truncated value); after it nothing may change.
#pragma once

#include <span>
#include <string>

#include "devpath.h"
#include "format/engine.h"
#include "node_fuzz_pool.h"

#define NODE_FUZZ_APPEND _Z20AppendFormattedSlotsP15TextAccumulatorPKDs15FormatArguments
#define NODE_FUZZ_JOIN(A, B) A##B
#define NODE_FUZZ_NAME(A, B) NODE_FUZZ_JOIN(A, B)

extern "C" CHAR16 *NODE_FUZZ_NAME(__real_, NODE_FUZZ_APPEND)(TextAccumulator *Accumulator,
                                                             const CHAR16 *Format, FormatArguments Arguments);

extern "C" CHAR16 *NODE_FUZZ_NAME(__wrap_, NODE_FUZZ_APPEND)(TextAccumulator *Accumulator,
                                                             const CHAR16 *Format,
                                                             FormatArguments Arguments) {
  UINTN Count =
      FormatToBuffer(nullptr, 0, FMT_WIDE_OUTPUT | FMT_WIDE_FORMAT | FMT_COUNT_ONLY, Format, Arguments);
  UINTN Before = Accumulator->TextLength;
  bool FailedBefore = node_fuzz::FailureHappened();
  CHAR16 *Text = NODE_FUZZ_NAME(__real_, NODE_FUZZ_APPEND)(Accumulator, Format, Arguments);
  UINTN Added = Accumulator->TextLength - Before;
  bool MayRefuse = (node_fuzz::FailureHappened() && !FailedBefore) || Before + Count >= FormatMaximumSize / 2;
  if (Added != Count && !(Added == 0 && MayRefuse)) {
    node_fuzz::Fail("an append wrote other than it counted");
  }
  if (Text != nullptr && Text[Accumulator->TextLength] != 0) {
    node_fuzz::Fail("an append left the text unterminated");
  }
  return Text;
}

namespace node_fuzz {

inline bool OutOfMemory(const devpath::Failure &Error) {
  return Error.Message.find("out of memory") != std::string::npos;
}

// Checks the fixed point from one node's bytes. A failed allocation may stop
// the check anywhere, but only when the chosen one has failed.
// The end-of-instance node prints as the separator "," and has no text form
// of its own.
inline void CheckTextFixedPoint(std::span<const uint8_t> Node) {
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
    devpath::Result<devpath::Bytes> Read = devpath::TextToPath(*First);
    if (!Read.Ok()) {
      if (!OutOfMemory(*Read.Error) || !FailureHappened()) {
        Fail("a printed node text does not read back");
      }
      return;
    }
    devpath::Result<devpath::RenderedPath> Second = devpath::RenderPath(Read.Value, Flags);
    if (!Second.Ok()) {
      if (!OutOfMemory(*Second.Error) || !FailureHappened()) {
        Fail("the node read back from its text does not print");
      }
      return;
    }
    if (Second.Value.Text != *First) {
      Fail("the text of a node read back from its text differs");
    }
    devpath::Result<devpath::Bytes> Again = devpath::TextToPath(Second.Value.Text);
    if (Again.Ok() ? Again.Value != Read.Value : !OutOfMemory(*Again.Error) || !FailureHappened()) {
      Fail("a stable text reads back to other bytes");
    }
  }
}

}  // namespace node_fuzz
