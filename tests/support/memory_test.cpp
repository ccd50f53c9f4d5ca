/*
 * Checks byte copying and clearing on plain arrays, and the boot pool helpers against simulated
 * firmware. The array tests also look at the bytes around the target, so a stray write fails as
 * surely as a wrong value. The pool tests share a fixture that supplies a simulated pool and a
 * trace of firmware calls; they ask the pool which buffers are live and count calls in the trace
 * to establish who owns a buffer. A test has to free what it receives, because a leftover buffer
 * would upset later live counts.
 */
#include "support/memory.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <functional>
#include <vector>

#include "common/sim_fixture.h"

namespace {

// Both offsets index one array holding 1 to 5, and Expected is that whole array after the copy,
// not just the copied part.
struct CopyCase {
  const char *Name;
  size_t SourceOffset;
  size_t DestinationOffset;
  size_t Count;
  std::array<UINT8, 5> Expected;
};

// The first case shows why direction matters: copying upwards from offset 0 to 1 would reread
// bytes it had just written and give 1, 1, 1, 1, 1.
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

// Every source and destination offset within a unit and counts on both sides
// of the eight-byte step, overlapping or not, against a byte-wise reference.
TEST(CopyBytes, MatchesAByteWiseCopyForEveryAlignmentAndCount) {
  // Counts up to 20 cover no bytes, tails alone, and one or two eight-byte steps with a tail of up
  // to four. The highest byte written is at index 27, which leaves the end of the 40-byte array to
  // reveal overruns.
  for (size_t Count = 0; Count <= 20; Count++) {
    for (size_t From = 0; From < 9; From++) {
      for (size_t To = 0; To < 9; To++) {
        std::array<UINT8, 40> Bytes, Expected;
        for (size_t Index = 0; Index < Bytes.size(); Index++) {
          // The values 1 to 40 are distinct, so a byte taken from the wrong place cannot pass
          // unnoticed.
          Bytes[Index] = static_cast<UINT8>(Index + 1);
        }
        Expected = Bytes;
        // The source is saved before Expected changes; otherwise the reference loop would itself
        // go wrong on overlapping ranges.
        std::vector<UINT8> Source(Expected.begin() + From, Expected.begin() + From + Count);
        for (size_t Index = 0; Index < Count; Index++) {
          Expected[To + Index] = Source[Index];
        }
        EXPECT_EQ(CopyBytes(Bytes.data() + To, Bytes.data() + From, Count), Bytes.data() + To);
        ASSERT_EQ(Bytes, Expected) << "count " << Count << " from " << From << " to " << To;
      }
    }
  }
}

TEST(CopyBytes, ThirteenBytesBetweenSeparateBuffersTouchNothingElse) {
  const UINT8 Source[13] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13};
  UINT8 Destination[16];
  std::memset(Destination, 0xEE, sizeof(Destination));
  // Thirteen bytes are one eight-byte step and five more. They land at indexes 1 to 13, so 0, 14
  // and 15 act as guards.
  CopyBytes(Destination + 1, Source, sizeof(Source));
  EXPECT_EQ(Destination[0], 0xEE);
  EXPECT_EQ(std::memcmp(Destination + 1, Source, sizeof(Source)), 0);
  EXPECT_EQ(Destination[14], 0xEE);
  EXPECT_EQ(Destination[15], 0xEE);
}

TEST(ZeroBytes, ClearsExactlyCountBytesAtAnyAlignment) {
  for (size_t Count = 0; Count <= 20; Count++) {
    for (size_t Offset = 0; Offset < 8; Offset++) {
      std::array<UINT8, 32> Bytes;
      Bytes.fill(0xEE);
      EXPECT_EQ(ZeroBytes(Bytes.data() + Offset, Count), Bytes.data() + Offset);
      for (size_t Index = 0; Index < Bytes.size(); Index++) {
        // With offset 3 and count 5, bytes 3 to 7 must be zero and the others keep 0xEE.
        bool Cleared = Index >= Offset && Index < Offset + Count;
        ASSERT_EQ(Bytes[Index], Cleared ? 0 : 0xEE)
            << "count " << Count << " offset " << Offset << " byte " << Index;
      }
    }
  }
}

class PoolRoutines : public SimFirmwareTest {
 protected:
  // A pool buffer holding Bytes.
  UINT8 *Holding(const std::vector<UINT8> &Bytes) {
    return static_cast<UINT8 *>(AllocateCopy(Bytes.size(), Bytes.data()));
  }

  static std::vector<UINT8> Contents(const VOID *Buffer, size_t Size) {
    const UINT8 *Bytes = static_cast<const UINT8 *>(Buffer);
    return std::vector<UINT8>(Bytes, Bytes + Size);
  }

