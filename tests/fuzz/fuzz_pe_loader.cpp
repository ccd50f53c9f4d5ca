// Feeds arbitrary bytes to the PE32+ loader. A loaded image is only mapped,
// relocated and released; its entry point is never called.
#include "host/pe/pe_loader.h"

#include <cstddef>
#include <cstdint>
#include <span>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size) {
  pe::LoadResult result = pe::LoadImage(std::span<const uint8_t>(Data, Size));
  if (result.Image == nullptr && result.Error.empty()) {
    __builtin_trap();  // every refusal must say why
  }
  return 0;
}
