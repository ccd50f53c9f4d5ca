// One stub per service slot, of the slot's own type, generated from the slot
// list; each fails the run naming its slot.
#include <iterator>
#include <string>

#include "host/sim/firmware_state.h"

namespace sim {

namespace {

// The three expansions below (enumerators, name strings, stub assignments) all come from this one
// list, so an index and its name cannot drift apart. An entry must be spelled exactly as the
// table's member, because the fill function writes to Table.Name.
#define SIM_BOOT_SLOTS(X)                \
  X(RaiseTPL)                            \
  X(RestoreTPL)                          \
  X(AllocatePages)                       \
  X(FreePages)                           \
  X(GetMemoryMap)                        \
  X(AllocatePool)                        \
  X(FreePool)                            \
  X(CreateEvent)                         \
  X(SetTimer)                            \
  X(WaitForEvent)                        \
  X(SignalEvent)                         \
  X(CloseEvent)                          \
  X(CheckEvent)                          \
  X(InstallProtocolInterface)            \
  X(ReinstallProtocolInterface)          \
  X(UninstallProtocolInterface)          \
  X(HandleProtocol)                      \
  X(RegisterProtocolNotify)              \
  X(LocateHandle)                        \
  X(LocateDevicePath)                    \
  X(InstallConfigurationTable)           \
  X(LoadImage)                           \
  X(StartImage)                          \
  X(Exit)                                \
  X(UnloadImage)                         \
  X(ExitBootServices)                    \
  X(GetNextMonotonicCount)               \
  X(Stall)                               \
  X(SetWatchdogTimer)                    \
  X(ConnectController)                   \
  X(DisconnectController)                \
  X(OpenProtocol)                        \
  X(CloseProtocol)                       \
  X(OpenProtocolInformation)             \
  X(ProtocolsPerHandle)                  \
  X(LocateHandleBuffer)                  \
  X(LocateProtocol)                      \
  X(InstallMultipleProtocolInterfaces)   \
  X(UninstallMultipleProtocolInterfaces) \
  X(CalculateCrc32)                      \
  X(CopyMem)                             \
  X(SetMem)                              \
  X(CreateEventEx)

#define SIM_RUNTIME_SLOTS(X)   \
  X(GetTime)                   \
  X(SetTime)                   \
  X(GetWakeupTime)             \
  X(SetWakeupTime)             \
  X(SetVirtualAddressMap)      \
  X(ConvertPointer)            \
  X(GetVariable)               \
  X(GetNextVariableName)       \
  X(SetVariable)               \
  X(GetNextHighMonotonicCount) \
  X(ResetSystem)               \
  X(UpdateCapsule)             \
  X(QueryCapsuleCapabilities)  \
  X(QueryVariableInfo)

#define SIM_SLOT_NAME(Name) #Name,

// Enumerators count from 0 in list order, so BootRaiseTPL is 0 and BootAllocatePool is 5, the same
// index as its string in kBootSlotNames. The enum is unscoped so that a value converts to the int
// Slot parameter of Missing.
enum BootSlot {
#define SIM_BOOT_ENUM(Name) Boot##Name,
  SIM_BOOT_SLOTS(SIM_BOOT_ENUM)
#undef SIM_BOOT_ENUM
};
constexpr const char *kBootSlotNames[] = {SIM_BOOT_SLOTS(SIM_SLOT_NAME)};

enum RuntimeSlot {
#define SIM_RUNTIME_ENUM(Name) Runtime##Name,
  SIM_RUNTIME_SLOTS(SIM_RUNTIME_ENUM)
#undef SIM_RUNTIME_ENUM
};
constexpr const char *kRuntimeSlotNames[] = {SIM_RUNTIME_SLOTS(SIM_SLOT_NAME)};

// Every slot after the header has a stub; the boot table's reserved slot is filled separately.
static_assert(std::size(kBootSlotNames) + 1 == (sizeof(EFI_BOOT_SERVICES) - sizeof(EFI_TABLE_HEADER)) / 8);
// This table has no reserved slot, hence no + 1: 14 names for 14 eight-byte slots. A service left
// out of the list stops the build here instead of leaving its slot unfilled.
static_assert(std::size(kRuntimeSlotNames) == (sizeof(EFI_RUNTIME_SERVICES) - sizeof(EFI_TABLE_HEADER)) / 8);

// Passed to Missing as a type, so a stub finds its wording at compile time and needs no parameter
// beyond those of the service it stands in for.
struct BootTable {
  static constexpr const char *Kind = "boot service";
  static constexpr const char *const *Names = kBootSlotNames;
};
struct RuntimeTable {
  static constexpr const char *Kind = "runtime service";
  static constexpr const char *const *Names = kRuntimeSlotNames;
};

// Being noreturn lets the stubs below end without a return statement, whatever result type their
// slot has.
[[noreturn]] void FailMissing(const char *Kind, const char *Name) {
  FailRun(std::string("the image called ") + Kind + " " + Name + ", which the simulator does not provide");
}

// Left undefined on purpose of matching: only the two specialisations have a Call, so a slot whose
// type is not an EFIAPI function pointer fails to compile.
template <typename Table, int Slot, typename Signature>
struct Missing;

// Takes the slot's pointer type apart to build a function with the same result, parameters and
// calling convention. Slot is part of the template's arguments, so two services with equal
// signatures still get separate stubs that report separate names.
template <typename Table, int Slot, typename Result, typename... Arguments>
struct Missing<Table, Slot, Result(EFIAPI *)(Arguments...)> {
  static Result EFIAPI Call(Arguments...) { FailMissing(Table::Kind, Table::Names[Slot]); }
};

// A function with a C ellipsis has a different type from one without, so slots such as
// InstallMultipleProtocolInterfaces do not match the specialisation above and need this one.
template <typename Table, int Slot, typename Result, typename... Arguments>
struct Missing<Table, Slot, Result(EFIAPI *)(Arguments..., ...)> {
  static Result EFIAPI Call(Arguments..., ...) { FailMissing(Table::Kind, Table::Names[Slot]); }
};

// The reserved slot is a plain VOID pointer with no signature to deduce, so its stub is written by
// hand. The offset is the 24-byte table header plus the 17 slots from RaiseTPL to HandleProtocol:
// 24 + 17 * 8 = 160.
EFI_STATUS EFIAPI MissingReserved() {
  FailMissing("boot service", "in the reserved slot (byte offset 160)");
}

}  // namespace

// Overwrites the service slots whatever they held, so it has to run before real services are
// assigned. The table header is left alone.
void FillMissingBootServices(EFI_BOOT_SERVICES &Table) {
// Without extra parentheses, decltype gives the member's declared pointer type, which Missing can
// match; decltype((Table.Name)) would be a reference and match neither specialisation.
#define SIM_BOOT_STUB(Name) Table.Name = Missing<BootTable, Boot##Name, decltype(Table.Name)>::Call;
  SIM_BOOT_SLOTS(SIM_BOOT_STUB)
#undef SIM_BOOT_STUB
  Table.Reserved = reinterpret_cast<VOID *>(&MissingReserved);
}

void FillMissingRuntimeServices(EFI_RUNTIME_SERVICES &Table) {
#define SIM_RUNTIME_STUB(Name) Table.Name = Missing<RuntimeTable, Runtime##Name, decltype(Table.Name)>::Call;
  SIM_RUNTIME_SLOTS(SIM_RUNTIME_STUB)
#undef SIM_RUNTIME_STUB
}

}  // namespace sim
