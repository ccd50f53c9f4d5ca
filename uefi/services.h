// The system table and the boot and runtime service tables, every slot at its
// standard position. The static_asserts pin the byte offsets: a slot in the
// wrong place would call the wrong service on a real machine.
#pragma once

#include "uefi/base.h"

// These types appear below only behind pointers, so their names are enough. Code that reads their
// fields or takes their size needs the full definitions.
struct EFI_DEVICE_PATH_PROTOCOL;
struct EFI_MEMORY_DESCRIPTOR;
struct EFI_OPEN_PROTOCOL_INFORMATION_ENTRY;
struct EFI_CAPSULE_HEADER;
struct EFI_TIME_CAPABILITIES;
struct EFI_CONFIGURATION_TABLE;
struct EFI_SIMPLE_TEXT_INPUT_PROTOCOL;
struct EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL;

// Opens all three tables. 8 bytes of signature and four 4-byte fields make 24 with no padding,
// which is why the first member after the header is checked at offset 24 in each table.
struct EFI_TABLE_HEADER {
  UINT64 Signature;
  UINT32 Revision;
  UINT32 HeaderSize;
  UINT32 CRC32;
  UINT32 Reserved;
};
static_assert(sizeof(EFI_TABLE_HEADER) == 24, "EFI_TABLE_HEADER layout");

// The constants look reversed because the machine is little-endian: the lowest byte, 0x49 or 'I',
// comes first in memory, so the bytes there read as the text on the right.
#define EFI_SYSTEM_TABLE_SIGNATURE 0x5453595320494249ull      // "IBI SYST"
#define EFI_BOOT_SERVICES_SIGNATURE 0x56524553544f4f42ull     // "BOOTSERV"
#define EFI_RUNTIME_SERVICES_SIGNATURE 0x56524553544e5552ull  // "RUNTSERV"

// Boot services.
typedef EFI_TPL(EFIAPI *EFI_RAISE_TPL)(EFI_TPL NewTpl);
// OldTpl is the value that the matching RaiseTPL call returned. Nested raises must be undone in
// reverse order, or code goes on running at the wrong priority.
typedef VOID(EFIAPI *EFI_RESTORE_TPL)(EFI_TPL OldTpl);
// Pages counts 4 KiB units, so 0x1001 bytes need 2 pages. Memory is also an input for
// AllocateMaxAddress and AllocateAddress: it holds the limit or the wanted address before the
// call, and must be set for those types.
typedef EFI_STATUS(EFIAPI *EFI_ALLOCATE_PAGES)(EFI_ALLOCATE_TYPE Type, EFI_MEMORY_TYPE MemoryType,
                                               UINTN Pages, EFI_PHYSICAL_ADDRESS *Memory);
typedef EFI_STATUS(EFIAPI *EFI_FREE_PAGES)(EFI_PHYSICAL_ADDRESS Memory, UINTN Pages);
// MemoryMapSize carries the buffer's capacity in and the map's size out. Step through the result
// by the returned DescriptorSize, not by a structure's sizeof, because firmware may use larger
// descriptors. MapKey identifies this state of the map and is what ExitBootServices asks for.
typedef EFI_STATUS(EFIAPI *EFI_GET_MEMORY_MAP)(UINTN *MemoryMapSize, EFI_MEMORY_DESCRIPTOR *MemoryMap,
                                               UINTN *MapKey, UINTN *DescriptorSize,
                                               UINT32 *DescriptorVersion);
// Memory from here goes back through FreePool, and pages through FreePages with the same page
// count; the two kinds must not be mixed.
typedef EFI_STATUS(EFIAPI *EFI_ALLOCATE_POOL)(EFI_MEMORY_TYPE PoolType, UINTN Size, VOID **Buffer);
typedef EFI_STATUS(EFIAPI *EFI_FREE_POOL)(VOID *Buffer);
typedef EFI_STATUS(EFIAPI *EFI_CREATE_EVENT)(UINT32 Type, EFI_TPL NotifyTpl, EFI_EVENT_NOTIFY NotifyFunction,
                                             VOID *NotifyContext, EFI_EVENT *Event);
