#include "app/command_line.h"

#include "errors/exception_pl.h"
#include "text/edge_conversion.h"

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

namespace {

ByteString ArgumentText(const char* argument) { return AnsiToUtf8(CStringRange(argument)); }

// Byte-wise, case-sensitive; anything the searches do not match is accepted and ignored.
void ParseOption(const ByteString& option, CommandLine& line) {
    if (EqualBytes(option.Range(), CStringRange("-x"))) {
        line.command = Command::Extract;
        return;
    }
    line.command = Command::Create;
    if (option.Find(CStringRange("-a"), 0) < 0) {
        throw ExceptionPL("Unrecognized or missing argument.\n");
    }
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
    if (argc != 4) throw ExceptionPL("Incorrect number of arguments.\n");
    line.first = ArgumentText(argv[2]);
    line.second = ArgumentText(argv[3]);
    return line;
}
