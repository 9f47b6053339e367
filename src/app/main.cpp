// The program's entry point: parses the command line, runs the command, reports every failure.
// The short forms print it as its text followed by the usage text, on standard output; the long
// commands print "qzarchive: " and its text on standard error.
#include <cstdio>
#include <exception>
#include <string>

#include "app/command_line.h"
#include "app/command_runner.h"
#include "app/console_text.h"
#include "app/long_command_line.h"
#include "app/long_command_runner.h"
#include "app/run_settings.h"
#include "app/version.h"
#include "base/debuggable_exception.h"
#include "platform/program_arguments.h"

namespace {

// The run's settings from its environment; the notice of an ignored QZ_THREADS goes to standard
// error (a notice, not a result, and never a failure) before the command runs.
StreamSettings SettingsOfRun() {
    const RunSettings settings = ReadRunSettings();
    if (!settings.warning.empty()) std::fprintf(stderr, "%s\n", settings.warning.c_str());
    return settings.streams;
}

// "qzarchive: " (unless bare) and the failure's text on one line of standard error.
void ReportFailure(ConstByteRange text, bool bare = false) {
    const uint8_t* end = text.end;
    while (end != text.begin && (end[-1] == '\n' || end[-1] == '\r')) --end;
    std::string line = bare ? "" : "qzarchive: ";
    line.append(reinterpret_cast<const char*>(text.begin), static_cast<size_t>(end - text.begin));
    line += '\n';
    try {
        ConsoleText errors(STD_ERROR_HANDLE);
        errors.Write(reinterpret_cast<const uint8_t*>(line.data()),
                     reinterpret_cast<const uint8_t*>(line.data() + line.size()));
        errors.Flush();
    } catch (...) {
        // Nowhere left to tell it; the exit code still does.
    }
}

int RunLong(int argc, char** argv) {
    try {
        const LongCommandLine line = ParseLongCommandLine(ProgramArgumentsUtf8(argc, argv));
        if (line.help) {
            std::printf("%s\n%s\n%s\n", kUsageText, kHelpLines, kLongHelpLines);
            return 0;
        }
        return RunLongCommand(line, SettingsOfRun());
    } catch (const CommandLineError& failure) {
        ReportFailure(failure.Message());
        ReportFailure(CStringRange("Try 'qzarchive --help' for more information."), true);
    } catch (const DebuggableException& failure) {
        ReportFailure(failure.Message());
    } catch (const std::exception& failure) {
        ReportFailure(CStringRange(failure.what()));
    } catch (...) {
        ReportFailure(CStringRange("Unknown exception."));
    }
    return -1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::printf("%s\n", kUsageText);
        return -1;
    }
    if (IsLongCommand(argv[1])) return RunLong(argc, argv);
    try {
        const CommandLine line = ParseCommandLine(argc, argv);
        if (line.command == Command::Help) {
            std::printf("%s\n%s\n%s\n", kUsageText, kHelpLines, kLongHelpLines);
            return 0;
        }
        if (line.command == Command::Version) {
            std::fputs(VersionText(), stdout);
            return 0;
        }
        RunCommandLine(line, SettingsOfRun());
        return 0;
    } catch (const std::exception& failure) {
        std::printf("%s\n%s\n", failure.what(), kUsageText);
    } catch (...) {
        std::printf("%s\n%s\n", "Unknown exception.", kUsageText);
    }
    return -1;
}
