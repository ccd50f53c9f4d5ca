// The host library's walks with the pool failing at each of their allocations
// in turn: every run either gives the whole result, or fails naming where, and
// none leaks.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "common/sim_fixture.h"
#include "devpath_core.h"

namespace {

// The separator counts as a node of its own, which gives six nodes before the end: 1 and 2 at
// offsets 0 and 6, the separator at 14, then 18, 42 and 48.
const std::u16string kText =
    u"Pci(0x1C,0x0)/Ctrl(0x2),MemoryMapped(0xB,0x10000,0x1FFFF)/Pci(0x1,0x2)/BMC(0x1,0x2)";

class DevpathWalks : public SimFirmwareTest {
 protected:
  // Checks one run of a walk: whole when the armed failure was never reached,
  // otherwise a failure whose message has Expected.
  template <typename T>
  void ExpectWholeOrFailed(const devpath::Result<T> &Result, const T &Whole, const std::string &Expected) {
    // A failure still armed after the run was not reached, so the walk had all its memory and must
    // be whole. Otherwise it was used up, and success would mean that a failed allocation went
    // unnoticed.
    if (Pool().FailureArmed()) {
      ASSERT_TRUE(Result.Ok()) << Result.Error->Message;
      EXPECT_EQ(Result.Value, Whole);
      return;
    }
    ASSERT_FALSE(Result.Ok()) << "a run whose allocation failed reported success";
    EXPECT_NE(Result.Error->Message.find(Expected), std::string::npos) << Result.Error->Message;
    EXPECT_EQ(Result.Value, T{}) << "a failed walk hands back no partial value";
  }

  devpath::Bytes Path() {
    devpath::Result<devpath::DevicePath> Built = devpath::TextToPath(kText);
    // EXPECT and not ASSERT, because ASSERT can only be used in a function returning void.
    EXPECT_TRUE(Built.Ok());
    return Built.Value.Data;
  }