// TriggerTime counts units of 100 ns, so one second is 10,000,000. Stall below takes microseconds
// and SetWatchdogTimer takes seconds, so a delay can't be moved from one to another without
// converting it.
typedef EFI_STATUS(EFIAPI *EFI_SET_TIMER)(EFI_EVENT Event, EFI_TIMER_DELAY Type, UINT64 TriggerTime);
typedef EFI_STATUS(EFIAPI *EFI_WAIT_FOR_EVENT)(UINTN NumberOfEvents, EFI_EVENT *Event, UINTN *Index);
typedef EFI_STATUS(EFIAPI *EFI_SIGNAL_EVENT)(EFI_EVENT Event);
typedef EFI_STATUS(EFIAPI *EFI_CLOSE_EVENT)(EFI_EVENT Event);
typedef EFI_STATUS(EFIAPI *EFI_CHECK_EVENT)(EFI_EVENT Event);
// Handle is a pointer to a handle because the call can create one: if the handle it points to is
// null, a new one is stored there. Reinstall and uninstall work on an existing handle and take it
// by value.
typedef EFI_STATUS(EFIAPI *EFI_INSTALL_PROTOCOL_INTERFACE)(EFI_HANDLE *Handle, const EFI_GUID *Protocol,
                                                           EFI_INTERFACE_TYPE InterfaceType, VOID *Interface);
typedef EFI_STATUS(EFIAPI *EFI_REINSTALL_PROTOCOL_INTERFACE)(EFI_HANDLE Handle, const EFI_GUID *Protocol,
                                                             VOID *OldInterface, VOID *NewInterface);
typedef EFI_STATUS(EFIAPI *EFI_UNINSTALL_PROTOCOL_INTERFACE)(EFI_HANDLE Handle, const EFI_GUID *Protocol,
                                                             VOID *Interface);
typedef EFI_STATUS(EFIAPI *EFI_HANDLE_PROTOCOL)(EFI_HANDLE Handle, const EFI_GUID *Protocol,
                                                VOID **Interface);
// The value stored through Registration is the key for later lookups: it goes into LocateHandle as
// SearchKey with ByRegisterNotify, or into LocateProtocol as Registration.
typedef EFI_STATUS(EFIAPI *EFI_REGISTER_PROTOCOL_NOTIFY)(const EFI_GUID *Protocol, EFI_EVENT Event,
                                                         VOID **Registration);
// BufferSize is in bytes, not handles: room for 3 handles is 24. When the buffer is too small, the
// call returns EFI_BUFFER_TOO_SMALL and stores the size needed, so callers often ask twice.
// LocateHandleBuffer avoids this by allocating the array itself and returning a count.
typedef EFI_STATUS(EFIAPI *EFI_LOCATE_HANDLE)(EFI_LOCATE_SEARCH_TYPE SearchType, const EFI_GUID *Protocol,
                                              VOID *SearchKey, UINTN *BufferSize, EFI_HANDLE *Buffer);
// DevicePath is read and written: on success it is moved forward to the part of the path that the
// found device did not match. Pass a copy of the pointer if the start is still needed.
typedef EFI_STATUS(EFIAPI *EFI_LOCATE_DEVICE_PATH)(const EFI_GUID *Protocol,
                                                   EFI_DEVICE_PATH_PROTOCOL **DevicePath, EFI_HANDLE *Device);
typedef EFI_STATUS(EFIAPI *EFI_INSTALL_CONFIGURATION_TABLE)(const EFI_GUID *Guid, VOID *Table);
typedef EFI_STATUS(EFIAPI *EFI_IMAGE_LOAD)(BOOLEAN BootPolicy, EFI_HANDLE ParentImageHandle,
                                           EFI_DEVICE_PATH_PROTOCOL *DevicePath, VOID *SourceBuffer,
                                           UINTN SourceSize, EFI_HANDLE *ImageHandle);
typedef EFI_STATUS(EFIAPI *EFI_IMAGE_START)(EFI_HANDLE ImageHandle, UINTN *ExitDataSize, CHAR16 **ExitData);
typedef EFI_STATUS(EFIAPI *EFI_EXIT)(EFI_HANDLE ImageHandle, EFI_STATUS ExitStatus, UINTN ExitDataSize,
                                     CHAR16 *ExitData);
