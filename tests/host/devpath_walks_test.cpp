// The host library's walks with the pool failing at each of their allocations
// in turn: every run either gives the whole result, or fails naming where, and
// none leaks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/sim_fixture.h"
#include "devpath.h"

namespace {

const std::u16string kText =
    u"Pci(0x1C,0x0)/Ctrl(0x2),MemoryMapped(0xB,0x10000,0x1FFFF)/Pci(0x1,0x2)/BMC(0x1,0x2)";

class DevpathWalks : public SimFirmwareTest {
 protected:
  // Checks one run of a walk: whole when the armed failure was never reached,
  // otherwise a failure whose message has Expected.
  template <typename T>
  void ExpectWholeOrFailed(const devpath::Result<T> &Result, const T &Whole, const std::string &Expected) {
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
    devpath::Result<devpath::Bytes> Built = devpath::TextToPath(kText);
    EXPECT_TRUE(Built.Ok());
    return Built.Value;
  }
};

TEST_F(DevpathWalks, TextToPathFailsAtTheNodeWhoseAllocationFailed) {
  const devpath::Bytes Whole = Path();
  size_t Runs = RunWithEachAllocationFailing(
      [&] { ExpectWholeOrFailed(devpath::TextToPath(kText), Whole, "out of memory building"); });
  EXPECT_GT(Runs, 5u) << "each node is an allocation";
}

TEST_F(DevpathWalks, RenderPathFailsAtTheNodeWhosePrintingFailed) {
  const devpath::Bytes Binary = Path();
  const std::u16string Whole = devpath::RenderPath(Binary, {}).Value.Text;
  ASSERT_EQ(Whole, u"Pci(0x1C,0x0)/Ctrl(0x2),MemoryMapped(0xB,0x10000,0x1FFFF)/Pci(0x1,0x2)/BMC(0x1,0x2)");
  std::vector<std::string> Failures;
  RunWithEachAllocationFailing([&] {
    devpath::Result<devpath::RenderedPath> Rendered = devpath::RenderPath(Binary, {});
    devpath::Result<std::u16string> Text{Rendered.Value.Text, Rendered.Error, Rendered.Warnings};
    ExpectWholeOrFailed(Text, Whole, "out of memory printing it");
    if (!Rendered.Ok()) {
      Failures.push_back(Rendered.Error->Message);
    }
  });
  // The accumulator is allocated for the first node and again for each node
  // longer than all before it: Ctrl (8 bytes) and MemoryMapped (24).
  EXPECT_EQ(Failures,
            (std::vector<std::string>{"node 0 at byte offset 0 (0x0): out of memory printing it",
                                      "node 1 at byte offset 6 (0x6): out of memory printing it",
                                      "node 3 at byte offset 18 (0x12): out of memory printing it"}));
}

TEST_F(DevpathWalks, DecodeLoadOptionFailsAtThePathWhosePrintingFailed) {
  const devpath::Bytes Binary = Path();
  devpath::Bytes Option = {1, 0, 0, 0, uint8_t(Binary.size()), uint8_t(Binary.size() >> 8)};
  for (char16_t Unit : std::u16string(u"Boot\0", 5)) {
    Option.insert(Option.end(), {uint8_t(Unit), uint8_t(Unit >> 8)});
  }
  Option.insert(Option.end(), Binary.begin(), Binary.end());
  Option.insert(Option.end(), Binary.begin(), Binary.end());  // a second path
  Option[4] = uint8_t(2 * Binary.size());
  const std::u16string Whole = devpath::RenderPath(Binary, {}).Value.Text;
  size_t Runs = RunWithEachAllocationFailing([&] {
    devpath::Result<devpath::LoadOption> Decoded =
        devpath::DecodeLoadOption(Option, devpath::VariableFraming::Bare, {});
    std::u16string Texts;
    for (const devpath::RenderedPath &Each : Decoded.Value.Paths) {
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
    EXPECT_EQ(Text.has_value(), Pool().FailureArmed());
    if (Text) {
      EXPECT_EQ(*Text, u"Pci(0x1C,0x0)");
    }
  });
}

}  // namespace
