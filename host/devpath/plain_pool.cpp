#include <cstddef>
#include <cstdlib>

#include "devpath_core.h"
#include "support/memory.h"

namespace devpath {

namespace {

// Every buffer has a header in front that keeps its size class, so that a
// released small buffer can wait in a per-thread list for the next allocation
// of its class: parsing a path allocates and releases one small node after
// another. The lists are reached without any call, so the EFIAPI entries need
// not save the registers that a call into the C library clobbers. Sanitizer
// builds go straight to malloc and free, so that a use after release is still
// caught.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kReuseBlocks = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(memory_sanitizer)
constexpr bool kReuseBlocks = false;
#else
constexpr bool kReuseBlocks = true;
#endif
#else
constexpr bool kReuseBlocks = true;
#endif

constexpr size_t kGranule = 16;
constexpr size_t kClasses = 8;  // buffers of up to 128 bytes are kept
constexpr size_t kKeptPerClass = 16;
constexpr size_t kUncached = kClasses;

struct alignas(std::max_align_t) Header {
  size_t Class;
  Header *Next;  // while the block waits in its list
};

// Blocks are kept only while the thread's release is armed, that is from the
// first release that sets it up until the thread ends.
enum class ListState { Unarmed, Armed, Ended };

struct FreeLists {
  Header *First[kClasses];
  size_t Kept[kClasses];
  ListState State;
};

// Initial-exec: in position-independent code (the Python module) the default
// model reaches thread-local data through a call to __tls_get_addr, across
// which GCC 12 keeps values in RDI and RSI inside the EFIAPI entries, as if
// the call followed their convention; it does not, and the size class and the
// caller's Buffer were lost. Initial-exec reads the thread's block at an
// offset, without a call, as a program does.
#define FWT_NO_TLS_CALL __attribute__((tls_model("initial-exec")))

constinit thread_local FreeLists Lists FWT_NO_TLS_CALL = {};

// Hands the lists of an ending thread back to malloc; set up the first time a
// thread keeps a block.
struct ListRelease {
  bool Registered = false;
  ~ListRelease() {
    Lists.State = ListState::Ended;
    for (size_t Class = 0; Class < kClasses; Class++) {
      while (Header *Block = Lists.First[Class]) {
        Lists.First[Class] = Block->Next;
        std::free(Block);
      }
      Lists.Kept[Class] = 0;
    }
  }
};

thread_local ListRelease Release FWT_NO_TLS_CALL;

size_t ClassOf(size_t Size) {
  return Size == 0 ? 0 : (Size - 1) / kGranule;
}

// The paths that call the C library are EFIAPI functions of their own, so
// that only they pay for saving what the C library may clobber.
__attribute__((noinline)) EFI_STATUS EFIAPI AllocateFresh(size_t Class, size_t Size, VOID **Buffer) {
  size_t Payload = Class < kClasses ? (Class + 1) * kGranule : Size;
  Header *Block = nullptr;
  if (Payload <= SIZE_MAX - sizeof(Header)) {
    Block = static_cast<Header *>(std::malloc(sizeof(Header) + Payload));
  }
  if (Block == nullptr) {
    *Buffer = nullptr;
    PoolWatch::NoteRefusal();
    return EFI_OUT_OF_RESOURCES;
  }
  Block->Class = Class < kClasses && kReuseBlocks ? Class : kUncached;
  *Buffer = Block + 1;
  return EFI_SUCCESS;
}

bool Keeps(const Header *Block) {
  return Block->Class < kClasses && Lists.Kept[Block->Class] < kKeptPerClass;
}

void Keep(Header *Block) {
  Block->Next = Lists.First[Block->Class];
  Lists.First[Block->Class] = Block;
  Lists.Kept[Block->Class]++;
}

__attribute__((noinline)) EFI_STATUS EFIAPI ReleaseBlock(Header *Block) {
  if (Lists.State == ListState::Unarmed) {
    Release.Registered = true;  // its first use registers the destructor
    Lists.State = ListState::Armed;
  }
  if (Lists.State == ListState::Armed && Keeps(Block)) {
    Keep(Block);
    return EFI_SUCCESS;
  }
  std::free(Block);
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI PlainAllocatePool(EFI_MEMORY_TYPE, UINTN Size, VOID **Buffer) {
  size_t Class = ClassOf(Size);
  if (kReuseBlocks && Class < kClasses && Lists.First[Class] != nullptr) {
    Header *Block = Lists.First[Class];
    Lists.First[Class] = Block->Next;
    Lists.Kept[Class]--;
    *Buffer = Block + 1;
    return EFI_SUCCESS;
  }
  return AllocateFresh(Class, Size, Buffer);
}

EFI_STATUS EFIAPI PlainFreePool(VOID *Buffer) {
  if (Buffer == nullptr) {
    return EFI_SUCCESS;
  }
  Header *Block = static_cast<Header *>(Buffer) - 1;
  if (kReuseBlocks && Lists.State == ListState::Armed && Keeps(Block)) {
    Keep(Block);
    return EFI_SUCCESS;
  }
  return ReleaseBlock(Block);
}

EFI_BOOT_SERVICES *PlainServices() {
  static EFI_BOOT_SERVICES Services = [] {
    EFI_BOOT_SERVICES Table = {};
    Table.Hdr.Signature = EFI_BOOT_SERVICES_SIGNATURE;
    Table.AllocatePool = PlainAllocatePool;
    Table.FreePool = PlainFreePool;
    return Table;
  }();
  return &Services;
}

}  // namespace

void UsePlainPool() {
  SetPoolServices(PlainServices());
}

bool IsPlainPool(const EFI_BOOT_SERVICES *Services) {
  return Services == PlainServices();
}

void EnsurePool() {
  if (PoolServicesInUse() == nullptr) {
    UsePlainPool();
  }
}

}  // namespace devpath
