#include "app/command_runner.h"

#include "errors/exception_pl.h"

void RunCommandLine(const CommandLine&) {
    throw ExceptionPL("This command is not available yet.\n");
}
