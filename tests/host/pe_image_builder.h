// Builds small PE32+ files for the loader tests and the fuzz seeds: a DOS
// header, the PE headers with 16 data directories, a section table and each
// section's data, file-aligned to 0x200. Fields are plain members so a test
// can break exactly one of them.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace pe_test {

inline constexpr uint32_t kScnCode = 0x00000020;
inline constexpr uint32_t kScnInitializedData = 0x00000040;
inline constexpr uint32_t kScnDiscardable = 0x02000000;
inline constexpr uint32_t kScnExecute = 0x20000000;
inline constexpr uint32_t kScnRead = 0x40000000;
inline constexpr uint32_t kScnWrite = 0x80000000;

struct BuilderSection {
  std::string Name;
  uint32_t VirtualAddress;
  uint32_t VirtualSize;
  std::vector<uint8_t> Data;  // padded with zeros to the file alignment
  uint32_t Characteristics;
};

struct DirectoryEntry {
  uint32_t VirtualAddress;
  uint32_t Size;
};

inline void Put16(std::vector<uint8_t> &Bytes, size_t Offset, uint16_t Value) {
  std::memcpy(Bytes.data() + Offset, &Value, sizeof(Value));
}
inline void Put32(std::vector<uint8_t> &Bytes, size_t Offset, uint32_t Value) {
  std::memcpy(Bytes.data() + Offset, &Value, sizeof(Value));
}
inline void Put64(std::vector<uint8_t> &Bytes, size_t Offset, uint64_t Value) {
  std::memcpy(Bytes.data() + Offset, &Value, sizeof(Value));
}

struct PeImageBuilder {
  static constexpr size_t kPeOffset = 0x40;
  static constexpr size_t kCoffOffset = kPeOffset + 4;
  static constexpr size_t kOptionalOffset = kCoffOffset + 20;
  static constexpr size_t kOptionalSize = 112 + 16 * 8;
  static constexpr size_t kSectionTableOffset = kOptionalOffset + kOptionalSize;
  static constexpr uint32_t kFileAlignment = 0x200;

  uint16_t Machine = 0x8664;
  uint16_t Characteristics = 0x2022;  // executable, large-address aware, DLL
  uint16_t SizeOfOptionalHeader = kOptionalSize;
  uint16_t Magic = 0x20B;
  uint32_t AddressOfEntryPoint = 0x1000;
  uint64_t ImageBase = 0x140000000;
  uint32_t SizeOfImage = 0x4000;
  uint16_t Subsystem = 11;
  uint32_t NumberOfRvaAndSizes = 16;
  std::array<DirectoryEntry, 16> Directories{};
  std::vector<BuilderSection> Sections;

  static uint32_t Align(size_t Value) {
    return static_cast<uint32_t>((Value + kFileAlignment - 1) / kFileAlignment * kFileAlignment);
  }
  uint32_t SizeOfHeaders() const { return Align(kSectionTableOffset + Sections.size() * 40); }
  size_t SectionHeaderOffset(size_t Index) const { return kSectionTableOffset + Index * 40; }

  std::vector<uint8_t> Build() const {
    std::vector<uint32_t> rawOffsets;
    uint32_t fileSize = SizeOfHeaders();
    for (const BuilderSection &section : Sections) {
      rawOffsets.push_back(section.Data.empty() ? 0 : fileSize);
      fileSize += Align(section.Data.size());
    }
    std::vector<uint8_t> bytes(fileSize, 0);
    bytes[0] = 'M';
    bytes[1] = 'Z';
    Put32(bytes, 0x3C, kPeOffset);
    std::memcpy(bytes.data() + kPeOffset, "PE\0\0", 4);
    Put16(bytes, kCoffOffset, Machine);
    Put16(bytes, kCoffOffset + 2, static_cast<uint16_t>(Sections.size()));
    Put16(bytes, kCoffOffset + 16, SizeOfOptionalHeader);
    Put16(bytes, kCoffOffset + 18, Characteristics);
    const size_t optional = kOptionalOffset;
    Put16(bytes, optional, Magic);
    Put32(bytes, optional + 16, AddressOfEntryPoint);
    Put64(bytes, optional + 24, ImageBase);
    Put32(bytes, optional + 32, 0x1000);  // SectionAlignment
    Put32(bytes, optional + 36, kFileAlignment);
    Put32(bytes, optional + 56, SizeOfImage);
    Put32(bytes, optional + 60, SizeOfHeaders());
    Put16(bytes, optional + 68, Subsystem);
    Put32(bytes, optional + 108, NumberOfRvaAndSizes);
    for (size_t index = 0; index < Directories.size(); index++) {
      Put32(bytes, optional + 112 + index * 8, Directories[index].VirtualAddress);
      Put32(bytes, optional + 116 + index * 8, Directories[index].Size);
    }
    for (size_t index = 0; index < Sections.size(); index++) {
      const BuilderSection &section = Sections[index];
      size_t header = SectionHeaderOffset(index);
      std::memcpy(bytes.data() + header, section.Name.data(), std::min<size_t>(section.Name.size(), 8));
      Put32(bytes, header + 8, section.VirtualSize);
      Put32(bytes, header + 12, section.VirtualAddress);
      Put32(bytes, header + 16, Align(section.Data.size()));
      Put32(bytes, header + 20, rawOffsets[index]);
      Put32(bytes, header + 36, section.Characteristics);
      std::copy(section.Data.begin(), section.Data.end(), bytes.begin() + rawOffsets[index]);
    }
    return bytes;
  }
};

