#include "host/pe/pe_loader.h"

#include "host/pe/image_headers.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <utility>

namespace pe {

// The member initialisers have already set base_ to null, so the assignment finds no old mapping
// to release.
LoadedImage::LoadedImage(LoadedImage &&Other) noexcept {
  *this = std::move(Other);
}

LoadedImage &LoadedImage::operator=(LoadedImage &&Other) noexcept {
  // Without this test a self-move would unmap the image and then keep a pointer to it.
  if (this != &Other) {
    if (base_ != nullptr) {
      munmap(base_, mapped_size_);
    }
    // Nulling the source's base_ hands over ownership: its destructor then skips munmap, and the
    // range is unmapped once. The mapping stays at its address, so pointers into the image survive
    // the move.
    base_ = std::exchange(Other.base_, nullptr);
    size_ = std::exchange(Other.size_, 0);
    mapped_size_ = std::exchange(Other.mapped_size_, 0);
    preferred_base_ = Other.preferred_base_;
    entry_rva_ = Other.entry_rva_;
    subsystem_ = Other.subsystem_;
    sections_ = std::move(Other.sections_);
    relocations_applied_ = Other.relocations_applied_;
  }
  return *this;
}

LoadedImage::~LoadedImage() {
  if (base_ != nullptr) {
    munmap(base_, mapped_size_);
  }
}

ImageEntryPoint LoadedImage::EntryPoint() const {
  // The pointer is usable only while some LoadedImage still owns the mapping.
  return reinterpret_cast<ImageEntryPoint>(base_ + entry_rva_);
}

// Maps validated headers into a fresh LoadedImage and relocates it.
struct ImageMapper {
  // The file bytes and the headers are borrowed, so both must outlive the mapper.
  std::span<const uint8_t> File;
  const ParsedHeaders &Headers;
  // Owned here until LoadImage moves it out. On an error return it is destroyed with the mapper,
  // which unmaps whatever Map obtained.
  std::unique_ptr<LoadedImage> Image{new LoadedImage()};

