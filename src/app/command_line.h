// CommandLine: the parsed command line of one run, and the parsing of the arguments into it.
#pragma once

#include "text/byte_string.h"

// Compare: a long command only.
enum class Command { Create, Extract, List, Test, Help, Version, Compare };

struct CommandLine {
    Command command = Command::Extract;
    bool wideLengths = false;  // "64" in the create option: lengths up to 2^64 - 1
    bool utf8Names = false;    // "U" in the create option
    ByteString first;          // UTF-8: the source (create) or the archive (the others)
    ByteString second;         // UTF-8: the archive (create) or the target directory (extract)
};

// The nine-line usage text, without a final line feed; printed after every failure.
extern const char* const kUsageText;
// The lines that follow the usage text when help is asked for (list, test and help), without a
// final line feed.
extern const char* const kHelpLines;

// Parses argv (argc counting the program name; argc >= 2) given in the ANSI code page.
// Throws ExceptionPL "Unrecognized or missing argument.\n" for an unknown option and
// "Incorrect number of arguments.\n" when the option is valid but the count is not its own: 4
// for create and extract, 3 for list and test. Help ("-h", "--help", "/?") and "--version" take
// any count.
CommandLine ParseCommandLine(int argc, const char* const* argv);
