// Arbitrary bytes to the host library's walkers, after a first byte that may
// choose an allocation to fail (node_fuzz_pool.h): the binary walker and the
// load-option decoder take the bytes as they are, the text walker takes them
// as UTF-16LE pairs. Whatever the input, each must report or render, never
// crash, read past it or leak; a walk fails for want of memory exactly when
// an allocation failed during it. A path read from text is a fixed point: rendered, read and rendered again,
// it gives the same text and the same bytes.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "devpath.h"
#include "node_fuzz_pool.h"

namespace {

// Runs one walk: it may fail for want of memory only when the chosen
// allocation failed, and must fail when it failed during the walk. Returns
// the result when it is usable.
template <typename Walk>
auto Checked(Walk Run) {
  bool FailedBefore = node_fuzz::FailureHappened();
  auto Result = Run();
  bool FailedDuring = node_fuzz::FailureHappened() && !FailedBefore;
  if (Result.Ok() && FailedDuring) {
    node_fuzz::Fail("a walk whose allocation failed reported success");
  }
  if (!Result.Ok() && Result.Error->Message.find("out of memory") != std::string::npos && !FailedDuring) {
    node_fuzz::Fail("a walk ran out of memory without a failed allocation");
  }
  return Result;
}

void CheckTextWalk(std::span<const uint8_t> Input, devpath::RenderFlags Flags) {
  std::u16string Text;
  for (size_t Index = 0; Index + 1 < Input.size(); Index += 2) {
    Text += static_cast<char16_t>(Input[Index] | Input[Index + 1] << 8);
  }
  devpath::Result<devpath::Bytes> Path = Checked([&] { return devpath::TextToPath(Text); });
  if (!Path.Ok()) {
    return;
  }
  devpath::Result<devpath::RenderedPath> First =
      Checked([&] { return devpath::RenderPath(Path.Value, Flags); });
  if (!First.Ok()) {
    return;
  }
  // A generic end node inside the text ends the path early, and the short
  // forms need not read back: neither text survives, nothing is compared.
  if (First.Value.Length != Path.Value.size() || Flags.DisplayOnly) {
    return;
  }
  devpath::Result<devpath::Bytes> Read = Checked([&] { return devpath::TextToPath(First.Value.Text); });
  if (!Read.Ok()) {
    return;
  }
  devpath::Result<devpath::RenderedPath> Second =
      Checked([&] { return devpath::RenderPath(Read.Value, Flags); });
  if (!Second.Ok()) {
    return;
  }
  devpath::Result<devpath::Bytes> Again = Checked([&] { return devpath::TextToPath(Second.Value.Text); });
  if (!Again.Ok()) {
    return;
  }
  if (Second.Value.Text != First.Value.Text || Again.Value != Read.Value) {
    node_fuzz::Fail("a rendered path is not a fixed point of reading and rendering");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size) {
  node_fuzz::InstallPool();
  std::span<const uint8_t> Input = node_fuzz::ChooseFailure(Data, Size);
  bool DisplayOnly = !Input.empty() && (Input[0] & 1);
  devpath::RenderFlags Flags{DisplayOnly, !DisplayOnly};

  devpath::Result<devpath::RenderedPath> Path = Checked([&] { return devpath::RenderPath(Input, Flags); });
  if (Path.Ok()) {
    // Arbitrary bytes may print as text that does not read back (an empty
    // path, a separator first); reading it must still be safe.
    Checked([&] { return devpath::TextToPath(Path.Value.Text); });
  }
  Checked([&] { return devpath::DecodeLoadOption(Input, devpath::VariableFraming::Automatic, Flags); });
  CheckTextWalk(Input, Flags);
  node_fuzz::ExpectNoLiveBuffers();
  return 0;
}
