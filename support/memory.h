// Byte copying, zero-filling and boot-services pool allocation. Every buffer
// comes from the pool as EfiBootServicesData and is released with FreePool.
#pragma once

#include "uefi/base.h"

// Correct for overlapping regions.
VOID *CopyBytes(VOID *Destination, const VOID *Source, UINTN Count);

VOID *ZeroBytes(VOID *Buffer, UINTN Count);

// Content not initialised; null when the pool cannot supply the buffer.
VOID *AllocateBootPool(UINTN Size);

VOID *AllocateCopy(UINTN Size, const VOID *Source);

// The new buffer is zero past the copied bytes. On failure the old buffer is
// left as it was and stays the caller's.
VOID *ReallocateBootPool(UINTN OldSize, UINTN NewSize, VOID *OldBuffer);
