// LongCommandLine: the long commands beside the short forms, in GNU tar's spelling:
//   qzarchive --create  [OPTION...] ARCHIVE SOURCE...
//   qzarchive --extract [OPTION...] ARCHIVE [NAME...]
//   qzarchive --list    [OPTION...] ARCHIVE [NAME...]
//   qzarchive --test    [OPTION...] ARCHIVE [NAME...]
//   qzarchive --compare [OPTION...] ARCHIVE [NAME...]   (also --diff, -d)
// Options may stand anywhere after the command, "--" ends them, and "--opt=value" and
// "--opt value" both work (-C also as "-CDIR").
#pragma once

#include <string>
#include <vector>

#include "app/command_line.h"
#include "archive/archive_options.h"
#include "errors/exception_pl.h"
#include "text/byte_string.h"

// A command line the long commands cannot take: an unknown option, a missing value or operand,
// an option of another command. Its text names what is wrong.
class CommandLineError : public ExceptionPL {
public:
    using ExceptionPL::ExceptionPL;
};

struct LongCommandLine {
    Command command = Command::Extract;    // Create, Extract, List, Test or Compare
    bool help = false;                     // --help or -h among the options: nothing else is run
    ByteString archive;                    // "-": standard input, or output for create
    std::vector<ByteString> operands;      // SOURCEs of create, NAMEs of the others
    ByteString directory;                  // -C; empty when not given
    std::vector<ByteString> excludes;      // --exclude, in the order given
    std::vector<ByteString> excludeFiles;  // --exclude-from
    bool excludeVersionControl = false;    // --exclude-vcs
    std::vector<ByteString> operandFiles;  // -T, --files-from: more operands, one an item
    bool nullSeparated = false;            // --null: their items end at NUL bytes, not lines
    bool toStandardOutput = false;         // -O, --to-stdout
    bool salvage = false;                  // --salvage: a failed extraction keeps what it made
    bool verbose = false;
    // level, keepGoing (create: true unless --strict), existing and stripComponents; filter,
    // report and progress are the runner's.
    ArchiveOptions options;
};

// Whether the first argument names a long command.
bool IsLongCommand(const char* first);

// Parses the arguments after the program's name (UTF-8), the first being the command. Raises
// CommandLineError.
LongCommandLine ParseLongCommandLine(const std::vector<std::string>& arguments);

// The help's lines on the long commands, without a final line feed.
extern const char* const kLongHelpLines;
