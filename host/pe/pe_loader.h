// Loads a PE32+ EFI image into this process: validates its headers against the
// file, maps it at an address of the system's choosing, applies its base
// relocations and hands out the entry point for the simulator to call.
#pragma once

#include "uefi/services.h"  // EFI_STATUS, EFI_HANDLE, EFI_SYSTEM_TABLE, EFIAPI

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace pe {

using ImageEntryPoint = EFI_STATUS(EFIAPI *)(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE *SystemTable);

struct SectionInfo {
  std::string Name;  // the 8-byte header name up to its first zero byte
  uint32_t VirtualAddress;
  uint32_t VirtualSize;
  uint32_t Characteristics;
};

// Owns the mapping and unmaps it in its destructor.
class LoadedImage {
 public:
  LoadedImage(const LoadedImage &) = delete;
  LoadedImage &operator=(const LoadedImage &) = delete;
  LoadedImage(LoadedImage &&Other) noexcept;
  LoadedImage &operator=(LoadedImage &&Other) noexcept;
  ~LoadedImage();

  ImageEntryPoint EntryPoint() const;
  uint32_t EntryPointRva() const { return entry_rva_; }
  uint8_t *Base() const { return base_; }
  size_t Size() const { return size_; }  // SizeOfImage
  uint64_t PreferredBase() const { return preferred_base_; }
  uint16_t Subsystem() const { return subsystem_; }
  const std::vector<SectionInfo> &Sections() const { return sections_; }
  size_t RelocationsApplied() const { return relocations_applied_; }  // DIR64 fixups

 private:
  friend struct ImageMapper;
  LoadedImage() = default;

  uint8_t *base_ = nullptr;
  size_t size_ = 0;
  size_t mapped_size_ = 0;  // size_ rounded up to whole pages
  uint64_t preferred_base_ = 0;
  uint32_t entry_rva_ = 0;
  uint16_t subsystem_ = 0;
  std::vector<SectionInfo> sections_;
  size_t relocations_applied_ = 0;
};

struct LoadResult {
  std::unique_ptr<LoadedImage> Image;  // null on failure
  std::string Error;                   // on failure: names the defect and where it is
};

// Refuses what a firmware refuses (CheckFirmwareRules in image_headers.h);
// AllowLoose waives the refusals that leave the image runnable. Errors of
// LoadImageFile begin with the path.
LoadResult LoadImage(std::span<const uint8_t> File, bool AllowLoose = false);
LoadResult LoadImageFile(const std::string &Path, bool AllowLoose = false);

}  // namespace pe