  // A walk's bytes and text, for comparing whole runs.
  static devpath::Result<std::u16string> Flattened(const devpath::Result<devpath::DevicePath> &Walk) {
    std::u16string Hex;
    for (char Digit : devpath::ToHex(Walk.Value.Data)) {
      Hex += char16_t(Digit);
    }
    // A failed walk has neither bytes nor text and must flatten to an empty string, since the
    // check compares it with T{}. The bar alone would make it look like a partial value.
    return {Walk.Value.Text.empty() && Hex.empty() ? u"" : Hex + u"|" + Walk.Value.Text, Walk.Error,
            Walk.Warnings};
  }
};

TEST_F(DevpathWalks, TextToPathFailsAtTheNodeWhoseAllocationFailed) {
  // Taken before the failing runs begin, with the pool still working.
  const std::u16string Whole = Flattened(devpath::TextToPath(kText)).Value;
  std::vector<std::string> Failures;
  size_t Runs = RunWithEachAllocationFailing([&] {
    devpath::Result<devpath::DevicePath> Walk = devpath::TextToPath(kText);
    ExpectWholeOrFailed(Flattened(Walk), Whole, "out of memory");
    if (!Walk.Ok()) {
      EXPECT_TRUE(Walk.Error->OutOfMemory);
      // Keeps what stands before the first colon, such as "character 1", so the places can be
      // looked up whatever follows.
      Failures.push_back(Walk.Error->Message.substr(0, Walk.Error->Message.find(':')));
    }
  });
  EXPECT_GT(Runs, 5u) << "each node is an allocation";
  // Every node's building or printing fails in some run, the first and the
  // last among them.
  EXPECT_NE(std::find(Failures.begin(), Failures.end(), "character 1"), Failures.end());
  // BMC starts here: the parts before it take 14, 10, 34 and 13 characters with their separators,
  // 71 in all.
  EXPECT_NE(std::find(Failures.begin(), Failures.end(), "character 72"), Failures.end());
}

TEST_F(DevpathWalks, RenderPathFailsAtTheNodeWhosePrintingFailed) {
  const devpath::Bytes Binary = Path();
  const std::u16string Whole = Flattened(devpath::RenderPath(Binary)).Value;
  ASSERT_EQ(devpath::RenderPath(Binary).Value.Text,
            u"Pci(0x1C,0x0)/Ctrl(0x2),MemoryMapped(0xB,0x10000,0x1FFFF)/Pci(0x1,0x2)/BMC(0x1,0x2)");
  std::vector<std::string> Failures;
  RunWithEachAllocationFailing([&] {
    devpath::Result<devpath::DevicePath> Rendered = devpath::RenderPath(Binary);
    ExpectWholeOrFailed(Flattened(Rendered), Whole, "out of memory printing it");
    if (!Rendered.Ok()) {
      Failures.push_back(Rendered.Error->Message);
    }
  });
  // Printing and reading back each node allocates: every node fails in some run.
  for (const char *Node : {"node 1 at byte offset 0 (0x0)", "node 2 at byte offset 6 (0x6)",
                           "node 4 at byte offset 18 (0x12)", "node 6 at byte offset 48 (0x30)"}) {
    // The whole message must match, so the failure has to be reported at the right number and
    // offset and as one of printing.
    EXPECT_NE(std::find(Failures.begin(), Failures.end(), std::string(Node) + ": out of memory printing it"),
              Failures.end())
        << Node;
  }
}

TEST_F(DevpathWalks, DecodeLoadOptionFailsAtThePathWhosePrintingFailed) {
  const devpath::Bytes Binary = Path();
  // A bare load option: attributes 1, then the list length, low byte first. The length is that of
  // one path for now and is replaced below.
  devpath::Bytes Option = {1, 0, 0, 0, uint8_t(Binary.size()), uint8_t(Binary.size() >> 8)};
  // The count of 5 takes in the written-out terminator, which a plain literal would lose.
  for (char16_t Unit : std::u16string(u"Boot\0", 5)) {
    Option.insert(Option.end(), {uint8_t(Unit), uint8_t(Unit >> 8)});
  }
  Option.insert(Option.end(), Binary.begin(), Binary.end());
  Option.insert(Option.end(), Binary.begin(), Binary.end());  // a second path
  // Only the low byte is rewritten, so the two paths together must stay below 256 bytes.
  Option[4] = uint8_t(2 * Binary.size());
  const std::u16string Whole = devpath::RenderPath(Binary).Value.Text;
  size_t Runs = RunWithEachAllocationFailing([&] {
    devpath::Result<devpath::LoadOption> Decoded =
        devpath::DecodeLoadOption(Option, devpath::VariableFraming::Bare, {});
    std::u16string Texts;
    // A semicolon follows each path, so the expected text shows that both were decoded. After a
    // failure the list must be empty, or Texts would count as a partial value.
    for (const devpath::DevicePath &Each : Decoded.Value.Paths) {
      Texts += Each.Text + u";";
    }
    devpath::Result<std::u16string> Text{Texts, Decoded.Error, Decoded.Warnings};
    ExpectWholeOrFailed(Text, Whole + u";" + Whole + u";", ": out of memory printing it");
  });
  EXPECT_GE(Runs, 3u) << "each path has its own walk";
}

TEST_F(DevpathWalks, RenderNodeIsNulloptWhenThePoolFails) {
  const devpath::Bytes Pci = {1, 1, 6, 0, 0, 0x1C};
  RunWithEachAllocationFailing([&] {
    std::optional<std::u16string> Text = devpath::RenderNode(Pci, {});
    // Comparing the two flags checks both directions: text when the failure was not reached, and
    // nullopt when it was.
    EXPECT_EQ(Text.has_value(), Pool().FailureArmed());
    if (Text) {
      EXPECT_EQ(*Text, u"Pci(0x1C,0x0)");
    }
  });
}

}  // namespace