typedef EFI_STATUS(EFIAPI *EFI_IMAGE_UNLOAD)(EFI_HANDLE ImageHandle);
// MapKey must come from the latest GetMemoryMap call. Any allocation in between can change the map
// and make the key stale; the call then fails and the map has to be fetched again.
typedef EFI_STATUS(EFIAPI *EFI_EXIT_BOOT_SERVICES)(EFI_HANDLE ImageHandle, UINTN MapKey);
typedef EFI_STATUS(EFIAPI *EFI_GET_NEXT_MONOTONIC_COUNT)(UINT64 *Count);
typedef EFI_STATUS(EFIAPI *EFI_STALL)(UINTN Microseconds);
typedef EFI_STATUS(EFIAPI *EFI_SET_WATCHDOG_TIMER)(UINTN Timeout, UINT64 WatchdogCode, UINTN DataSize,
                                                   CHAR16 *WatchdogData);
typedef EFI_STATUS(EFIAPI *EFI_CONNECT_CONTROLLER)(EFI_HANDLE ControllerHandle, EFI_HANDLE *DriverImageHandle,
                                                   EFI_DEVICE_PATH_PROTOCOL *RemainingDevicePath,
                                                   BOOLEAN Recursive);
typedef EFI_STATUS(EFIAPI *EFI_DISCONNECT_CONTROLLER)(EFI_HANDLE ControllerHandle,
                                                      EFI_HANDLE DriverImageHandle, EFI_HANDLE ChildHandle);
typedef EFI_STATUS(EFIAPI *EFI_OPEN_PROTOCOL)(EFI_HANDLE Handle, const EFI_GUID *Protocol, VOID **Interface,
                                              EFI_HANDLE AgentHandle, EFI_HANDLE ControllerHandle,
                                              UINT32 Attributes);
typedef EFI_STATUS(EFIAPI *EFI_CLOSE_PROTOCOL)(EFI_HANDLE Handle, const EFI_GUID *Protocol,
                                               EFI_HANDLE AgentHandle, EFI_HANDLE ControllerHandle);
typedef EFI_STATUS(EFIAPI *EFI_OPEN_PROTOCOL_INFORMATION)(EFI_HANDLE Handle, const EFI_GUID *Protocol,
                                                          EFI_OPEN_PROTOCOL_INFORMATION_ENTRY **EntryBuffer,
                                                          UINTN *EntryCount);
// Three levels of pointer: the caller receives an array of pointers to GUIDs. The array is the
// caller's to release with FreePool, but the GUIDs it points to are not.
typedef EFI_STATUS(EFIAPI *EFI_PROTOCOLS_PER_HANDLE)(EFI_HANDLE Handle, EFI_GUID ***ProtocolBuffer,
                                                     UINTN *ProtocolBufferCount);
// NoHandles returns the number of handles, and the caller releases the array in Buffer with
// FreePool.
typedef EFI_STATUS(EFIAPI *EFI_LOCATE_HANDLE_BUFFER)(EFI_LOCATE_SEARCH_TYPE SearchType,
                                                     const EFI_GUID *Protocol, VOID *SearchKey,
                                                     UINTN *NoHandles, EFI_HANDLE **Buffer);
typedef EFI_STATUS(EFIAPI *EFI_LOCATE_PROTOCOL)(const EFI_GUID *Protocol, VOID *Registration,
                                                VOID **Interface);
// Both take a null-terminated list of (GUID pointer, interface) pairs.
typedef EFI_STATUS(EFIAPI *EFI_INSTALL_MULTIPLE_PROTOCOL_INTERFACES)(EFI_HANDLE *Handle, ...);
// Takes the handle by value, unlike the install call. End the list with a null pointer, not a
// plain 0: that is a 4-byte int, while the callee reads 8 bytes. A host function that implements
// either one needs the compiler's ms_abi form of va_list, since the ordinary Linux one expects
// another register layout.
typedef EFI_STATUS(EFIAPI *EFI_UNINSTALL_MULTIPLE_PROTOCOL_INTERFACES)(EFI_HANDLE Handle, ...);
typedef EFI_STATUS(EFIAPI *EFI_CALCULATE_CRC32)(VOID *Data, UINTN DataSize, UINT32 *Crc32);
// Source is not const here, so copying from constant data needs a cast.
typedef VOID(EFIAPI *EFI_COPY_MEM)(VOID *Destination, VOID *Source, UINTN Length);
// The size comes before the value, the reverse of memset. Both are integers, so swapped arguments
// still compile: SetMem(Buffer, 0, 64) fills nothing.
typedef VOID(EFIAPI *EFI_SET_MEM)(VOID *Buffer, UINTN Size, UINT8 Value);
// EventGroup ties the event to others with the same GUID, which are signalled together; with null
// it behaves like CreateEvent.
typedef EFI_STATUS(EFIAPI *EFI_CREATE_EVENT_EX)(UINT32 Type, EFI_TPL NotifyTpl,
                                                EFI_EVENT_NOTIFY NotifyFunction, const VOID *NotifyContext,
                                                const EFI_GUID *EventGroup, EFI_EVENT *Event);

