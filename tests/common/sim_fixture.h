// SimFirmwareTest: the fixture of every test that reaches the pool or other
// firmware services.
//
// - SetUp points the driver's gBootServices and gRuntimeServices and the pool
//   routines at a fresh simulated firmware (`Firmware`) and clears the cached
//   gPcdProtocol.
// - TearDown fails the test when the pool still holds live buffers or has
//   seen a problem (double free, foreign free, wrong memory type), then puts
//   the four pointers back as they were.
// - RunWithEachAllocationFailing sweeps a body over every allocation it makes.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <functional>
#include <string>

#include "driver/driver.h"
#include "host/sim/firmware.h"

class SimFirmwareTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  sim::Pool &Pool() { return Firmware.GetPool(); }

  // Adds a test failure, prefixed by When, for every live pool buffer and
  // every pool problem not reported before.
  void ExpectPoolClean(const std::string &When);

  // For N = 1, 2, ...: makes the N-th allocation of Body fail, runs Body
  // (which must release whatever it obtained) and checks that it left no more
  // live buffers than it found and caused no pool problem.
  // Stops after the first run that did not reach its failing allocation, and
  // returns the number of runs: one more than the allocations Body makes.
  size_t RunWithEachAllocationFailing(const std::function<void()> &Body);

  sim::Firmware Firmware;

 private:
  void ReportNewProblems(const std::string &When);

  EFI_BOOT_SERVICES *SavedBootServices = nullptr;
  EFI_BOOT_SERVICES *SavedPoolServices = nullptr;
  EFI_RUNTIME_SERVICES *SavedRuntimeServices = nullptr;
  PCD_PROTOCOL *SavedPcdProtocol = nullptr;
  size_t ProblemsReported = 0;
};
