// devpath-protocols.efi: a boot-service driver that installs the device-path
// to-text and from-text protocols on a new handle, with the marker protocol
// that tells them from a firmware's own.
#include "efi/protocols/conversions.h"
#include "support/memory.h"

// The firmware never writes through an interface pointer; the tables stay constant.
static VOID *InterfaceOf(const VOID *Table) {
  return const_cast<VOID *>(Table);
}

// The marker's interface: the number of the protocols' revision.
static const UINT32 MarkerRevision = 1;

struct ProtocolToInstall {
  const EFI_GUID *Guid;
  const VOID *Interface;
};

static const ProtocolToInstall Protocols[] = {
    {&DevicePathToTextProtocolGuid, &FwtDevicePathToText},
    {&DevicePathFromTextProtocolGuid, &FwtDevicePathFromText},
    {&FwtoolsDevicePathProtocolsGuid, &MarkerRevision},
};

// Installs the three one after the other; when one fails, those installed
// before it are removed again, so that the handle carries all or none.
extern "C" EFI_STATUS EFIAPI ProtocolsEntry(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE *SystemTable) {
  (void)ImageHandle;
  EFI_BOOT_SERVICES *Boot = SystemTable->BootServices;
  SetPoolServices(Boot);
  EFI_HANDLE Handle = nullptr;
  constexpr UINTN Count = sizeof(Protocols) / sizeof(Protocols[0]);
  for (UINTN Index = 0; Index < Count; Index++) {
    EFI_STATUS Status = Boot->InstallProtocolInterface(&Handle, Protocols[Index].Guid, EFI_NATIVE_INTERFACE,
                                                       InterfaceOf(Protocols[Index].Interface));
    if (EFI_ERROR(Status)) {
      while (Index-- > 0) {
        Boot->UninstallProtocolInterface(Handle, Protocols[Index].Guid,
                                         InterfaceOf(Protocols[Index].Interface));
      }
      return Status;
    }
  }
  return EFI_SUCCESS;
}
