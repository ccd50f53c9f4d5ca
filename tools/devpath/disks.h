// Partitions of GPT and MBR disks as libblkid reads their tables, for boot
// entries built from a disk or from a file on a mounted partition.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace devpath {

// A partition as its disk's own table gives it.
struct DiskPartition {
  unsigned Number = 0;
  bool Gpt = false;
  // GPT: the partition's unique GUID; MBR: the disk signature, 8 hex digits.
  std::string Signature;
  uint64_t Start = 0, Size = 0;  // in the disk's logical blocks
  unsigned BlockSize = 512;      // bytes; 512 for an image
};

// Partition Number of Disk, a block device or a disk image, when it holds a
// FAT file system; nullopt with the reason when Disk cannot be read, has no
// GPT or MBR table, has no such partition (the reason lists those it has), or
// the partition holds anything but FAT.
std::optional<DiskPartition> ReadFatPartition(const std::string &Disk, unsigned Number, std::string &Error);

// "HD(N,GPT,<GUID>,0x<start>,0x<size>)" or "HD(N,MBR,0x<signature>,...)".
std::string HardDriveText(const DiskPartition &Partition);

}  // namespace devpath
