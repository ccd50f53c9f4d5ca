// The devpath commands, callable from tests with their arguments and streams.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace devpath {

enum ExitStatus : int { kSuccess = 0, kMalformedInput = 1, kUsageError = 2 };

// Arguments exclude the program name. Standard input is read only for "-".
int RunCommand(const std::vector<std::string> &Arguments, std::istream &In, std::ostream &Out,
               std::ostream &Err);

}  // namespace devpath