  std::string Map();
  void CopyContents();
  std::string Relocate();
  std::string ApplyBlock(uint32_t BlockRva, const BaseRelocationBlock &Block);
};

std::string ImageMapper::Map() {
  size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  // Rounds up to whole pages: with 4 KiB pages, a SizeOfImage of 0x5200 gives 0x61FF / 0x1000 = 6
  // pages, or 0x6000 bytes.
  size_t mapped = (Headers.SizeOfImage + page - 1) / page * page;
  // Read, write and execute at once: the simulator runs the image in place
  // and the image writes its own data sections.
  void *base = mmap(nullptr, mapped, PROT_READ | PROT_WRITE | PROT_EXEC, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  // mmap reports failure as MAP_FAILED, not null. base_ is still null here, so the destructor has
  // nothing to unmap.
  if (base == MAP_FAILED) {
    return "cannot map " + Hex(mapped) + " bytes for the image: " + std::strerror(errno);
  }
  Image->base_ = static_cast<uint8_t *>(base);
  Image->size_ = Headers.SizeOfImage;
  Image->mapped_size_ = mapped;
  Image->preferred_base_ = Headers.ImageBase;
  Image->entry_rva_ = Headers.AddressOfEntryPoint;
  Image->subsystem_ = Headers.Subsystem;
  return "";
}

void ImageMapper::CopyContents() {
  uint8_t *base = Image->base_;
  std::memcpy(base, File.data(), Headers.SizeOfHeaders);
  for (const ParsedSection &section : Headers.Sections) {
    // Raw data beyond the section's extent is file-alignment padding.
    uint32_t copied = std::min(section.SizeOfRawData, section.Extent);
    uint8_t *target = base + section.Info.VirtualAddress;
    if (copied != 0) {
      std::memcpy(target, File.data() + section.PointerToRawData, copied);
    }
    // Zeroes the part of the section that the file does not supply. Raw data of 0x200 bytes in an
    // extent of 0x1000 leaves 0xE00 bytes to clear; raw data of 0x400 in an extent of 0x350 is cut
    // to 0x350 and leaves none.
    std::memset(target + copied, 0, section.Extent - copied);
    Image->sections_.push_back(section.Info);
  }
}

std::string ImageMapper::Relocate() {
  uint32_t directoryRva = Headers.Relocations.VirtualAddress;
  uint32_t directorySize = Headers.Relocations.Size;
  uint32_t offset = 0;
  // Blocks lie back to back, each giving its own length. An empty directory skips the loop and
  // counts as success.
  while (offset < directorySize) {
    uint32_t blockRva = directoryRva + offset;
    uint32_t remaining = directorySize - offset;
    std::string where = "relocation block at RVA " + Hex(blockRva) + ": ";
    if (remaining < sizeof(BaseRelocationBlock)) {
      return where + "only " + std::to_string(remaining) +
             " bytes remain in the relocation directory, less than the 8-byte block header";
    }
    BaseRelocationBlock block;
    // Copied out because a block is only known to start at an even offset, which may be misaligned
    // for its 32-bit fields.
    std::memcpy(&block, Image->base_ + blockRva, sizeof(block));
    // The lower bound also guarantees progress: a SizeOfBlock of 0 would repeat the same block
    // forever.
    if (block.SizeOfBlock < sizeof(BaseRelocationBlock)) {
      return where + "SizeOfBlock " + std::to_string(block.SizeOfBlock) + " is below 8";
    }
    if (block.SizeOfBlock % 2 != 0) {
      return where + "SizeOfBlock " + std::to_string(block.SizeOfBlock) +
             " is odd, not a whole number of 2-byte entries";
    }
    // Keeps offset from passing directorySize, so the unsigned subtraction for remaining cannot
    // wrap.
    if (block.SizeOfBlock > remaining) {
      return where + "SizeOfBlock " + Hex(block.SizeOfBlock) +
             " runs past the end of the relocation directory (" + Hex(remaining) + " bytes left)";
    }
    std::string error = ApplyBlock(blockRva, block);
    if (!error.empty()) {
      return error;
    }
    offset += block.SizeOfBlock;
  }
  return "";
}

std::string ImageMapper::ApplyBlock(uint32_t BlockRva, const BaseRelocationBlock &Block) {
  uint8_t *base = Image->base_;
  // Modulo 2^64: adding it moves every pointer whichever way the image moved.
  uint64_t delta = reinterpret_cast<uintptr_t>(base) - Headers.ImageBase;
  // A block of 12 bytes holds (12 - 8) / 2 = 2 entries. Relocate has already ruled out sizes below
  // 8, which would wrap here.
  uint32_t count = static_cast<uint32_t>((Block.SizeOfBlock - sizeof(BaseRelocationBlock)) / 2);
  auto where = [&](uint32_t Index) {
    return "relocation block at RVA " + Hex(BlockRva) + " (page RVA " + Hex(Block.VirtualAddress) +
           "), entry " + std::to_string(Index) + ": ";
  };
  for (uint32_t index = 0; index < count; index++) {
    uint16_t entry;
    std::memcpy(&entry, base + BlockRva + sizeof(BaseRelocationBlock) + size_t{index} * 2, sizeof(entry));
    uint16_t type = entry >> 12;
    // ABSOLUTE entries change nothing; they pad a block to its alignment.
    if (type == kRelocationAbsolute) {
      continue;
    }
    if (type != kRelocationDir64) {
      return where(index) + "relocation type " + std::to_string(type) +
             " is not supported (only ABSOLUTE 0 and DIR64 10)";
    }
    // The top four bits are the type and the low twelve the offset in the page: entry 0xA010 in a
    // block for page 0x3000 is a DIR64 fixup at RVA 0x3010.
    uint64_t target = uint64_t{Block.VirtualAddress} + (entry & 0xFFFu);
    // The page RVA comes from the image contents, not the headers, so it is checked here. The sum
    // is 64-bit because 0xFFFFFFFF + 8 would wrap to 7 in 32 bits and pass.
    if (target + sizeof(uint64_t) > Headers.SizeOfImage) {
      return where(index) + "DIR64 fixup at RVA " + Hex(target) +
             " runs past the end of the image (SizeOfImage " + Hex(Headers.SizeOfImage) + ")";
    }
    uint64_t value;
    std::memcpy(&value, base + target, sizeof(value));
    value += delta;
    std::memcpy(base + target, &value, sizeof(value));
    Image->relocations_applied_++;
  }
  return "";
}

LoadResult LoadImage(std::span<const uint8_t> File, bool AllowLoose) {
  ParsedHeaders headers;
  std::string error = ParseHeaders(File, headers);
  if (error.empty()) {
    error = CheckFirmwareRules(headers, AllowLoose);
  }
  if (!error.empty()) {
    return {nullptr, error};
  }
  // headers is a local that the mapper refers to; only the finished image leaves this function.
  ImageMapper mapper{File, headers};
  error = mapper.Map();
  if (error.empty()) {
    mapper.CopyContents();
    error = mapper.Relocate();
  }
  if (!error.empty()) {
    return {nullptr, error};
  }
  return {std::move(mapper.Image), ""};
}

LoadResult LoadImageFile(const std::string &Path, bool AllowLoose) {
  // Anything larger is not an EFI driver, and reading it would only exhaust memory.
  constexpr uintmax_t kMaxFileSize = uintmax_t{1} << 30;
  std::error_code code;
  auto status = std::filesystem::status(Path, code);
  if (code || !std::filesystem::exists(status)) {
    return {nullptr, Path + ": " + (code ? code.message() : std::strerror(ENOENT))};
  }
  if (!std::filesystem::is_regular_file(status)) {
    return {nullptr, Path + ": not a regular file"};
  }
  uintmax_t size = std::filesystem::file_size(Path, code);
  if (code || size > kMaxFileSize) {
    return {nullptr, Path + ": " + (code ? code.message() : "larger than 1 GiB")};
  }
  // The headers first, from the first bytes alone: a file that is not an
  // image is refused before the rest of it is read.
  constexpr uint64_t kHeaderWindow = uint64_t{1} << 20;
  std::ifstream stream(Path, std::ios::binary);
  std::vector<uint8_t> bytes;
  // Appends the file's bytes up to End.
  auto readTo = [&](uint64_t End) {
    size_t start = bytes.size();
    if (End <= start) {
      return true;
    }
    bytes.resize(static_cast<size_t>(End));
    stream.read(reinterpret_cast<char *>(bytes.data() + start), static_cast<std::streamsize>(End - start));
    return stream.gcount() == static_cast<std::streamsize>(End - start);
  };
  if (!stream || !readTo(std::min<uint64_t>(size, kHeaderWindow))) {
    return {nullptr, Path + ": " + std::strerror(errno)};
  }
  ParsedHeaders headers;
  if (std::string error = ParseHeaders(bytes, size, headers); !error.empty()) {
    return {nullptr, Path + ": " + error};
  }
  if (!readTo(LoadedFileLength(headers))) {
    return {nullptr, Path + ": " + std::strerror(errno)};
  }
  LoadResult result = LoadImage(bytes, AllowLoose);
  if (!result.Error.empty()) {
    result.Error = Path + ": " + result.Error;
  }
  return result;
}

}  // namespace pe
