// Partitions of GPT and MBR disks as libblkid reads their tables, for boot
// entries built from a disk or from a file on a mounted partition.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace devpath {

// A partition as its disk's own table gives it.
struct DiskPartition {
  std::string Disk;
  unsigned Number = 0;
  bool Gpt = false;
  // GPT: the partition's unique GUID; MBR: the disk signature, 8 hex digits.
  std::string Signature;
  uint64_t Start = 0, Size = 0;  // in the disk's logical blocks
  unsigned BlockSize = 512;      // bytes; 512 for an image
  std::string FileSystem;        // libblkid's name ("vfat"); empty when it knows none
};

// Partition Number of Disk, a block device or a disk image; nullopt with the
// reason when Disk cannot be read, has no GPT or MBR table, has no such
// partition (the reason lists those it has) or one no hard-drive node names.
std::optional<DiskPartition> ReadPartition(const std::string &Disk, unsigned Number, std::string &Error);

// Why the partition cannot hold a loader: empty when it holds FAT, the file
// system every UEFI firmware reads.
std::string NotFat(const DiskPartition &Partition);

// "HD(N,GPT,<GUID>,0x<start>,0x<size>)" or "HD(N,MBR,0x<signature>,...)".
std::string HardDriveText(const DiskPartition &Partition);

}  // namespace devpath
