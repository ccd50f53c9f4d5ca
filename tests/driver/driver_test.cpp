// The start-up hook's unit logic on the host build of the core, where the
// sanitizers watch it. Its scenarios run on the real image in driver_image_test.
#include <gtest/gtest.h>

#include <string>

#include "common/sim_fixture.h"
#include "host/sim/names.h"
#include "host/sim/platform.h"

namespace {

class DriverUnit : public SimFirmwareTest {
 protected:
  // The service is tested first, so the first argument is read only for LocateProtocol entries and
  // not for calls that may have none.
  size_t PcdLookups() const {
    size_t Count = 0;
    for (const sim::TraceEntry &Entry : Firmware.Trace()) {
      Count += Entry.Service == "LocateProtocol" && Entry.Arguments[0] == "PcdProtocol" ? 1 : 0;
    }
    return Count;
  }

  // Built after the base class, so the Firmware it refers to already exists.
  sim::Platform Platform{Firmware};
};

// The lookup count tells the two cases apart: it goes from 1 to 2 after the failed lookup and
// stays at 2 once an interface is cached.
TEST_F(DriverUnit, GetPcdProtocolRetriesAfterAFailedLookupThenCaches) {
  EXPECT_EQ(GetPcdProtocol(), nullptr);
  EXPECT_EQ(gPcdProtocol, nullptr);
  EXPECT_EQ(PcdLookups(), 1u);

  Platform.InstallPcd();
  PCD_PROTOCOL *Found = GetPcdProtocol();
  EXPECT_EQ(Found, Platform.PcdInstances()[0]);
  EXPECT_EQ(PcdLookups(), 2u) << "a null cache is looked up again";

  EXPECT_EQ(GetPcdProtocol(), Found);
  EXPECT_EQ(PcdLookups(), 2u) << "a found interface is not looked up again";
}

TEST_F(DriverUnit, EntryThatCannotCreateItsEventReturnsTheErrorAndCallsNothingElse) {
  Platform.InstallPlatformService();
  Firmware.FailNextCreateEvent(EFI_OUT_OF_RESOURCES);
  // Taken after the platform's own installation, so the entries counted from here belong to
  // DriverEntry.
  size_t Start = Firmware.Trace().size();
  EXPECT_EQ(DriverEntry(Firmware.ImageHandle(), Firmware.SystemTable()), EFI_OUT_OF_RESOURCES);
  // Fatal on a mismatch, because the next check indexes the entry at Start.
  ASSERT_EQ(Firmware.Trace().size(), Start + 1);
  EXPECT_EQ(Firmware.Trace()[Start].Service, "CreateEvent");
  EXPECT_EQ(Firmware.LiveEventCount(), 0u);
}

TEST_F(DriverUnit, PolicyRunsOnceAndReadsAClearedBuffer) {
  Firmware.PoisonStackBeforeNotify(2);
  Platform.InstallPcd();
  // The last byte is at offset 251, so offset 252 can hold only what the driver's buffer held
  // before the read.
  std::vector<uint8_t> Short(252, 0);
  Short[243] = 1;
  Firmware.SetVariable(u"Setup", sim::kSetupVariableGuid, Short);
  EXPECT_EQ(DriverEntry(Firmware.ImageHandle(), Firmware.SystemTable()), EFI_SUCCESS);
  EXPECT_TRUE(Platform.TaggedCalls().empty());

  Platform.InstallPlatformService();
  EXPECT_EQ(Platform.TaggedCalls().size(), 1u);
  EXPECT_TRUE(Platform.TokenSets().empty()) << "a variable too short to reach offset 252 is a non-match";
  EXPECT_EQ(Firmware.LiveEventCount(), 0u);

  // This variable would match, so if the second installation ran the policy again, a token set
  // would show up as well as a second tagged call.
  std::vector<uint8_t> Match(295, 0);
  Match[243] = 1;
  Match[252] = 2;
  Firmware.SetVariable(u"Setup", sim::kSetupVariableGuid, Match);
  Platform.InstallPlatformService();
  EXPECT_EQ(Platform.TaggedCalls().size(), 1u) << "the closed event does not run again";
  EXPECT_TRUE(Platform.TokenSets().empty());
}

}  // namespace
