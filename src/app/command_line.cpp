/*
 * Turns the argument vector into a CommandLine and holds the help texts. The first argument picks
 * the command, and only then is the argument count checked against it, so an unknown option is
 * reported as such whatever the count. No file is opened here: the operands are converted to UTF-8
 * and passed on as text.
 */
#include "app/command_line.h"

#include "errors/exception_pl.h"
#include "errors/raising_conversion.h"

const char* const kUsageText =
    "Usage:\n"
    "  qzarchive -a[64][u]  <source file or directory> <name of archive>\n"
    "  qzarchive -x         <source archive> <target directory>\n"
    "Where:\n"
    "  -a     creates an archive with 32-bit file lengths and ANSI file names\n"
    "  -au    creates an archive with 32-bit file lengths and UTF-8 file names\n"
    "  -a64   creates an archive with 64-bit file lengths and ANSI file names\n"
    "  -a64u  creates an archive with 64-bit file lengths and UTF-8 file names\n"
    "  -x     extracts an existing archive";

const char* const kHelpLines =
    "Also:\n"
    "  qzarchive -l         <archive>\n"
    "  qzarchive -t         <archive>\n"
    "  qzarchive -h         (or --help, /?)\n"
    "  qzarchive --version\n"
    "Where:\n"
    "  -l     lists an archive: each entry's time (UTC), length and name\n"
    "  -t     tests an archive: reads it whole as -x would, writing nothing\n"
    "  -h     prints this text\n"
    "  --version  prints the version of qzarchive and of zlib";

namespace {

ByteString ArgumentText(const char* argument) {
    return AnsiToUtf8(CStringRange(argument));
}

// Byte-wise, case-sensitive; anything the searches do not match is accepted and ignored.
void ParseOption(const ByteString& option, CommandLine& line) {
    struct Exact {
        const char* text;
        Command command;
    };
    // These are compared whole, before the substring searches below. An option such as -x with
    // anything added is not found here and falls through to the create test.
    static const Exact kExact[] = {
        {"-x", Command::Extract},        {"-l", Command::List},     {"-t", Command::Test},
        {"-h", Command::Help},           {"--help", Command::Help}, {"/?", Command::Help},
        {"--version", Command::Version},
    };
    for (const Exact& exact : kExact) {
        if (EqualBytes(option.Range(), CStringRange(exact.text))) {
            line.command = exact.command;
            return;
        }
    }
    line.command = Command::Create;
    if (option.Find(CStringRange("-a"), 0) < 0) {
        throw ExceptionPL("Unrecognized or missing argument.\n");
    }
    // Position 2 is just past -a. With -a64U, 64 is found at 2, next becomes 4 and U is found at
    // 4; with -aU next stays 2 and U is found there.
    uint32_t next = 2;
    if (option.Find(CStringRange("64"), 2) >= 0) {
        line.wideLengths = true;
        next = 4;
    }
    // Only the upper-case U is recognised, whatever the usage text shows.
    if (option.Find(CStringRange("U"), next) >= 0) line.utf8Names = true;
}

}  // namespace

CommandLine ParseCommandLine(int argc, const char* const* argv) {
    CommandLine line;
    ParseOption(ArgumentText(argv[1]), line);
    if (line.command == Command::Help || line.command == Command::Version) return line;
    const bool oneArchive = line.command == Command::List || line.command == Command::Test;
    // argc counts the program name and the option too: 3 for -l, 4 for -x. The operands are read
    // only after this test, so argv[2] and argv[3] exist when they are used.
    if (argc != (oneArchive ? 3 : 4)) throw ExceptionPL("Incorrect number of arguments.\n");
    line.first = ArgumentText(argv[2]);
    if (!oneArchive) line.second = ArgumentText(argv[3]);
    return line;
}
