/*
 * Redirects the driver's global service pointers to a simulated firmware around each test and
 * turns the pool's accounting into test failures. SetUp must run first, since TearDown writes back
 * what it saved. The end-of-test check and the allocation sweep both report through
 * ReportNewProblems, whose shared counter keeps a problem from being reported twice.
 */
#include "common/sim_fixture.h"

#include <vector>

#include "support/memory.h"

namespace {

// A body that still reaches its failing allocation after this many runs is
// taken to allocate without end.
constexpr size_t kMostRuns = 100000;

}  // namespace

void SimFirmwareTest::SetUp() {
  SavedBootServices = gBootServices;
  SavedRuntimeServices = gRuntimeServices;
  SavedPcdProtocol = gPcdProtocol;
  gBootServices = Firmware.SystemTable()->BootServices;
  // SetPoolServices hands back the previous table, which TearDown reinstalls.
  SavedPoolServices = SetPoolServices(gBootServices);
  gRuntimeServices = Firmware.SystemTable()->RuntimeServices;
  gPcdProtocol = nullptr;
}

void SimFirmwareTest::TearDown() {
  ExpectPoolClean("at the end of the test");
  gBootServices = SavedBootServices;
  SetPoolServices(SavedPoolServices);
  gRuntimeServices = SavedRuntimeServices;
  gPcdProtocol = SavedPcdProtocol;
}

void SimFirmwareTest::ExpectPoolClean(const std::string &When) {
  if (Pool().LiveCount() != 0) {
    ADD_FAILURE() << When << ": the pool still holds " << Pool().LiveCount() << " buffers ("
                  << Pool().LiveBytes() << " bytes): leaked";
  }
  ReportNewProblems(When);
}

void SimFirmwareTest::ReportNewProblems(const std::string &When) {
  std::vector<std::string> Problems = Pool().Problems();
  // The list is treated as growing only at its end, so entries below ProblemsReported were already
  // reported.
  for (size_t Index = ProblemsReported; Index < Problems.size(); Index++) {
    ADD_FAILURE() << When << ": pool problem: " << Problems[Index];
  }
  ProblemsReported = Problems.size();
}

size_t SimFirmwareTest::RunWithEachAllocationFailing(const std::function<void()> &Body) {
  for (size_t Failing = 1; Failing <= kMostRuns; Failing++) {
    // Buffers the test already holds are allowed; only a change in the count fails.
    size_t LiveBefore = Pool().LiveCount();
    Pool().FailNthAllocation(Failing);
    Body();
    // Read before the disarming call below, which would hide whether the failure fired.
    bool Reached = !Pool().FailureArmed();
    Pool().FailNthAllocation(0);
    std::string When = "with allocation " + std::to_string(Failing) + " failing";
    if (Pool().LiveCount() != LiveBefore) {
      ADD_FAILURE() << When << ": the pool held " << LiveBefore << " buffers before the run and "
                    << Pool().LiveCount() << " after it";
    }
    ReportNewProblems(When);
    // A body making three allocations fails in runs 1 to 3; run 4 leaves the failure armed and
    // returns 4.
    if (!Reached) {
      return Failing;
    }
  }
  ADD_FAILURE() << "the body still allocated after " << kMostRuns << " runs";
  return kMostRuns;
}