// One base-relocation block: page RVA, SizeOfBlock = 8 + 2 per entry, entries.
inline std::vector<uint8_t> RelocationBlock(uint32_t PageRva, std::vector<uint16_t> Entries) {
  std::vector<uint8_t> block(8 + Entries.size() * 2);
  Put32(block, 0, PageRva);
  Put32(block, 4, static_cast<uint32_t>(block.size()));
  for (size_t index = 0; index < Entries.size(); index++) {
    Put16(block, 8 + index * 2, Entries[index]);
  }
  return block;
}

inline constexpr uint16_t Dir64(uint16_t PageOffset) {
  return static_cast<uint16_t>(0xA000 | PageOffset);
}

// The image most tests start from (preferred base 0x140000000 unless given):
//   .text  0x1000  mov rax, [rip + 0xFF9] (reads 0x2000); ret
//   .data  0x2000  slot 0x2000 = base + 0x1000, slot 0x2008 = base + 0x2008
//   .reloc 0x3000  DIR64 for both slots and for the image's last 8 bytes (0x3FF8)
// After loading, its entry point returns where its own code was mapped.
struct StandardImage {
  static constexpr uint32_t kText = 0x1000;
  static constexpr uint32_t kData = 0x2000;
  static constexpr uint32_t kReloc = 0x3000;

  static std::vector<uint8_t> Relocations() {
    std::vector<uint8_t> directory = RelocationBlock(kData, {Dir64(0x000), Dir64(0x008), 0x0000});
    std::vector<uint8_t> last = RelocationBlock(kReloc, {Dir64(0xFF8), 0x0000});
    directory.insert(directory.end(), last.begin(), last.end());
    return directory;
  }

  static PeImageBuilder Builder(uint64_t ImageBase = 0x140000000) {
    PeImageBuilder builder;
    builder.ImageBase = ImageBase;
    std::vector<uint8_t> code = {0x48, 0x8B, 0x05, 0xF9, 0x0F, 0x00, 0x00, 0xC3};
    std::vector<uint8_t> data(16);
    Put64(data, 0, builder.ImageBase + kText);
    Put64(data, 8, builder.ImageBase + kData + 8);
    builder.Sections = {
        {".text", kText, static_cast<uint32_t>(code.size()), code, kScnCode | kScnExecute | kScnRead},
        {".data", kData, static_cast<uint32_t>(data.size()), data,
         kScnInitializedData | kScnRead | kScnWrite},
        {".reloc", kReloc, 0, {}, kScnInitializedData | kScnDiscardable | kScnRead},
    };
    SetRelocations(builder, Relocations());
    return builder;
  }

  // Replaces the .reloc contents and points the relocation directory at them.
  static void SetRelocations(PeImageBuilder &Builder, std::vector<uint8_t> Directory) {
    BuilderSection &reloc = Builder.Sections[2];
    reloc.VirtualSize = static_cast<uint32_t>(Directory.size());
    reloc.Data = std::move(Directory);
    Builder.Directories[5] = {kReloc, reloc.VirtualSize};
  }
};

}  // namespace pe_test
