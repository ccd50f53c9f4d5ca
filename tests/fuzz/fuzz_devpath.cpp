// Arbitrary bytes to the devpath tool's binary walker and load-option decoder:
// whatever the input, they must report or render, never crash, read past it
// or leak.
#include <cstddef>
#include <cstdint>
#include <span>

#include "devpath.h"
#include "node_fuzz_pool.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size) {
  node_fuzz::InstallPool();
  std::span<const uint8_t> Input(Data, Size);
  bool DisplayOnly = Size > 0 && (Data[0] & 1);
  devpath::RenderFlags Flags{DisplayOnly, !DisplayOnly};

  devpath::Result<devpath::RenderedPath> Path = devpath::RenderPath(Input, Flags);
  if (Path.Ok()) {
    // What the walker printed must convert back without fault.
    devpath::TextToPath(Path.Value.Text);
  }
  devpath::DecodeLoadOption(Input, devpath::VariableFraming::Automatic, Flags);
  node_fuzz::ExpectNoLiveBuffers();
  return 0;
}
