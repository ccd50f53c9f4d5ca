// Arbitrary bytes to the devpath tool's binary walker and load-option decoder:
// whatever the input, they must report or render, never crash, read past it
// or leak.
#include <cstddef>
#include <cstdint>
#include <span>

#include "load_option.h"
#include "node_fuzz_pool.h"
#include "path_binary.h"
#include "path_text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size) {
  node_fuzz::InstallPool();
  std::span<const uint8_t> Input(Data, Size);
  bool DisplayOnly = Size > 0 && (Data[0] & 1);
  devpath::RenderFlags Flags{DisplayOnly, !DisplayOnly};

  devpath::PathRendering Path = devpath::RenderPath(Input, Flags);
  if (Path.Error.empty()) {
    // What the walker printed must convert back without fault.
    devpath::TextToPath(Path.Text);
  }
  devpath::DecodeLoadOption(Input, devpath::VariableFraming::Automatic, Flags);
  node_fuzz::ExpectNoLiveBuffers();
  return 0;
}
