#include "host/pe/image_headers.h"

#include <algorithm>
#include <charconv>
#include <cstring>

namespace pe {

// Sixteen digits hold the largest 64-bit value. to_chars writes lower case without a prefix, hence
// the second pass: 255 becomes "ff", then "0xFF".
std::string Hex(uint64_t Value) {
  char digits[16];
  auto end = std::to_chars(digits, digits + sizeof(digits), Value, 16).ptr;
  std::transform(digits, end, digits, [](char c) { return c >= 'a' ? static_cast<char>(c - 'a' + 'A') : c; });
  return "0x" + std::string(digits, end);
}

namespace {

// Offset and Length are at most 32-bit quantities widened to 64 bits, so the
// sum cannot wrap.
bool Fits(uint64_t Offset, uint64_t Length, uint64_t Limit) {
  return Offset + Length <= Limit;
}

// Copies with memcpy because a file offset need not be aligned for T. Value stays untouched when
// the range does not fit; callers that ignore the result have already checked the range with Fits.
template <typename T>
bool ReadAt(std::span<const uint8_t> File, uint64_t Offset, T &Value) {
  if (!Fits(Offset, sizeof(T), File.size())) {
    return false;
  }
  std::memcpy(&Value, File.data() + Offset, sizeof(T));
  return true;
}

std::string FileEnd(uint64_t FileSize) {
  return "runs past the end of the file (" + Hex(FileSize) + " bytes)";
}

// Section names come from the file: show them only when they are plain text.
std::string SectionLabel(const SectionInfo &Info, size_t Index) {
  // Blanks and control characters fail, and so do bytes from 0x80 up, whichever sign char has.
  // Such a section is named by its index from 0: the third one reads "section #2".
  bool printable = !Info.Name.empty() && std::all_of(Info.Name.begin(), Info.Name.end(),
                                                     [](char c) { return c > ' ' && c < 0x7F; });
  return "section " + (printable ? Info.Name : "#" + std::to_string(Index));
}

// File holds the first bytes of a file of FileSize bytes, the headers at
// least; past them only sizes and offsets are checked.
struct Reader {
  std::span<const uint8_t> File;
  uint64_t FileSize;
  ParsedHeaders &Headers;
  uint64_t CoffOffset = 0;
  uint64_t OptionalOffset = 0;
  CoffFileHeader Coff{};
  OptionalHeader64 Optional{};
  DataDirectory Directories[kMaxDataDirectories]{};