// The member order is a binary contract with the firmware: a call compiles to a jump through a
// fixed offset. The 24-byte header and 44 pointers of 8 bytes give the 376 checked below, so
// members can't be sorted, dropped or inserted.
struct EFI_BOOT_SERVICES {
  EFI_TABLE_HEADER Hdr;
  EFI_RAISE_TPL RaiseTPL;
  EFI_RESTORE_TPL RestoreTPL;
  EFI_ALLOCATE_PAGES AllocatePages;
  EFI_FREE_PAGES FreePages;
  EFI_GET_MEMORY_MAP GetMemoryMap;
  EFI_ALLOCATE_POOL AllocatePool;
  EFI_FREE_POOL FreePool;
  EFI_CREATE_EVENT CreateEvent;
  EFI_SET_TIMER SetTimer;
  EFI_WAIT_FOR_EVENT WaitForEvent;
  EFI_SIGNAL_EVENT SignalEvent;
  EFI_CLOSE_EVENT CloseEvent;
  EFI_CHECK_EVENT CheckEvent;
  EFI_INSTALL_PROTOCOL_INTERFACE InstallProtocolInterface;
  EFI_REINSTALL_PROTOCOL_INTERFACE ReinstallProtocolInterface;
  EFI_UNINSTALL_PROTOCOL_INTERFACE UninstallProtocolInterface;
  EFI_HANDLE_PROTOCOL HandleProtocol;
  // Holds the place at offset 160. Without it RegisterProtocolNotify and everything after it would
  // move down by 8 bytes.
  VOID *Reserved;
  EFI_REGISTER_PROTOCOL_NOTIFY RegisterProtocolNotify;
  EFI_LOCATE_HANDLE LocateHandle;
  EFI_LOCATE_DEVICE_PATH LocateDevicePath;
  EFI_INSTALL_CONFIGURATION_TABLE InstallConfigurationTable;
  EFI_IMAGE_LOAD LoadImage;
  EFI_IMAGE_START StartImage;
  EFI_EXIT Exit;
  EFI_IMAGE_UNLOAD UnloadImage;
  EFI_EXIT_BOOT_SERVICES ExitBootServices;
  EFI_GET_NEXT_MONOTONIC_COUNT GetNextMonotonicCount;
  EFI_STALL Stall;
  EFI_SET_WATCHDOG_TIMER SetWatchdogTimer;
  EFI_CONNECT_CONTROLLER ConnectController;
  EFI_DISCONNECT_CONTROLLER DisconnectController;
  EFI_OPEN_PROTOCOL OpenProtocol;
  EFI_CLOSE_PROTOCOL CloseProtocol;
  EFI_OPEN_PROTOCOL_INFORMATION OpenProtocolInformation;
  EFI_PROTOCOLS_PER_HANDLE ProtocolsPerHandle;
  EFI_LOCATE_HANDLE_BUFFER LocateHandleBuffer;
  EFI_LOCATE_PROTOCOL LocateProtocol;
  EFI_INSTALL_MULTIPLE_PROTOCOL_INTERFACES InstallMultipleProtocolInterfaces;
  EFI_UNINSTALL_MULTIPLE_PROTOCOL_INTERFACES UninstallMultipleProtocolInterfaces;
  EFI_CALCULATE_CRC32 CalculateCrc32;
  EFI_COPY_MEM CopyMem;
  EFI_SET_MEM SetMem;
  EFI_CREATE_EVENT_EX CreateEventEx;
};

