/*
 * Feeds images to the PE loader and checks both outcomes: a mapped, relocated image whose entry
 * point can be called, or a null image with an error text. Cases start from the bytes of
 * StandardImage::Builder, changed either in the builder before Build or in the finished file, so a
 * failure points at the one thing that differs. Malformed and refused inputs are table rows run by
 * a shared loop that matches part of the error text. Some tests jump into the mapped entry code,
 * so they need a host that can execute the image's machine code. LoadImageFile is tried with real
 * paths and, where the build names one, a real driver.
 */
#include "host/pe/pe_loader.h"

#include "host/pe_image_builder.h"

#include <gtest/gtest.h>
#include <sys/mman.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <type_traits>

namespace {

using pe_test::Dir64;
using pe_test::PeImageBuilder;
using pe_test::Put16;
using pe_test::Put32;
using pe_test::RelocationBlock;
using pe_test::StandardImage;

// Copies the bytes instead of dereferencing a cast pointer, so the read is valid at any alignment
// and breaks no aliasing rule. The value comes out in host byte order.
uint64_t Read64(const uint8_t *Address) {
  uint64_t value;
  std::memcpy(&value, Address, sizeof(value));
  return value;
}

TEST(PeLoader, LoadsTheDriverImage) {
#ifndef FWT_DRIVER_IMAGE
  // Skipping at run time keeps the test visible in the results of a build that has no driver to
  // load.
  GTEST_SKIP() << "built without the driver image";
#else
  std::ifstream stream(FWT_DRIVER_IMAGE, std::ios::binary);
  // The empty braces become a default-constructed iterator, which marks the end of the stream. A
  // file that cannot be opened gives an empty vector and stops at the size check.
  std::vector<uint8_t> file{std::istreambuf_iterator<char>(stream), {}};
  ASSERT_GE(file.size(), 0x200u);
  auto read32 = [&file](size_t Offset) {
    uint32_t value;
    std::memcpy(&value, file.data() + Offset, sizeof(value));
    return value;
  };
  // The field at 0x3C holds the offset of the PE signature. The signature takes 4 bytes and the
  // COFF header 20, so the optional header starts 24 bytes further on: a signature at 0x40 puts it
  // at 0x58.
  const size_t optional = read32(0x3C) + 24;

  pe::LoadResult result = pe::LoadImageFile(FWT_DRIVER_IMAGE);
  ASSERT_NE(result.Image, nullptr) << result.Error;
  const pe::LoadedImage &image = *result.Image;
  EXPECT_EQ(image.Subsystem(), 11);  // boot-service driver
  // The expected values are taken from the raw file, not from the loader, so both sides of the
  // comparison are independent. In a PE32+ optional header SizeOfImage is at 56, ImageBase at 24
  // and SizeOfHeaders at 60.
  EXPECT_EQ(image.Size(), read32(optional + 56));
  uint64_t imageBase;
  std::memcpy(&imageBase, file.data() + optional + 24, sizeof(imageBase));
  EXPECT_EQ(image.PreferredBase(), imageBase);
  // At the preferred base the relocation difference would be zero, and a missed fixup would go
  // unnoticed.
  EXPECT_NE(reinterpret_cast<uintptr_t>(image.Base()), imageBase);

  // The headers are mapped as they stand in the file, PE32+ magic included.
  const uint32_t sizeOfHeaders = read32(optional + 60);
  // Comparing the whole header range also means that the mapped ImageBase field keeps its file
  // value and is not rewritten to the actual address.
  EXPECT_EQ(std::memcmp(image.Base(), file.data(), sizeOfHeaders), 0);
  uint16_t magic;
  std::memcpy(&magic, image.Base() + optional, sizeof(magic));
  EXPECT_EQ(magic, 0x20B);

  std::vector<std::string> names;
  const pe::SectionInfo *text = nullptr;
  for (const pe::SectionInfo &section : image.Sections()) {
    names.push_back(section.Name);
    if (section.Name == ".text") {
      text = &section;
    }
  }
  EXPECT_NE(std::find(names.begin(), names.end(), ".rdata"), names.end());
  ASSERT_NE(text, nullptr);
  // Masking first lets the section carry further flags, such as readable, without failing the
  // check.
  EXPECT_EQ(text->Characteristics & (pe_test::kScnCode | pe_test::kScnExecute),
            pe_test::kScnCode | pe_test::kScnExecute);
  EXPECT_GE(image.EntryPointRva(), text->VirtualAddress);
  // VirtualAddress + VirtualSize is the first address after the section, so the entry point must
  // lie strictly below it.
  EXPECT_LT(image.EntryPointRva(), text->VirtualAddress + text->VirtualSize);
  EXPECT_EQ(reinterpret_cast<uint8_t *>(image.EntryPoint()), image.Base() + image.EntryPointRva());
#endif
}

// The mapping never lands on the preferred base, so every DIR64 slot must move
// by the difference, whichever sign it has.
TEST(PeLoader, AppliesDir64RelocationsAndRunsRelocatedCode) {
  // The second base lies above any user-space mapping, so its difference is negative and wraps
  // modulo 2^64; the third is low enough to give a positive one.
  for (uint64_t preferred : {0x140000000ull, 0xFFFFFFFF80000000ull, 0x10000ull}) {
    std::vector<uint8_t> file = StandardImage::Builder(preferred).Build();
    pe::LoadResult result = pe::LoadImage(file);
    ASSERT_NE(result.Image, nullptr) << result.Error;
    const pe::LoadedImage &image = *result.Image;
    const uint64_t actual = reinterpret_cast<uintptr_t>(image.Base());
    // The trace prints the base in decimal: 0x140000000 shows up as 5368709120.
    SCOPED_TRACE("preferred base " + std::to_string(preferred));

    EXPECT_EQ(actual % 4096, 0u);
    EXPECT_EQ(image.PreferredBase(), preferred);
    EXPECT_EQ(image.Size(), 0x4000u);
    EXPECT_EQ(image.RelocationsApplied(), 3u);
    // The file stores preferred + 0x1000 here. With a preferred base of 0x10000 that is 0x11000,
    // and adding actual - 0x10000 gives actual + 0x1000.
    EXPECT_EQ(Read64(image.Base() + 0x2000), actual + 0x1000);
    // This slot holds its own address, so the data section is checked to have moved together with
    // the code.
    EXPECT_EQ(Read64(image.Base() + 0x2008), actual + 0x2008);
    // The subtraction wraps in the same way as the fixup when the preferred base is the higher
    // one. 0x3FF8 + 8 is exactly SizeOfImage 0x4000, so this is the last position where a fixup
    // fits; the malformed table tries 0x3FF9.
    EXPECT_EQ(Read64(image.Base() + 0x3FF8), actual - preferred);  // a zero slot at the image's last bytes
    // The entry code reads the slot at 0x2000: it returns where the image's code now is.
    EXPECT_EQ(image.EntryPoint()(nullptr, nullptr), actual + 0x1000);
  }
}

TEST(PeLoader, ReportsImageDescription) {
  std::vector<uint8_t> file = StandardImage::Builder().Build();
  pe::LoadResult result = pe::LoadImage(file);
  ASSERT_NE(result.Image, nullptr) << result.Error;
  // A successful load leaves the error text empty, so neither field of the result contradicts the
  // other.
  EXPECT_EQ(result.Error, "");
  EXPECT_EQ(result.Image->Subsystem(), 11);
  EXPECT_EQ(result.Image->EntryPointRva(), 0x1000u);
  const std::vector<pe::SectionInfo> &sections = result.Image->Sections();
  ASSERT_EQ(sections.size(), 3u);
  EXPECT_EQ(sections[0].Name, ".text");
  EXPECT_EQ(sections[0].VirtualAddress, 0x1000u);
  // The reported size is the 8 bytes of code, not the 0x200 bytes that the section occupies in the
  // file.
  EXPECT_EQ(sections[0].VirtualSize, 8u);
  EXPECT_EQ(sections[0].Characteristics, pe_test::kScnCode | pe_test::kScnExecute | pe_test::kScnRead);
  EXPECT_EQ(sections[1].Name, ".data");
  EXPECT_EQ(sections[2].Name, ".reloc");
}

TEST(PeLoader, CopiesOnlyTheVirtualSizeOfEachSection) {
  // .text is 8 bytes long but its raw data is padded to 0x200: the padding is
  // not part of the image and must not appear after the code.
  PeImageBuilder builder = StandardImage::Builder();
  // resize keeps the 8 code bytes and fills just the new ones. The filler is not zero because zero
  // is what the mapping must show there, and a wrongly copied byte would otherwise look right.
  builder.Sections[0].Data.resize(0x200, 0xCC);
  pe::LoadResult result = pe::LoadImage(builder.Build());
  ASSERT_NE(result.Image, nullptr) << result.Error;
  const uint8_t *text = result.Image->Base() + 0x1000;
  // The last code byte must be present and the byte after it zero, which pins the copy length to
  // exactly 8. Offset 0x1FF is the last byte of the padded raw data.
  EXPECT_EQ(text[7], 0xC3);
  EXPECT_EQ(text[8], 0);
  EXPECT_EQ(text[0x1FF], 0);
}

TEST(PeLoader, IgnoresDirectoriesBeyondNumberOfRvaAndSizes) {
  // With 5 directories the relocation directory (index 5) and the delay-import
  // directory (index 13) are not there: their slots are left over bytes.
  PeImageBuilder builder = StandardImage::Builder();
  builder.NumberOfRvaAndSizes = 5;
  // With all 16 directories in force this entry makes the loader refuse the image, as the
  // delay-import row of the malformed table shows. A successful load therefore proves that the
  // count was respected.
  builder.Directories[13] = {0x2000, 0x40};
  pe::LoadResult result = pe::LoadImage(builder.Build());
  ASSERT_NE(result.Image, nullptr) << result.Error;
  EXPECT_EQ(result.Image->RelocationsApplied(), 0u);
  // Without a relocation directory the slot keeps the value from the file, based on 0x140000000,
  // although the image is mapped elsewhere.
  EXPECT_EQ(Read64(result.Image->Base() + 0x2000), 0x140000000u + 0x1000);
}

// One row of the malformed table. Make is a plain function pointer, so its lambdas cannot capture;
// the bytes are built when the test calls it. Expected has to appear somewhere in the error text
// and may be just its telling part.
struct MalformedCase {
  const char *Name;
  std::vector<uint8_t> (*Make)();
  const char *Expected;
};

std::vector<uint8_t> Standard() {
  return StandardImage::Builder().Build();
}

// Length has to be below the standard 0x800 bytes to truncate anything; a larger value would
// append zeros.
std::vector<uint8_t> Prefix(size_t Length) {
  std::vector<uint8_t> file = Standard();
  file.resize(Length);
  return file;
}

// Change receives the builder by reference before Build turns it into bytes. This suits values
// that the builder exposes as fields.
template <typename Mutate>
std::vector<uint8_t> Built(Mutate Change) {
  PeImageBuilder builder = StandardImage::Builder();
  Change(builder);
  return builder.Build();
}

// Change edits the finished bytes, so the loader sees the written value as it stands, whatever the
// builder would have put there. Offsets come from the constants further down.
template <typename Mutate>
std::vector<uint8_t> Patched(Mutate Change) {
  std::vector<uint8_t> file = Standard();
  Change(file);
  return file;
}

// Directory becomes the relocation data as given, broken sizes included. The expected errors place
// its first block at RVA 0x3000, and later blocks follow from their offset in these bytes.
std::vector<uint8_t> WithRelocations(std::vector<uint8_t> Directory) {
  PeImageBuilder builder = StandardImage::Builder();
  StandardImage::SetRelocations(builder, std::move(Directory));
  return builder.Build();
}

// Offsets added to these constants select header fields: kOptional + 60 is SizeOfHeaders. In a
// 40-byte section header, + 16 is the size of the raw data and + 20 its file offset.
constexpr size_t kOptional = PeImageBuilder::kOptionalOffset;
constexpr size_t kText = PeImageBuilder::kSectionTableOffset;  // section header of .text
constexpr size_t kData = kText + 40;                           // section header of .data

// The standard image is 0x800 bytes: headers 0x200, then .text, .data and
// .reloc raw data at 0x200, 0x400 and 0x600.
const MalformedCase kMalformed[] = {
    {"empty file", [] { return std::vector<uint8_t>{}; }, "file is empty"},
    {"truncated DOS header", [] { return Prefix(40); },
     "file is 40 bytes, too short for the 64-byte DOS header"},
    {"no MZ", [] { return Patched([](auto &f) { f[0] = 'X'; }); }, "DOS header: magic 0x5A58 at offset 0x0"},
    {"e_lfanew far past the end", [] { return Patched([](auto &f) { Put32(f, 0x3C, 0xFFFFFFF0); }); },
     "e_lfanew 0xFFFFFFF0 leaves no room for the PE signature and COFF header (24 bytes) in the file (0x800"},
    {"e_lfanew without room for the COFF header",
     [] { return Patched([](auto &f) { Put32(f, 0x3C, 0x7EC); }); }, "e_lfanew 0x7EC leaves no room"},
    {"wrong signature", [] { return Patched([](auto &f) { f[0x40] = 'N'; }); },
     "PE signature at offset 0x40 is 0x454E, not \"PE\\0\\0\""},
    {"i386 machine", [] { return Built([](auto &b) { b.Machine = 0x14C; }); },
     "COFF header at offset 0x44: machine 0x14C is not AMD64 (0x8664)"},
    {"too many sections",
     [] { return Patched([](auto &f) { Put16(f, PeImageBuilder::kCoffOffset + 2, 97); }); },
     "NumberOfSections 97 exceeds 96"},
    {"relocations stripped", [] { return Built([](auto &b) { b.Characteristics = 0x2023; }); },
     "Characteristics 0x2023 mark the relocations as stripped"},
    {"optional header below its fixed part",
     [] { return Built([](auto &b) { b.SizeOfOptionalHeader = 0x60; }); },
     "SizeOfOptionalHeader 0x60 is below the 0x70 bytes of a PE32+ optional header"},
    {"optional header past the end", [] { return Prefix(0x100); },
     "optional header at offset 0x58: SizeOfOptionalHeader 0xF0 runs past the end of the file (0x100 bytes)"},
    {"PE32 magic", [] { return Built([](auto &b) { b.Magic = 0x10B; }); },
     "magic 0x10B marks a PE32 image; only PE32+ (0x20B) is supported"},
    {"ROM magic", [] { return Built([](auto &b) { b.Magic = 0x107; }); }, "magic 0x107 is not PE32+ (0x20B)"},
    {"17 data directories", [] { return Built([](auto &b) { b.NumberOfRvaAndSizes = 17; }); },
     "NumberOfRvaAndSizes 17 exceeds 16"},
    {"optional header too small for its directories",
     [] { return Built([](auto &b) { b.SizeOfOptionalHeader = 0xE8; }); },
     "SizeOfOptionalHeader 0xE8 is too small for its 16 data directories (needs 0xF0)"},
    {"SizeOfImage zero", [] { return Built([](auto &b) { b.SizeOfImage = 0; }); },
     "SizeOfImage 0x0 is outside"},
    {"SizeOfImage above 256 MiB", [] { return Built([](auto &b) { b.SizeOfImage = 0x10001000; }); },
     "SizeOfImage 0x10001000 is outside 0x1..0x10000000"},
    {"SizeOfHeaders past the end", [] { return Patched([](auto &f) { Put32(f, kOptional + 60, 0x10000); }); },
     "SizeOfHeaders 0x10000 runs past the end of the file (0x800 bytes)"},
    {"SizeOfHeaders past SizeOfImage", [] { return Built([](auto &b) { b.SizeOfImage = 0x100; }); },
     "SizeOfHeaders 0x200 exceeds SizeOfImage 0x100"},
    {"section table past the end",
     [] { return Patched([](auto &f) { Put16(f, PeImageBuilder::kCoffOffset + 2, 60); }); },
     "section table at offset 0x148 (60 entries, 0x960 bytes) runs past the end of the file (0x800 bytes)"},
    {"raw data past the end", [] { return Patched([](auto &f) { Put32(f, kText + 16, 0x2000); }); },
     "section .text: raw data 0x200+0x2000 runs past the end of the file (0x800 bytes)"},
    {"raw data offset wrapping 32 bits",
     [] { return Patched([](auto &f) { Put32(f, kData + 20, 0xFFFFFFFF); }); },
     "section .data: raw data 0xFFFFFFFF+0x200 runs past the end of the file"},
    {"unprintable section name",
     [] {
       return Patched([](auto &f) {
         // A control byte at the start makes the name unprintable, so the error must fall back to
         // the section's index. The oversized raw data on the next line is there to provoke an
         // error that mentions the section at all.
         f[kText] = 0x01;
         Put32(f, kText + 16, 0x2000);
       });
     },
     "section #0: raw data 0x200+0x2000"},
    {"section past SizeOfImage", [] { return Built([](auto &b) { b.Sections[1].VirtualSize = 0x2001; }); },
     "section .data: virtual range 0x2000+0x2001 runs past SizeOfImage 0x4000"},
    {"section address wrapping 32 bits",
     [] { return Built([](auto &b) { b.Sections[1].VirtualAddress = 0xFFFFF000; }); },
     "section .data: virtual range 0xFFFFF000+0x10 runs past SizeOfImage 0x4000"},
    {"entry outside the image", [] { return Built([](auto &b) { b.AddressOfEntryPoint = 0x4000; }); },
     "entry point RVA 0x4000 lies outside the image (SizeOfImage 0x4000)"},
    {"entry just past .text", [] { return Built([](auto &b) { b.AddressOfEntryPoint = 0x1008; }); },
     "entry point RVA 0x1008 is not inside any section"},
    {"entry in the headers", [] { return Built([](auto &b) { b.AddressOfEntryPoint = 0x10; }); },
     "entry point RVA 0x10 is not inside any section"},
    {"import directory", [] { return Built([](auto &b) {
                                // The entry points at ordinary data, not at an import table. A
                                // filled-in directory entry is enough for refusal.
                                b.Directories[1] = {0x2000, 0x28};
                              }); },
     "image imports from other modules (import directory RVA 0x2000, size 0x28); EFI drivers must not"},
    {"delay-import directory", [] { return Built([](auto &b) {
                                      b.Directories[13] = {0x2000, 0x40};
                                    }); },
     "delay-import directory RVA 0x2000, size 0x40"},
    {"relocation directory past the image",
     [] { return Built([](auto &b) {
            // 0x3FF0 + 0x20 ends at 0x4010, 0x10 bytes past the image, although the start lies
            // inside it.
            b.Directories[5] = {0x3FF0, 0x20};
          }); },
     "relocation directory RVA 0x3FF0+0x20 runs past SizeOfImage 0x4000"},
    {"SizeOfBlock 6",
     [] {
       std::vector<uint8_t> block = RelocationBlock(0x2000, {});
       // A block starts with 8 bytes, the page RVA and then SizeOfBlock at offset 4. A smaller
       // size cannot cover that header, and the size of 0 in the next row would leave a walk over
       // the blocks standing still.
       Put32(block, 4, 6);
       return WithRelocations(block);
     },
     "relocation block at RVA 0x3000: SizeOfBlock 6 is below 8"},
    {"SizeOfBlock 0", [] { return WithRelocations(std::vector<uint8_t>(8, 0)); },
     "relocation block at RVA 0x3000: SizeOfBlock 0 is below 8"},
    {"odd SizeOfBlock",
     [] {
       std::vector<uint8_t> block = RelocationBlock(0x2000, {Dir64(0), Dir64(8), 0});
       // Three 2-byte entries after the 8-byte header make 14 bytes. 13 still covers the header
       // and stays within the directory, so oddness is the one rule it breaks.
       Put32(block, 4, 13);
       return WithRelocations(block);
     },
     "relocation block at RVA 0x3000: SizeOfBlock 13 is odd"},
    {"second block past the directory",
     [] {
       std::vector<uint8_t> directory = StandardImage::Relocations();
       // The first block is 14 bytes long, so the second starts at 0x300E and has its SizeOfBlock
       // at 14 + 4. The directory holds 26 bytes, which leaves 12 (0xC) for a block that claims
       // 0x20.
       Put32(directory, 14 + 4, 0x20);
       return WithRelocations(directory);
     },
     "relocation block at RVA 0x300E: SizeOfBlock 0x20 runs past the end of the relocation directory (0xC "
     "bytes "
     "left)"},
    {"bytes left after the last block",
     [] {
       std::vector<uint8_t> directory = StandardImage::Relocations();
       // The blocks end after 26 bytes, at 0x301A. The four added zeros are too few for another
       // block header.
       directory.resize(directory.size() + 4);
       return WithRelocations(directory);
     },
     "relocation block at RVA 0x301A: only 4 bytes remain in the relocation directory"},
    {"HIGHLOW relocation",
     [] {
       // The upper four bits of an entry are its type and the lower twelve its offset in the page:
       // 0x3008 is type 3 at offset 8. The valid entry before it makes the reported index 1.
       return WithRelocations(RelocationBlock(0x2000, {Dir64(0), 0x3008}));
     },
     "relocation block at RVA 0x3000 (page RVA 0x2000), entry 1: relocation type 3 is not supported"},
    {"fixup past the image end", [] { return WithRelocations(RelocationBlock(0x3000, {Dir64(0xFF9)})); },
     "entry 0: DIR64 fixup at RVA 0x3FF9 runs past the end of the image (SizeOfImage 0x4000)"},
    {"fixup page far outside", [] { return WithRelocations(RelocationBlock(0xFFFFF000, {Dir64(0xFFF)})); },
     "DIR64 fixup at RVA 0xFFFFFFFF runs past the end of the image"},
};

TEST(PeLoader, RefusesMalformedImages) {
  for (const MalformedCase &c : kMalformed) {
    // An exactly sized copy lets the address sanitizer catch any read past the input.
    const std::vector<uint8_t> file = c.Make();
    pe::LoadResult result = pe::LoadImage(file);
    // EXPECT instead of ASSERT lets the loop go on, so one run reports all failing rows. Checking
    // the text as well catches a row that is refused for some other reason.
    EXPECT_EQ(result.Image, nullptr) << c.Name;
    EXPECT_NE(result.Error.find(c.Expected), std::string::npos)
        << c.Name << "\n  error:    " << result.Error << "\n  expected: " << c.Expected;
  }
}

// Well-formed images that a firmware would not start as a driver; the loose
// ones load when the caller allows them.
struct RefusedCase {
  const char *Name;
  void (*Change)(PeImageBuilder &);
  const char *Expected;
  // True when the image must load once the caller waives the loose rules, false when it must be
  // refused even then.
  bool Loose;
};

// Two rows worked out: .text covers 0x1000 up to 0x1008, so .data at 0x1004 overlaps it by four
// bytes, and base 0x140001000 leaves a remainder of 0x1000 when divided by 64 KiB.
const RefusedCase kRefused[] = {
    {"subsystem 0", [](PeImageBuilder &b) { b.Subsystem = 0; },
     "subsystem 0 is not an EFI driver's (11 or 12)", false},
    {"Windows GUI subsystem", [](PeImageBuilder &b) { b.Subsystem = 2; },
     "subsystem 2 is not an EFI driver's", false},
    {"EFI application", [](PeImageBuilder &b) { b.Subsystem = 10; },
     "subsystem 10 marks an EFI application, not a driver (11 or 12)", true},
    {"overlapping sections", [](PeImageBuilder &b) { b.Sections[1].VirtualAddress = 0x1004; },
     "section .text (0x1000+0x8) overlaps section .data at 0x1004", false},
    {"entry in .data", [](PeImageBuilder &b) { b.AddressOfEntryPoint = StandardImage::kData; },
     "entry point RVA 0x2000 is not inside an executable section", true},
    {"non-executable .text",
     [](PeImageBuilder &b) { b.Sections[0].Characteristics = pe_test::kScnCode | pe_test::kScnRead; },
     "section .text is not marked executable (Characteristics 0x40000020)", true},
    {"image base off 64 KiB", [](PeImageBuilder &b) { b = StandardImage::Builder(0x140001000); },
     "image base 0x140001000 is not aligned to 64 KiB", true},
};

TEST(PeLoader, RefusesWhatAFirmwareRefusesAndWaivesTheLooseRulesOnRequest) {
  for (const RefusedCase &c : kRefused) {
    std::vector<uint8_t> file = Built(c.Change);
    pe::LoadResult strict = pe::LoadImage(file);
    EXPECT_EQ(strict.Image, nullptr) << c.Name;
    EXPECT_NE(strict.Error.find(c.Expected), std::string::npos) << c.Name << ": " << strict.Error;
    // The second argument waives the loose rules. Comparing with c.Loose checks both directions:
    // waivable images must load, and the others must still be refused.
    pe::LoadResult loose = pe::LoadImage(file, true);
    EXPECT_EQ(loose.Image != nullptr, c.Loose) << c.Name << ": " << loose.Error;
  }
  // A runtime driver and a section of no size at an occupied address are fine.
  EXPECT_NE(pe::LoadImage(Built([](PeImageBuilder &b) { b.Subsystem = 12; })).Image, nullptr);
  EXPECT_NE(pe::LoadImage(Built([](PeImageBuilder &b) {
              // A size of 0 covers no bytes, so sharing address 0x1000 with .text is no overlap.
              b.Sections.push_back({".empty", 0x1000, 0, {}, pe_test::kScnRead});
            })).Image,
            nullptr);
}

TEST(PeLoader, RefusesEveryTruncationOfAValidImage) {
  const std::vector<uint8_t> file = Standard();
  // Runs through all lengths from 0 to 0x7FF. Even the last one must fail, because the raw data of
  // .reloc reaches to the end of the file.
  for (size_t length = 0; length < file.size(); length++) {
    // Each length gets a vector of its own. Shrinking a single one would keep its old capacity,
    // and a read past the prefix could land in owned memory unnoticed.
    const std::vector<uint8_t> prefix(file.begin(), file.begin() + static_cast<ptrdiff_t>(length));
    pe::LoadResult result = pe::LoadImage(prefix);
    EXPECT_EQ(result.Image, nullptr) << "length " << length;
    EXPECT_FALSE(result.Error.empty()) << "length " << length;
  }
}

TEST(PeLoader, LoadImageFileReportsUnreadablePaths) {
  // The first path fails to open and must carry the system's error text. The second exists but is
  // a directory, which Linux lets a program open for reading, so a successful open is not proof
  // enough.
  struct PathCase {
    std::string Path;
    const char *Expected;
  };
  const PathCase cases[] = {
      {"/nonexistent/driver.efi", "/nonexistent/driver.efi: No such file or directory"},
      {"/", "/: not a regular file"},
  };
  for (const PathCase &c : cases) {
    pe::LoadResult result = pe::LoadImageFile(c.Path);
    EXPECT_EQ(result.Image, nullptr) << c.Path;
    EXPECT_NE(result.Error.find(c.Expected), std::string::npos) << result.Error;
  }
}

TEST(PeLoader, LoadImageFileNamesThePathOfAMalformedImage) {
  const std::string path = testing::TempDir() + "pe_loader_truncated.efi";
  std::vector<uint8_t> file = Standard();
  // The temporary stream closes at the end of this statement, so the bytes are on disk before the
  // loader opens the file. The cut at 0x100 falls inside the optional header, which spans 0x58 to
  // 0x148.
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char *>(file.data()), 0x100);
  pe::LoadResult result = pe::LoadImageFile(path);
  std::remove(path.c_str());
  EXPECT_EQ(result.Image, nullptr);
  // rfind with position 0 can match just at the start, so the text has to begin with the path and
  // not merely contain it.
  EXPECT_EQ(result.Error.rfind(path + ": optional header at offset 0x58", 0), 0u) << result.Error;
}

