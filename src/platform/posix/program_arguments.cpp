/*
 * Copies the arguments after argv[0]; argc must be at least 1.
 */
#include "platform/program_arguments.h"

std::vector<std::string> ProgramArgumentsUtf8(int argc, const char* const* argv) {
    return std::vector<std::string>(argv + 1, argv + argc);
}
