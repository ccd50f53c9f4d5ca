#include "support/memory.h"

#include <gtest/gtest.h>

#include <array>

namespace {

struct CopyCase {
  const char *Name;
  size_t SourceOffset;
  size_t DestinationOffset;
  size_t Count;
  std::array<UINT8, 5> Expected;
};

constexpr CopyCase kOverlapCopies[] = {
    {"source below destination copies backwards", 0, 1, 4, {1, 1, 2, 3, 4}},
    {"source above destination copies forwards", 1, 0, 4, {2, 3, 4, 5, 5}},
    {"zero count copies nothing", 0, 1, 0, {1, 2, 3, 4, 5}},
    {"same region is unchanged", 0, 0, 5, {1, 2, 3, 4, 5}},
};

TEST(CopyBytes, OverlappingRegions) {
  for (const auto &c : kOverlapCopies) {
    std::array<UINT8, 5> bytes = {1, 2, 3, 4, 5};
    VOID *result = CopyBytes(bytes.data() + c.DestinationOffset, bytes.data() + c.SourceOffset, c.Count);
    EXPECT_EQ(result, bytes.data() + c.DestinationOffset) << c.Name;
    EXPECT_EQ(bytes, c.Expected) << c.Name;
  }
}

}  // namespace