TEST(PeLoader, ImageIsMoveOnlyAndUnmapsWhenDestroyed) {
  // A copy would be a second owner of the same mapping, and both destructors would unmap it.
  static_assert(!std::is_copy_constructible_v<pe::LoadedImage>);
  static_assert(!std::is_copy_assignable_v<pe::LoadedImage>);
  // The file bytes are a temporary that is gone after this statement, yet the entry point runs
  // later: the mapping must not depend on them.
  pe::LoadResult result = pe::LoadImage(Standard());
  ASSERT_NE(result.Image, nullptr) << result.Error;
  uint8_t *base = result.Image->Base();

  auto moved = std::make_unique<pe::LoadedImage>(std::move(*result.Image));
  // Destroying the source before the new owner is used matters: if the move had left ownership
  // behind, the mapping would vanish here and the call below would crash.
  result.Image.reset();  // the moved-from image owns nothing
  EXPECT_EQ(moved->Base(), base);
  EXPECT_EQ(moved->EntryPoint()(nullptr, nullptr), reinterpret_cast<uintptr_t>(base) + 0x1000);

  moved.reset();
  // msync asks about the page without touching it, where a plain read would crash the test. It
  // fails with ENOMEM for an unmapped range, provided nothing else has been mapped at that address
  // since.
  EXPECT_EQ(msync(base, 4096, MS_ASYNC), -1);
  EXPECT_EQ(errno, ENOMEM);  // no mapping there any more
}

}  // namespace
