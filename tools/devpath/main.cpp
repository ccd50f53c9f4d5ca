#include <fcntl.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>

#include "commands.h"
#include "devpath.h"

int main(int argc, char **argv) {
  devpath::UsePlainPool();
  // A closed standard input reads as an empty one; marking it bad lets the
  // commands tell the two apart.
  if (fcntl(0, F_GETFD) == -1 && errno == EBADF) {
    std::cin.setstate(std::ios::badbit);
  }
  std::vector<std::string> Arguments(argv + 1, argv + argc);
  int Status = devpath::RunCommand(Arguments, std::cin, std::cout, std::cerr);
  // Whatever stdio still holds is written here: a full disk or a closed
  // descriptor shows only now.
  bool Reported = !std::cout;
  errno = 0;
  if (std::fclose(stdout) != 0 && !Reported) {
    std::fprintf(stderr, "devpath: cannot write standard output: %s\n", std::strerror(errno));
    return devpath::kMalformedInput;
  }
  return Status;
}
