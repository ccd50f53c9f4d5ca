#include <iostream>

#include "commands.h"
#include "devpath.h"

int main(int argc, char **argv) {
  devpath::UsePlainPool();
  std::vector<std::string> Arguments(argv + 1, argv + argc);
  return devpath::RunCommand(Arguments, std::cin, std::cout, std::cerr);
}
