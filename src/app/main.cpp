// The program's entry point: parses the command line, runs the command, reports every failure
// as its text followed by the usage text, on standard output.
#include <cstdio>
#include <exception>

#include "app/command_line.h"
#include "app/command_runner.h"
#include "app/version.h"

int main(int argc, char** argv) {
    if (argc < 2) {
        std::printf("%s\n", kUsageText);
        return -1;
    }
    try {
        const CommandLine line = ParseCommandLine(argc, argv);
        if (line.command == Command::Help) {
            std::printf("%s\n%s\n", kUsageText, kHelpLines);
            return 0;
        }
        if (line.command == Command::Version) {
            std::fputs(VersionText(), stdout);
            return 0;
        }
        RunCommandLine(line);
        return 0;
    } catch (const std::exception& failure) {
        std::printf("%s\n%s\n", failure.what(), kUsageText);
    } catch (...) {
        std::printf("%s\n%s\n", "Unknown exception.", kUsageText);
    }
    return -1;
}
