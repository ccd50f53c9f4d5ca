// Boot entries built from a disk's partition table: the options --loader,
// --disk and --part of boot create and boot edit, and the path they give.
#pragma once

#include <string>

#include "tool.h"

namespace CLI {
class App;
class Option;
}  // namespace CLI

namespace devpath {

// Declares --loader, --disk and --part on Command; --loader excludes Paths
// (-p). Edit: the path built replaces the entry's first.
void AddDiskOptions(CLI::App *Command, Options &O, CLI::Option *Paths, bool Edit);

// The entry's path as text, HD(...)/\LOADER, from --disk, --part and --loader
// or from --loader alone; kSuccess, or the exit status after the message.
int DiskBootPath(Streams &Io, const Options &O, std::string &Text);

}  // namespace devpath
