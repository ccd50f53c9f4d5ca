// Validation of a PE32+ file's headers before anything is mapped. Every
// offset, size and RVA the loader later uses is checked here against the file
// size or SizeOfImage, in 64-bit arithmetic so no 32-bit sum can wrap.
#pragma once

#include "host/pe/image_format.h"
#include "host/pe/pe_loader.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace pe {

struct ParsedSection {
  SectionInfo Info;
  std::string Label;  // how error messages name the section
  uint32_t PointerToRawData;
  uint32_t SizeOfRawData;
  uint32_t Extent;  // bytes the section occupies in the image
};

struct ParsedHeaders {
  uint64_t ImageBase;
  uint32_t SizeOfImage;
  uint32_t SizeOfHeaders;
  uint32_t AddressOfEntryPoint;
  uint16_t Subsystem;
  DataDirectory Relocations;  // {0, 0} when the image has none
  std::vector<ParsedSection> Sections;
};

inline constexpr uint32_t kMaxSizeOfImage = 256u << 20;
inline constexpr uint16_t kMaxSections = 96;

// Fills Headers and returns "" when the file is a loadable image; otherwise
// returns a message naming the defect and where it is.
std::string ParseHeaders(std::span<const uint8_t> File, ParsedHeaders &Headers);
// The same from the first bytes of a file of FileSize bytes: the headers must
// lie in Start; the sections' raw data is only checked against FileSize.
std::string ParseHeaders(std::span<const uint8_t> Start, uint64_t FileSize, ParsedHeaders &Headers);

// The bytes of the file the loader uses: the headers and every section's raw data.
uint64_t LoadedFileLength(const ParsedHeaders &Headers);

// Returns "" when a firmware would start the image as a driver; otherwise the
// reason it refuses it. The refusals that do not make the image unrunnable in
// the simulator (an application's subsystem, an entry point or .text that is
// not marked executable, an image base off 64 KiB) are waived when
// AllowLoose is set; a subsystem other than EFI's and overlapping sections
// never are.
std::string CheckFirmwareRules(const ParsedHeaders &Headers, bool AllowLoose);

// "0x" followed by upper-case hexadecimal digits.
std::string Hex(uint64_t Value);

}  // namespace pe