  std::string ReadDosAndPeHeaders();
  std::string ReadOptionalHeader();
  std::string ReadSections();
  std::string CheckImageLayout();
  std::string CheckEntryPoint();
  std::string CheckDirectories();
  std::string Window(uint64_t Offset, uint64_t Length, const std::string &What) const;
};

// A header that lies in the file but past the bytes read for the headers.
std::string Reader::Window(uint64_t Offset, uint64_t Length, const std::string &What) const {
  if (Fits(Offset, Length, File.size())) {
    return "";
  }
  return What + " at offset " + Hex(Offset) + " lies past the first " + Hex(File.size()) +
         " bytes of the file, where the headers belong";
}

std::string Reader::ReadDosAndPeHeaders() {
  if (FileSize == 0) {
    return "file is empty";
  }
  DosHeader dos;
  if (!ReadAt(File, 0, dos)) {
    return "file is " + std::to_string(FileSize) + " bytes, too short for the 64-byte DOS header";
  }
  if (dos.e_magic != kDosMagic) {
    return "DOS header: magic " + Hex(dos.e_magic) + " at offset 0x0 is not \"MZ\"";
  }
  uint32_t signature = 0;
  if (!Fits(dos.e_lfanew, sizeof(signature) + sizeof(CoffFileHeader), FileSize)) {
    return "DOS header: e_lfanew " + Hex(dos.e_lfanew) +
           " leaves no room for the PE signature and COFF header (24 bytes) in the file (" + Hex(FileSize) +
           " bytes)";
  }
  if (std::string outside = Window(dos.e_lfanew, sizeof(signature) + sizeof(CoffFileHeader), "PE signature");
      !outside.empty()) {
    return outside;
  }
  ReadAt(File, dos.e_lfanew, signature);
  if (signature != kPeSignature) {
    return "PE signature at offset " + Hex(dos.e_lfanew) + " is " + Hex(signature) + ", not \"PE\\0\\0\"";
  }
  CoffOffset = uint64_t{dos.e_lfanew} + sizeof(signature);
  ReadAt(File, CoffOffset, Coff);
  std::string where = "COFF header at offset " + Hex(CoffOffset) + ": ";
  if (Coff.Machine != kMachineAmd64) {
    return where + "machine " + Hex(Coff.Machine) + " is not AMD64 (0x8664)";
  }
  if (Coff.NumberOfSections > kMaxSections) {
    return where + "NumberOfSections " + std::to_string(Coff.NumberOfSections) + " exceeds " +
           std::to_string(kMaxSections);
  }
  // Without relocations the image could only run at its preferred base, and
  // the loader does not map there.
  if (Coff.Characteristics & kFileRelocsStripped) {
    return where + "Characteristics " + Hex(Coff.Characteristics) +
           " mark the relocations as stripped; the image cannot be moved from its preferred base";
  }
  return "";
}

std::string Reader::ReadOptionalHeader() {
  OptionalOffset = CoffOffset + sizeof(CoffFileHeader);
  std::string where = "optional header at offset " + Hex(OptionalOffset) + ": ";
  uint16_t size = Coff.SizeOfOptionalHeader;
  if (size < sizeof(OptionalHeader64)) {
    return where + "SizeOfOptionalHeader " + Hex(size) + " is below the " + Hex(sizeof(OptionalHeader64)) +
           " bytes of a PE32+ optional header";
  }
  if (!Fits(OptionalOffset, size, FileSize)) {
    return where + "SizeOfOptionalHeader " + Hex(size) + " " + FileEnd(FileSize);
  }
  if (std::string outside = Window(OptionalOffset, size, "optional header"); !outside.empty()) {
    return outside;
  }
  ReadAt(File, OptionalOffset, Optional);
  if (Optional.Magic == kMagicPe32) {
    return where + "magic 0x10B marks a PE32 image; only PE32+ (0x20B) is supported";
  }
  if (Optional.Magic != kMagicPe32Plus) {
    return where + "magic " + Hex(Optional.Magic) + " is not PE32+ (0x20B)";
  }
  uint32_t count = Optional.NumberOfRvaAndSizes;
  if (count > kMaxDataDirectories) {
    return where + "NumberOfRvaAndSizes " + std::to_string(count) + " exceeds " +
           std::to_string(kMaxDataDirectories);
  }
  uint64_t needed = sizeof(OptionalHeader64) + uint64_t{count} * sizeof(DataDirectory);
  if (size < needed) {
    return where + "SizeOfOptionalHeader " + Hex(size) + " is too small for its " + std::to_string(count) +
           " data directories (needs " + Hex(needed) + ")";
  }
  for (uint32_t index = 0; index < count; index++) {
    ReadAt(File, OptionalOffset + sizeof(OptionalHeader64) + index * sizeof(DataDirectory),
           Directories[index]);
  }
  Headers.ImageBase = Optional.ImageBase;
  Headers.SizeOfImage = Optional.SizeOfImage;
  Headers.SizeOfHeaders = Optional.SizeOfHeaders;
  Headers.AddressOfEntryPoint = Optional.AddressOfEntryPoint;
  Headers.Subsystem = Optional.Subsystem;
  return "";
}

std::string Reader::CheckImageLayout() {
  if (Headers.SizeOfImage == 0 || Headers.SizeOfImage > kMaxSizeOfImage) {
    return "optional header: SizeOfImage " + Hex(Headers.SizeOfImage) + " is outside 0x1.." +
           Hex(kMaxSizeOfImage);
  }
  if (Headers.SizeOfHeaders > FileSize) {
    return "optional header: SizeOfHeaders " + Hex(Headers.SizeOfHeaders) + " " + FileEnd(FileSize);
  }
  if (Headers.SizeOfHeaders > Headers.SizeOfImage) {
    return "optional header: SizeOfHeaders " + Hex(Headers.SizeOfHeaders) + " exceeds SizeOfImage " +
           Hex(Headers.SizeOfImage);
  }
  return "";
}

std::string Reader::ReadSections() {
  uint64_t tableOffset = OptionalOffset + Coff.SizeOfOptionalHeader;
  uint64_t tableSize = uint64_t{Coff.NumberOfSections} * sizeof(SectionHeader);
  if (!Fits(tableOffset, tableSize, FileSize)) {
    return "section table at offset " + Hex(tableOffset) + " (" + std::to_string(Coff.NumberOfSections) +
           " entries, " + Hex(tableSize) + " bytes) " + FileEnd(FileSize);
  }
  if (std::string outside = Window(tableOffset, tableSize, "section table"); !outside.empty()) {
    return outside;
  }
  for (size_t index = 0; index < Coff.NumberOfSections; index++) {
    SectionHeader header;
    ReadAt(File, tableOffset + index * sizeof(SectionHeader), header);
    ParsedSection section;
    const char *name = reinterpret_cast<const char *>(header.Name);
    section.Info = {std::string(name, strnlen(name, sizeof(header.Name))), header.VirtualAddress,
                    header.VirtualSize, header.Characteristics};
    section.Label = SectionLabel(section.Info, index);
    section.PointerToRawData = header.PointerToRawData;
    section.SizeOfRawData = header.SizeOfRawData;
    // A zero VirtualSize means the raw size is the section's size.
    section.Extent = header.VirtualSize != 0 ? header.VirtualSize : header.SizeOfRawData;
    if (header.SizeOfRawData != 0 && !Fits(header.PointerToRawData, header.SizeOfRawData, FileSize)) {
      return section.Label + ": raw data " + Hex(header.PointerToRawData) + "+" + Hex(header.SizeOfRawData) +
             " " + FileEnd(FileSize);
    }
    if (!Fits(header.VirtualAddress, section.Extent, Headers.SizeOfImage)) {
      return section.Label + ": virtual range " + Hex(header.VirtualAddress) + "+" + Hex(section.Extent) +
             " runs past SizeOfImage " + Hex(Headers.SizeOfImage);
    }
    Headers.Sections.push_back(std::move(section));
  }
  return "";
}

std::string Reader::CheckEntryPoint() {
  uint32_t entry = Headers.AddressOfEntryPoint;
  if (entry >= Headers.SizeOfImage) {
    return "entry point RVA " + Hex(entry) + " lies outside the image (SizeOfImage " +
           Hex(Headers.SizeOfImage) + ")";
  }
  bool inSection =
      std::any_of(Headers.Sections.begin(), Headers.Sections.end(), [entry](const ParsedSection &s) {
        // The first comparison keeps the unsigned subtraction from wrapping. A section at 0x1000
        // with extent 0x200 takes entries 0x1000 to 0x11FF; one with extent zero takes none.
        return entry >= s.Info.VirtualAddress && entry - s.Info.VirtualAddress < s.Extent;
      });
  if (!inSection) {
    return "entry point RVA " + Hex(entry) + " is not inside any section";
  }
  return "";
}

std::string Reader::CheckDirectories() {
  const DataDirectory &imports = Directories[kImportDirectory];
  // Either field set is enough to refuse. A directory the file does not declare reads as zeros and
  // so counts as absent.
  if (imports.VirtualAddress != 0 || imports.Size != 0) {
    return "image imports from other modules (import directory RVA " + Hex(imports.VirtualAddress) +
           ", size " + Hex(imports.Size) + "); EFI drivers must not";
  }
  const DataDirectory &delayed = Directories[kDelayImportDirectory];
  if (delayed.VirtualAddress != 0 || delayed.Size != 0) {
    return "image imports from other modules (delay-import directory RVA " + Hex(delayed.VirtualAddress) +
           ", size " + Hex(delayed.Size) + "); EFI drivers must not";
  }
  const DataDirectory &relocations = Directories[kBaseRelocationDirectory];
  if (relocations.Size != 0 && !Fits(relocations.VirtualAddress, relocations.Size, Headers.SizeOfImage)) {
    return "relocation directory RVA " + Hex(relocations.VirtualAddress) + "+" + Hex(relocations.Size) +
           " runs past SizeOfImage " + Hex(Headers.SizeOfImage);
  }
  // Size alone decides presence: an address without a size is dropped, so that "no relocations"
  // has one form, both fields zero.
  Headers.Relocations = relocations.Size != 0 ? relocations : DataDirectory{0, 0};
  return "";
}

// An empty string accepts. AllowLoose admits applications (10) beside the two driver kinds, and
// nothing else.
std::string SubsystemRefusal(uint16_t Subsystem, bool AllowLoose) {
  if (Subsystem == kSubsystemBootServiceDriver || Subsystem == kSubsystemRuntimeDriver) {
    return "";
  }
  if (Subsystem == kSubsystemApplication) {
    return AllowLoose ? "" : "subsystem 10 marks an EFI application, not a driver (11 or 12)";
  }
  return "subsystem " + std::to_string(Subsystem) + " is not an EFI driver's (11 or 12)";
}

// Sorting by address makes comparing neighbours enough: if any two sections overlap, some adjacent
// pair does as well. Empty sections take no space and are left out.
std::string OverlapRefusal(const std::vector<ParsedSection> &Sections) {
  std::vector<const ParsedSection *> ordered;
  for (const ParsedSection &section : Sections) {
    if (section.Extent != 0) {
      ordered.push_back(&section);
    }
  }
  std::sort(ordered.begin(), ordered.end(), [](const ParsedSection *a, const ParsedSection *b) {
    return a->Info.VirtualAddress < b->Info.VirtualAddress;
  });
  for (size_t index = 1; index < ordered.size(); index++) {
    const ParsedSection &low = *ordered[index - 1];
    const ParsedSection &high = *ordered[index];
    // Widened so that the end cannot wrap at 32 bits. After 0x1000+0x1000, a section at 0x2000
    // only touches and passes, while one at 0x1FFF overlaps.
    if (uint64_t{low.Info.VirtualAddress} + low.Extent > high.Info.VirtualAddress) {
      return low.Label + " (" + Hex(low.Info.VirtualAddress) + "+" + Hex(low.Extent) + ") overlaps " +
             high.Label + " at " + Hex(high.Info.VirtualAddress);
    }
  }
  return "";
}

// Makes two separate demands: a section named .text must be executable even when the entry point
// lies elsewhere, and some executable section must hold the entry point.
std::string ExecutableRefusal(const ParsedHeaders &Headers) {
  for (const ParsedSection &section : Headers.Sections) {
    if (section.Info.Name == ".text" && (section.Info.Characteristics & kSectionExecute) == 0) {
      return section.Label + " is not marked executable (Characteristics " +
             Hex(section.Info.Characteristics) + ")";
    }
  }
  uint32_t entry = Headers.AddressOfEntryPoint;
  for (const ParsedSection &section : Headers.Sections) {
    if (entry >= section.Info.VirtualAddress && entry - section.Info.VirtualAddress < section.Extent &&
        (section.Info.Characteristics & kSectionExecute) != 0) {
      return "";
    }
  }
  return "entry point RVA " + Hex(entry) + " is not inside an executable section";
}

}  // namespace

// Expects Headers as a successful ParseHeaders left them. The first refusal wins, as later checks
// run only while the string is empty. Overlap is refused even with AllowLoose, which skips the
// executable and alignment checks.
std::string CheckFirmwareRules(const ParsedHeaders &Headers, bool AllowLoose) {
  std::string refusal = SubsystemRefusal(Headers.Subsystem, AllowLoose);
  if (refusal.empty()) {
    refusal = OverlapRefusal(Headers.Sections);
  }
  if (refusal.empty() && !AllowLoose) {
    refusal = ExecutableRefusal(Headers);
  }
  if (refusal.empty() && !AllowLoose && Headers.ImageBase % kImageBaseAlignment != 0) {
    refusal = "image base " + Hex(Headers.ImageBase) + " is not aligned to 64 KiB";
  }
  return refusal;
}

uint64_t LoadedFileLength(const ParsedHeaders &Headers) {
  uint64_t length = Headers.SizeOfHeaders;
  for (const ParsedSection &section : Headers.Sections) {
    if (section.SizeOfRawData != 0) {
      length = std::max(length, uint64_t{section.PointerToRawData} + section.SizeOfRawData);
    }
  }
  return length;
}

std::string ParseHeaders(std::span<const uint8_t> File, ParsedHeaders &Headers) {
  return ParseHeaders(File, File.size(), Headers);
}

std::string ParseHeaders(std::span<const uint8_t> Start, uint64_t FileSize, ParsedHeaders &Headers) {
  Headers = ParsedHeaders{};
  Reader reader{Start, FileSize, Headers};
  for (auto step : {&Reader::ReadDosAndPeHeaders, &Reader::ReadOptionalHeader, &Reader::CheckImageLayout,
                    &Reader::ReadSections, &Reader::CheckEntryPoint, &Reader::CheckDirectories}) {
    std::string error = (reader.*step)();
    if (!error.empty()) {
      return error;
    }
  }
  return "";
}

}  // namespace pe
