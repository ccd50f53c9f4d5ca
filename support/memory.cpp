#include "support/memory.h"

// Image-wide, like the driver's own service pointers.
static EFI_BOOT_SERVICES *PoolServices;

EFI_BOOT_SERVICES *SetPoolServices(EFI_BOOT_SERVICES *BootServices) {
  EFI_BOOT_SERVICES *Previous = PoolServices;
  PoolServices = BootServices;
  return Previous;
}

EFI_BOOT_SERVICES *PoolServicesInUse() {
  return PoolServices;
}

// Eight-byte units go through byte-wise unaligned loads and stores, which the
// compiler folds into single moves; the buffers carry no alignment promise.
static UINT64 LoadUnit(const UINT8 *Source) {
  UINT64 Value;
  __builtin_memcpy(&Value, Source, sizeof(Value));
  return Value;
}

static VOID StoreUnit(UINT8 *Destination, UINT64 Value) {
  __builtin_memcpy(Destination, &Value, sizeof(Value));
}

VOID *CopyBytes(VOID *Destination, const VOID *Source, UINTN Count) {
  UINT8 *To = static_cast<UINT8 *>(Destination);
  const UINT8 *From = static_cast<const UINT8 *>(Source);
  if (Count == 0) {
    return Destination;
  }
  if (From < To && To <= From + (Count - 1)) {
    for (UINTN Index = Count; Index > 0; Index--) {
      To[Index - 1] = From[Index - 1];
    }
    return Destination;
  }
  // Forward: also right when the source lies above an overlapping destination,
  // since every unit is read before the store that could overwrite it.
  UINTN Units = Count / 8;
  for (UINTN Unit = 0; Unit < Units; Unit++) {
    StoreUnit(To + Unit * 8, LoadUnit(From + Unit * 8));
  }
  for (UINTN Index = Units * 8; Index < Count; Index++) {
    To[Index] = From[Index];
  }
  return Destination;
}

VOID *ZeroBytes(VOID *Buffer, UINTN Count) {
  UINT8 *To = static_cast<UINT8 *>(Buffer);
  UINTN Units = Count / 8;
  for (UINTN Unit = 0; Unit < Units; Unit++) {
    StoreUnit(To + Unit * 8, 0);
  }
  for (UINTN Index = Units * 8; Index < Count; Index++) {
    To[Index] = 0;
  }
  return Buffer;
}

VOID *AllocateBootPool(UINTN Size) {
  VOID *Buffer = nullptr;
  if (EFI_ERROR(PoolServices->AllocatePool(EfiBootServicesData, Size, &Buffer))) {
    return nullptr;
  }
  return Buffer;
}

VOID *AllocateCopy(UINTN Size, const VOID *Source) {
  VOID *Buffer = AllocateBootPool(Size);
  if (Buffer != nullptr && Size != 0) {
    CopyBytes(Buffer, Source, Size);
  }
  return Buffer;
}

VOID *ReallocateBootPool(UINTN OldSize, UINTN NewSize, VOID *OldBuffer) {
  VOID *NewBuffer = AllocateBootPool(NewSize);
  if (NewBuffer == nullptr) {
    return nullptr;
  }
  ZeroBytes(NewBuffer, NewSize);
  if (OldBuffer == nullptr) {
    return NewBuffer;
  }
  UINTN Kept = OldSize < NewSize ? OldSize : NewSize;
  if (Kept != 0) {
    CopyBytes(NewBuffer, OldBuffer, Kept);
  }
  FreeBootPool(OldBuffer);
  return NewBuffer;
}

VOID FreeBootPool(VOID *Buffer) {
  PoolServices->FreePool(Buffer);
}
