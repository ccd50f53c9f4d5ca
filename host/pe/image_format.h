// On-disk layouts of a PE32+ image, little-endian and packed as the file
// stores them. Only the fields the loader reads carry their own names.
#pragma once

#include <cstddef>
#include <cstdint>

namespace pe {

#pragma pack(push, 1)

struct DosHeader {
  uint16_t e_magic;
  uint8_t Unused[58];
  uint32_t e_lfanew;  // file offset of the PE signature
};
static_assert(sizeof(DosHeader) == 64 && offsetof(DosHeader, e_lfanew) == 0x3C, "DOS header layout");

struct CoffFileHeader {
  uint16_t Machine;
  uint16_t NumberOfSections;
  uint32_t TimeDateStamp;
  uint32_t PointerToSymbolTable;
  uint32_t NumberOfSymbols;
  uint16_t SizeOfOptionalHeader;
  uint16_t Characteristics;
};
static_assert(sizeof(CoffFileHeader) == 20 && offsetof(CoffFileHeader, SizeOfOptionalHeader) == 16,
              "COFF header layout");

struct DataDirectory {
  uint32_t VirtualAddress;
  uint32_t Size;
};
static_assert(sizeof(DataDirectory) == 8, "data directory layout");

// The fixed part of the PE32+ optional header; NumberOfRvaAndSizes data
// directories follow it.
struct OptionalHeader64 {
  uint16_t Magic;
  uint8_t MajorLinkerVersion;
  uint8_t MinorLinkerVersion;
  uint32_t SizeOfCode;
  uint32_t SizeOfInitializedData;
  uint32_t SizeOfUninitializedData;
  uint32_t AddressOfEntryPoint;
  uint32_t BaseOfCode;
  uint64_t ImageBase;
  uint32_t SectionAlignment;
  uint32_t FileAlignment;
  uint16_t OperatingSystemVersion[2];
  uint16_t ImageVersion[2];
  uint16_t SubsystemVersion[2];
  uint32_t Win32VersionValue;
  uint32_t SizeOfImage;
  uint32_t SizeOfHeaders;
  uint32_t CheckSum;
  uint16_t Subsystem;
  uint16_t DllCharacteristics;
  uint64_t SizeOfStackReserve;
  uint64_t SizeOfStackCommit;
  uint64_t SizeOfHeapReserve;
  uint64_t SizeOfHeapCommit;
  uint32_t LoaderFlags;
  uint32_t NumberOfRvaAndSizes;
};
static_assert(sizeof(OptionalHeader64) == 112, "PE32+ optional header layout");
static_assert(offsetof(OptionalHeader64, AddressOfEntryPoint) == 16 &&
                  offsetof(OptionalHeader64, ImageBase) == 24,
              "PE32+ optional header layout");
static_assert(offsetof(OptionalHeader64, SizeOfImage) == 56 && offsetof(OptionalHeader64, Subsystem) == 68,
              "PE32+ optional header layout");

struct SectionHeader {
  uint8_t Name[8];
  uint32_t VirtualSize;
  uint32_t VirtualAddress;
  uint32_t SizeOfRawData;
  uint32_t PointerToRawData;
  uint32_t PointerToRelocations;
  uint32_t PointerToLinenumbers;
  uint16_t NumberOfRelocations;
  uint16_t NumberOfLinenumbers;
  uint32_t Characteristics;
};
static_assert(sizeof(SectionHeader) == 40 && offsetof(SectionHeader, Characteristics) == 36,
              "section header layout");

// A base-relocation block: a page RVA, the block's size in bytes including
// this header, then 16-bit entries (type in the top 4 bits, page offset below).
struct BaseRelocationBlock {
  uint32_t VirtualAddress;
  uint32_t SizeOfBlock;
};
static_assert(sizeof(BaseRelocationBlock) == 8, "base relocation block layout");

#pragma pack(pop)

inline constexpr uint16_t kDosMagic = 0x5A4D;     // "MZ"
inline constexpr uint32_t kPeSignature = 0x4550;  // "PE\0\0"
inline constexpr uint16_t kMachineAmd64 = 0x8664;
inline constexpr uint16_t kMagicPe32 = 0x10B;
inline constexpr uint16_t kMagicPe32Plus = 0x20B;
inline constexpr uint16_t kFileRelocsStripped = 0x0001;
inline constexpr uint32_t kMaxDataDirectories = 16;
inline constexpr uint32_t kImportDirectory = 1;
inline constexpr uint32_t kBaseRelocationDirectory = 5;
inline constexpr uint32_t kDelayImportDirectory = 13;
inline constexpr uint16_t kRelocationAbsolute = 0;
inline constexpr uint16_t kRelocationDir64 = 10;
inline constexpr uint32_t kSectionExecute = 0x20000000;  // IMAGE_SCN_MEM_EXECUTE
inline constexpr uint16_t kSubsystemApplication = 10;
inline constexpr uint16_t kSubsystemBootServiceDriver = 11;
inline constexpr uint16_t kSubsystemRuntimeDriver = 12;
inline constexpr uint64_t kImageBaseAlignment = uint64_t{64} * 1024;

}  // namespace pe
