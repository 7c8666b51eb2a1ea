// brimvale-process: runs a recording through the live program's processing.

#include <unistd.h>

#include <iostream>
#include <string_view>
#include <vector>

#include "interrupt_cleanup.h"
#include "process_command.h"

int main(int argc, char** argv) {
    brimvale::installInterruptCleanup();
    const std::vector<std::string_view> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    return brimvale::runProcessCommand(args, std::cout, std::cerr, ::isatty(STDERR_FILENO) != 0);
}
