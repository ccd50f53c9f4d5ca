// Where a file on this machine lives: the partition that holds it, that
// partition's disk and number as the kernel sees them (/sys/dev/block), and
// the file's path inside the partition (/proc/self/mountinfo).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace devpath {

struct FilePlace {
  std::string Disk;       // the disk's device node, /dev/<name>
  std::string Partition;  // the partition's device name, for messages
  unsigned Number = 0;
  uint64_t Start = 0, Size = 0;  // the kernel's view, in 512-byte sectors
  std::string Inside;            // '/'-separated, from the partition's root
};

// The place of the regular file Path; nullopt with the reason when there is
// no such file or it is not on a partition of a disk (tmpfs, a whole disk or
// loop device without partitions).
std::optional<FilePlace> LocateFile(const std::string &Path, std::string &Error);

// Where Inside (a '/'-separated path from the partition's root) is on this
// machine when partition Number of the block device Disk is mounted; nullopt
// when Disk is an image or the partition is not mounted.
std::optional<std::string> MountedPath(const std::string &Disk, unsigned Number, const std::string &Inside);

}  // namespace devpath
