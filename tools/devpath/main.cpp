#include <iostream>

#include "commands.h"
#include "driver/driver.h"
#include "host/sim/firmware.h"

int main(int argc, char **argv) {
  // The library draws its nodes and texts from boot-services pool.
  sim::Firmware Firmware;
  gBootServices = Firmware.SystemTable()->BootServices;
  std::vector<std::string> Arguments(argv + 1, argv + argc);
  return devpath::RunCommand(Arguments, std::cin, std::cout, std::cerr);
}