// Turns one expected byte offset into a compile-time check, and #Field puts the member's name into
// the error text. Offsets rise by 8 per slot, so the first line that fails shows where the order
// went wrong.
#define EFI_CHECK_BOOT_SLOT(Field, Offset) \
  static_assert(EFI_OFFSET_OF(EFI_BOOT_SERVICES, Field) == (Offset), "boot service slot " #Field)
EFI_CHECK_BOOT_SLOT(RaiseTPL, 24);
EFI_CHECK_BOOT_SLOT(RestoreTPL, 32);
EFI_CHECK_BOOT_SLOT(AllocatePages, 40);
EFI_CHECK_BOOT_SLOT(FreePages, 48);
EFI_CHECK_BOOT_SLOT(GetMemoryMap, 56);
EFI_CHECK_BOOT_SLOT(AllocatePool, 64);
EFI_CHECK_BOOT_SLOT(FreePool, 72);
EFI_CHECK_BOOT_SLOT(CreateEvent, 80);
EFI_CHECK_BOOT_SLOT(SetTimer, 88);
EFI_CHECK_BOOT_SLOT(WaitForEvent, 96);
EFI_CHECK_BOOT_SLOT(SignalEvent, 104);
EFI_CHECK_BOOT_SLOT(CloseEvent, 112);
EFI_CHECK_BOOT_SLOT(CheckEvent, 120);
EFI_CHECK_BOOT_SLOT(InstallProtocolInterface, 128);
EFI_CHECK_BOOT_SLOT(ReinstallProtocolInterface, 136);
EFI_CHECK_BOOT_SLOT(UninstallProtocolInterface, 144);
EFI_CHECK_BOOT_SLOT(HandleProtocol, 152);
EFI_CHECK_BOOT_SLOT(Reserved, 160);
EFI_CHECK_BOOT_SLOT(RegisterProtocolNotify, 168);
EFI_CHECK_BOOT_SLOT(LocateHandle, 176);
EFI_CHECK_BOOT_SLOT(LocateDevicePath, 184);
EFI_CHECK_BOOT_SLOT(InstallConfigurationTable, 192);
EFI_CHECK_BOOT_SLOT(LoadImage, 200);
EFI_CHECK_BOOT_SLOT(StartImage, 208);
EFI_CHECK_BOOT_SLOT(Exit, 216);
EFI_CHECK_BOOT_SLOT(UnloadImage, 224);
EFI_CHECK_BOOT_SLOT(ExitBootServices, 232);
EFI_CHECK_BOOT_SLOT(GetNextMonotonicCount, 240);
EFI_CHECK_BOOT_SLOT(Stall, 248);
EFI_CHECK_BOOT_SLOT(SetWatchdogTimer, 256);
EFI_CHECK_BOOT_SLOT(ConnectController, 264);
EFI_CHECK_BOOT_SLOT(DisconnectController, 272);
EFI_CHECK_BOOT_SLOT(OpenProtocol, 280);
EFI_CHECK_BOOT_SLOT(CloseProtocol, 288);
EFI_CHECK_BOOT_SLOT(OpenProtocolInformation, 296);
EFI_CHECK_BOOT_SLOT(ProtocolsPerHandle, 304);
EFI_CHECK_BOOT_SLOT(LocateHandleBuffer, 312);
EFI_CHECK_BOOT_SLOT(LocateProtocol, 320);
EFI_CHECK_BOOT_SLOT(InstallMultipleProtocolInterfaces, 328);
EFI_CHECK_BOOT_SLOT(UninstallMultipleProtocolInterfaces, 336);
EFI_CHECK_BOOT_SLOT(CalculateCrc32, 344);
EFI_CHECK_BOOT_SLOT(CopyMem, 352);
EFI_CHECK_BOOT_SLOT(SetMem, 360);
EFI_CHECK_BOOT_SLOT(CreateEventEx, 368);
// The slot checks alone would miss a member added after CreateEventEx; the total size catches it.
static_assert(sizeof(EFI_BOOT_SERVICES) == 376, "EFI_BOOT_SERVICES size");
#undef EFI_CHECK_BOOT_SLOT

// Runtime services.
typedef EFI_STATUS(EFIAPI *EFI_GET_TIME)(EFI_TIME *Time, EFI_TIME_CAPABILITIES *Capabilities);
typedef EFI_STATUS(EFIAPI *EFI_SET_TIME)(EFI_TIME *Time);
typedef EFI_STATUS(EFIAPI *EFI_GET_WAKEUP_TIME)(BOOLEAN *Enabled, BOOLEAN *Pending, EFI_TIME *Time);
typedef EFI_STATUS(EFIAPI *EFI_SET_WAKEUP_TIME)(BOOLEAN Enable, EFI_TIME *Time);
typedef EFI_STATUS(EFIAPI *EFI_SET_VIRTUAL_ADDRESS_MAP)(UINTN MemoryMapSize, UINTN DescriptorSize,
                                                        UINT32 DescriptorVersion,
                                                        EFI_MEMORY_DESCRIPTOR *VirtualMap);
// Address is changed in place, from the physical to the virtual address. It is for use while the
// switch made by SetVirtualAddressMap is being announced to runtime code.
typedef EFI_STATUS(EFIAPI *EFI_CONVERT_POINTER)(UINTN DebugDisposition, VOID **Address);
// DataSize holds the capacity of Data on entry and the variable's size on return. If the buffer is
// too small, the result is EFI_BUFFER_TOO_SMALL with the needed size stored, so a caller can
// allocate that much and try again.
typedef EFI_STATUS(EFIAPI *EFI_GET_VARIABLE)(const CHAR16 *VariableName, const EFI_GUID *VendorGuid,
                                             UINT32 *Attributes, UINTN *DataSize, VOID *Data);
// Walks the variables one by one: start with an empty name, then pass back the name and GUID just
// received, until EFI_NOT_FOUND. VariableNameSize is in bytes and includes the terminator, so a
// 4-character name takes 10.
typedef EFI_STATUS(EFIAPI *EFI_GET_NEXT_VARIABLE_NAME)(UINTN *VariableNameSize, CHAR16 *VariableName,
                                                       EFI_GUID *VendorGuid);
// Name and GUID together identify the variable, so the same name under another GUID is a different
// one. A DataSize of 0 deletes the variable in an ordinary, non-appending write, so an empty value
// can't be stored.
typedef EFI_STATUS(EFIAPI *EFI_SET_VARIABLE)(const CHAR16 *VariableName, const EFI_GUID *VendorGuid,
                                             UINT32 Attributes, UINTN DataSize, const VOID *Data);
typedef EFI_STATUS(EFIAPI *EFI_GET_NEXT_HIGH_MONO_COUNT)(UINT32 *HighCount);
// Has no status to return, because a successful reset does not come back to the caller.
typedef VOID(EFIAPI *EFI_RESET_SYSTEM)(EFI_RESET_TYPE ResetType, EFI_STATUS ResetStatus, UINTN DataSize,
                                       VOID *ResetData);
typedef EFI_STATUS(EFIAPI *EFI_UPDATE_CAPSULE)(EFI_CAPSULE_HEADER **CapsuleHeaderArray, UINTN CapsuleCount,
                                               EFI_PHYSICAL_ADDRESS ScatterGatherList);
typedef EFI_STATUS(EFIAPI *EFI_QUERY_CAPSULE_CAPABILITIES)(EFI_CAPSULE_HEADER **CapsuleHeaderArray,
                                                           UINTN CapsuleCount, UINT64 *MaximumCapsuleSize,
                                                           EFI_RESET_TYPE *ResetType);
typedef EFI_STATUS(EFIAPI *EFI_QUERY_VARIABLE_INFO)(UINT32 Attributes, UINT64 *MaximumVariableStorageSize,
                                                    UINT64 *RemainingVariableStorageSize,
                                                    UINT64 *MaximumVariableSize);

// Same scheme as the boot table: the header and 14 pointers give 24 + 14 * 8 = 136 bytes. Unlike
// the boot services, this table stays in use after ExitBootServices.
struct EFI_RUNTIME_SERVICES {
  EFI_TABLE_HEADER Hdr;
  EFI_GET_TIME GetTime;
  EFI_SET_TIME SetTime;
  EFI_GET_WAKEUP_TIME GetWakeupTime;
  EFI_SET_WAKEUP_TIME SetWakeupTime;
  EFI_SET_VIRTUAL_ADDRESS_MAP SetVirtualAddressMap;
  EFI_CONVERT_POINTER ConvertPointer;
  EFI_GET_VARIABLE GetVariable;
  EFI_GET_NEXT_VARIABLE_NAME GetNextVariableName;
  EFI_SET_VARIABLE SetVariable;
  EFI_GET_NEXT_HIGH_MONO_COUNT GetNextHighMonotonicCount;
  EFI_RESET_SYSTEM ResetSystem;
  EFI_UPDATE_CAPSULE UpdateCapsule;
  EFI_QUERY_CAPSULE_CAPABILITIES QueryCapsuleCapabilities;
  EFI_QUERY_VARIABLE_INFO QueryVariableInfo;
};

// The runtime counterpart of the boot slot check, tied to its own structure; like that one, it is
// undefined again after its last use.
#define EFI_CHECK_RUNTIME_SLOT(Field, Offset) \
  static_assert(EFI_OFFSET_OF(EFI_RUNTIME_SERVICES, Field) == (Offset), "runtime service slot " #Field)
EFI_CHECK_RUNTIME_SLOT(GetTime, 24);
EFI_CHECK_RUNTIME_SLOT(SetTime, 32);
EFI_CHECK_RUNTIME_SLOT(GetWakeupTime, 40);
EFI_CHECK_RUNTIME_SLOT(SetWakeupTime, 48);
EFI_CHECK_RUNTIME_SLOT(SetVirtualAddressMap, 56);
EFI_CHECK_RUNTIME_SLOT(ConvertPointer, 64);
EFI_CHECK_RUNTIME_SLOT(GetVariable, 72);
EFI_CHECK_RUNTIME_SLOT(GetNextVariableName, 80);
EFI_CHECK_RUNTIME_SLOT(SetVariable, 88);
EFI_CHECK_RUNTIME_SLOT(GetNextHighMonotonicCount, 96);
EFI_CHECK_RUNTIME_SLOT(ResetSystem, 104);
EFI_CHECK_RUNTIME_SLOT(UpdateCapsule, 112);
EFI_CHECK_RUNTIME_SLOT(QueryCapsuleCapabilities, 120);
EFI_CHECK_RUNTIME_SLOT(QueryVariableInfo, 128);
static_assert(sizeof(EFI_RUNTIME_SERVICES) == 136, "EFI_RUNTIME_SERVICES size");
#undef EFI_CHECK_RUNTIME_SLOT

// The table handed to an image's entry point, from which both service tables are reached. Its
// members differ in size, so the offsets don't simply rise by 8 for each member.
struct EFI_SYSTEM_TABLE {
  EFI_TABLE_HEADER Hdr;
  CHAR16 *FirmwareVendor;
  // Only 4 bytes, at offset 32. The compiler adds 4 bytes of padding so that the next pointer
  // lands on 40, and the check on ConsoleInHandle confirms it.
  UINT32 FirmwareRevision;
  EFI_HANDLE ConsoleInHandle;
  EFI_SIMPLE_TEXT_INPUT_PROTOCOL *ConIn;
  EFI_HANDLE ConsoleOutHandle;
  EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *ConOut;
  EFI_HANDLE StandardErrorHandle;
  EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *StdErr;
  EFI_RUNTIME_SERVICES *RuntimeServices;
  // Must not be used once ExitBootServices has succeeded; RuntimeServices stays available.
  EFI_BOOT_SERVICES *BootServices;
  // Gives the number of entries in the ConfigurationTable array, which has no end marker of its
  // own.
  UINTN NumberOfTableEntries;
  EFI_CONFIGURATION_TABLE *ConfigurationTable;
};
// These checks sample the layout instead of covering each member. A size change between two of
// them shows up at the next one: FirmwareVendor at 24 and ConsoleInHandle at 40 enclose
// FirmwareRevision and its padding.
static_assert(EFI_OFFSET_OF(EFI_SYSTEM_TABLE, FirmwareVendor) == 24, "system table layout");
static_assert(EFI_OFFSET_OF(EFI_SYSTEM_TABLE, ConsoleInHandle) == 40, "system table layout");
static_assert(EFI_OFFSET_OF(EFI_SYSTEM_TABLE, ConOut) == 64, "system table layout");
static_assert(EFI_OFFSET_OF(EFI_SYSTEM_TABLE, RuntimeServices) == 88, "system table layout");
static_assert(EFI_OFFSET_OF(EFI_SYSTEM_TABLE, BootServices) == 96, "system table layout");
static_assert(EFI_OFFSET_OF(EFI_SYSTEM_TABLE, ConfigurationTable) == 112, "system table layout");
static_assert(sizeof(EFI_SYSTEM_TABLE) == 120, "EFI_SYSTEM_TABLE size");
