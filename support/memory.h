// Byte copying, zero-filling and boot-services pool allocation. Every buffer
// comes from the pool as EfiBootServicesData and is released with FreePool.
#pragma once

#include "uefi/services.h"

// The boot services the pool routines call. DriverEntry sets them before the
// first allocation; host callers set a table of their own. Returns the table
// that was set before.
EFI_BOOT_SERVICES *SetPoolServices(EFI_BOOT_SERVICES *BootServices);

// The table set last; null before any.
EFI_BOOT_SERVICES *PoolServicesInUse();

// Correct for overlapping regions.
VOID *CopyBytes(VOID *Destination, const VOID *Source, UINTN Count);

VOID *ZeroBytes(VOID *Buffer, UINTN Count);

// Content not initialised; null when the pool cannot supply the buffer.
VOID *AllocateBootPool(UINTN Size);

VOID *AllocateCopy(UINTN Size, const VOID *Source);

// Releases a buffer of the routines above through the FreePool service; its
// status is not examined.
VOID FreeBootPool(VOID *Buffer);

// The new buffer is zero past the copied bytes. On failure the old buffer is
// left as it was and stays the caller's.
VOID *ReallocateBootPool(UINTN OldSize, UINTN NewSize, VOID *OldBuffer);