  // Counts over the whole trace, so a test that has already made such calls must subtract an
  // earlier count.
  size_t CallsTo(const std::string &Service) const {
    size_t Count = 0;
    for (const sim::TraceEntry &Entry : Firmware.Trace()) {
      Count += Entry.Service == Service ? 1 : 0;
    }
    return Count;
  }
};

TEST_F(PoolRoutines, AllocateBootPoolAsksForBootServicesData) {
  VOID *Buffer = AllocateBootPool(24);
  ASSERT_NE(Buffer, nullptr);
  EXPECT_TRUE(Pool().IsLive(Buffer));
  // Reads the newest trace entry, so no other traced call may come between the allocation and this
  // check.
  EXPECT_EQ(Firmware.Trace().back().Arguments[0], "EfiBootServicesData");
  FreeBootPool(Buffer);
  // Any wrong memory type is a pool problem, which the fixture reports.
}

TEST_F(PoolRoutines, AllocateCopyCopiesTheGivenSize) {
  const UINT8 Source[] = {9, 8, 7, 6, 5};
  VOID *Copy = AllocateCopy(sizeof(Source), Source);
  ASSERT_NE(Copy, nullptr);
  EXPECT_EQ(Contents(Copy, sizeof(Source)), Contents(Source, sizeof(Source)));
  FreeBootPool(Copy);

  VOID *Empty = AllocateCopy(0, nullptr);  // reads no source byte
  EXPECT_NE(Empty, nullptr);
  FreeBootPool(Empty);
}

TEST_F(PoolRoutines, AllocationsGiveNullWhenThePoolFails) {
  const UINT8 Source[] = {1};
  const std::function<VOID *()> kAllocations[] = {[] { return AllocateBootPool(8); },
                                                  [&] { return AllocateCopy(sizeof(Source), Source); }};
  for (const auto &Allocate : kAllocations) {
    std::vector<bool> Null;
    // The body runs twice: once with its single allocation failing and once with none failing.
    // Null lives outside the lambda and gathers both outcomes in order.
    EXPECT_EQ(RunWithEachAllocationFailing([&] {
                VOID *Buffer = Allocate();
                Null.push_back(Buffer == nullptr);
                if (Buffer != nullptr) {
                  FreeBootPool(Buffer);
                }
              }),
              2u);
    EXPECT_EQ(Null, (std::vector<bool>{true, false}));
  }
}

struct ReallocateCase {
  const char *Name;
  std::vector<UINT8> Old;  // empty: no old buffer
  size_t NewSize;
  std::vector<UINT8> Expected;
};

TEST_F(PoolRoutines, ReallocateKeepsThePrefixZeroesTheRestAndFreesTheOld) {
  const ReallocateCase kCases[] = {
      {"grow", {1, 2, 3, 4}, 8, {1, 2, 3, 4, 0, 0, 0, 0}},
      {"shrink", {1, 2, 3, 4, 5, 6, 7, 8}, 4, {1, 2, 3, 4}},
      {"same size", {1, 2, 3}, 3, {1, 2, 3}},
      {"to nothing", {1, 2, 3}, 0, {}},
      {"no old buffer", {}, 16, std::vector<UINT8>(16, 0)},
  };
  for (const ReallocateCase &C : kCases) {
    SCOPED_TRACE(C.Name);
    UINT8 *Old = C.Old.empty() ? nullptr : Holding(C.Old);
    // Taken inside the loop because the trace keeps the frees of earlier cases.
    size_t FreesBefore = CallsTo("FreePool");
    VOID *New = ReallocateBootPool(C.Old.size(), C.NewSize, Old);
    // A new size of zero must also give a real buffer, so null means failure only.
    ASSERT_NE(New, nullptr);
    EXPECT_EQ(Contents(New, C.NewSize), C.Expected);
    EXPECT_EQ(Pool().LiveCount(), 1u) << "the old buffer is released";
    EXPECT_EQ(CallsTo("FreePool") - FreesBefore, Old == nullptr ? 0u : 1u);
    FreeBootPool(New);
  }
}

TEST_F(PoolRoutines, FailedReallocateLeavesTheOldBufferToTheCaller) {
  UINT8 *Old = Holding({1, 2, 3, 4});
  Pool().FailNthAllocation(1);
  EXPECT_EQ(ReallocateBootPool(4, 8, Old), nullptr);
  EXPECT_TRUE(Pool().IsLive(Old));
  EXPECT_EQ(Contents(Old, 4), (std::vector<UINT8>{1, 2, 3, 4}));
  EXPECT_EQ(CallsTo("FreePool"), 0u);
  // Freeing through the firmware service itself confirms that the old buffer is still a valid
  // allocation.
  EXPECT_EQ(gBootServices->FreePool(Old), EFI_SUCCESS);
}

}  // namespace
