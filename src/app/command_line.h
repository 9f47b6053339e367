// CommandLine: the parsed command line of one run, and the parsing of the arguments into it.
#pragma once

#include "text/byte_string.h"

enum class Command { Create, Extract };

struct CommandLine {
    Command command = Command::Extract;
    bool wideLengths = false;  // "64" in the create option: lengths up to 2^64 - 1
    bool utf8Names = false;    // "U" in the create option
    ByteString first;          // UTF-8: the source (create) or the archive (extract)
    ByteString second;         // UTF-8: the archive (create) or the target directory (extract)
};

// The nine-line usage text, without a final line feed.
extern const char* const kUsageText;

// Parses argv (argc counting the program name; argc >= 2) given in the ANSI code page.
// Throws ExceptionPL "Unrecognized or missing argument.\n" for an unknown option and
// "Incorrect number of arguments.\n" when the option is valid but argc is not 4.
CommandLine ParseCommandLine(int argc, const char* const* argv);
