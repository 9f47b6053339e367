/*
 * Turns the arguments of a long command into a LongCommandLine, or throws CommandLineError with
 * the text to show. Parser::Parse takes the command from the first argument and walks the rest;
 * Option handles the switches and sends those with a value on to Value. A rule about one option is
 * checked when that option is met, while rules about the whole line wait until the walk is over.
 * The command must be known before the first option, because Only and Existing test options
 * against it.
 */
#include "app/long_command_line.h"

#include <cstring>
#include <string>

namespace {

struct CommandName {
    const char* text;
    Command command;
};
// Both IsLongCommand and Parse go by this table, so a spelling added here is recognized and parsed
// alike.
constexpr CommandName kCommands[] = {
    {"--create", Command::Create}, {"--extract", Command::Extract}, {"--list", Command::List},
    {"--test", Command::Test},     {"--compare", Command::Compare}, {"--diff", Command::Compare},
    {"-d", Command::Compare}};

// Copies by pointer and length, so the bytes arrive unchanged and pass through no code page.
ByteString Bytes(const std::string& text) {
    return ByteString(ConstByteRange(reinterpret_cast<const uint8_t*>(text.data()),
                                     reinterpret_cast<const uint8_t*>(text.data() + text.size())));
}

// The arguments are UTF-8, whatever the ANSI code page holds.
[[noreturn]] void Refuse(const std::string& text) {
    throw CommandLineError(Bytes(text + "\n"));
}

// Options with a value, long and short spellings.
enum class Valued { Directory, Exclude, ExcludeFrom, FilesFrom, Level, StripComponents };
struct ValuedOption {
    const char* text;
    Valued which;
};
// Long spellings only; Option handles -C and -T itself, because they also take a value glued to
// them.
constexpr ValuedOption kValued[] = {{"--directory", Valued::Directory},
                                    {"--exclude", Valued::Exclude},
                                    {"--exclude-from", Valued::ExcludeFrom},
                                    {"--files-from", Valued::FilesFrom},
                                    {"--level", Valued::Level},
                                    {"--strip-components", Valued::StripComponents}};

// Serves one command line: Parse gathers into line and never resets it, and the vector is held by
// reference, so it must outlive the parser.
class Parser {
public:
    explicit Parser(const std::vector<std::string>& arguments) : arguments(arguments) {}

    LongCommandLine Parse() {
        // Reads arguments[0], so the vector must hold at least the command.
        for (const CommandName& name : kCommands) {
            if (arguments[0] == name.text) line.command = name.command;
        }
        // Create goes on past what it cannot store unless --strict is given.
        line.options.keepGoing = line.command == Command::Create;
        // Cleared by the first "--". From then on arguments are taken as they come, even ones that
        // start with a dash or a second "--".
        bool options = true;
        // The loop has no step of its own: next moves on when an argument is taken, here or in
        // TakeValue, so an option's value is not looked at again as an operand.
        for (next = 1; next < arguments.size();) {
            const std::string& argument = arguments[next++];
            if (options && argument == "--") {
                options = false;
            } else if (options && argument.size() > 1 && argument[0] == '-') {
                // A lone "-" does not get here because of the size test; it goes on as the archive
                // or an operand.
                Option(argument);
            } else if (!archiveGiven) {
                // The first argument that is no option is the archive, wherever it stands.
                // "--extract -C out s.qz a b" gives the directory out, the archive s.qz and the
                // operands a and b.
                line.archive = Bytes(argument);
                archiveGiven = true;
            } else {
                line.operands.push_back(Bytes(argument));
            }
        }
        // Returns before the checks below, so "--create --help" needs no archive. A faulty option
        // has still been refused during the walk.
        if (line.help) return line;
        // A backup tells of what the tree did while it was read, and goes on.
        if (line.command == Command::Create) line.options.treeWarnings = true;
        const std::string& command = arguments[0];
        if (!archiveGiven || line.archive.IsEmpty()) Refuse(command + ": no archive given");
        // A list file counts as a source without being opened here, so an empty one passes this
        // check.
        if (line.command == Command::Create && line.operands.empty() && line.operandFiles.empty()) {
            Refuse(command + ": no source given");
        }
        // Standard input holds one thing: the archive read, or one list.
        int readers = line.command != Command::Create && line.archive == Bytes("-") ? 1 : 0;
        // For create, "-" as the archive is standard output and is not counted. "--create -T - -"
        // has one reader and passes; "--extract -T - -" has two and is refused, as is a line with
        // both "--exclude-from=-" and "-T -".
        for (const std::vector<ByteString>* lists : {&line.excludeFiles, &line.operandFiles}) {
            for (const ByteString& list : *lists) readers += list == Bytes("-") ? 1 : 0;
        }
        if (readers > 1) Refuse("standard input (-) given twice");
        return line;
    }

private:
    // Compares whole spellings first, then the glued forms of -C and -T, then the table of options
    // with a value. Short options cannot be joined and long ones cannot be shortened: "-vO" and
    // "--verb" both end in the refusal.
    void Option(const std::string& argument) {
        if (argument == "--help" || argument == "-h") {
            line.help = true;
        } else if (argument == "-v" || argument == "--verbose") {
            line.verbose = true;
        } else if (argument == "--keep-going" || argument == "--strict") {
            Only(argument, Command::Create);
            const bool keepGoing = argument == "--keep-going";
            // goingGiven is needed because create already starts with keepGoing true; without it a
            // single --strict would clash with that default. Giving the same option twice is
            // allowed.
            if (goingGiven && line.options.keepGoing != keepGoing) {
                Refuse("only one of --keep-going and --strict");
            }
            goingGiven = true;
            line.options.keepGoing = keepGoing;
        } else if (argument == "--exclude-vcs") {
            line.excludeVersionControl = true;
        } else if (argument == "--skip-old-files") {
            Existing(argument, ExistingFiles::Skip);
        } else if (argument == "--keep-newer-files") {
            Existing(argument, ExistingFiles::KeepNewer);
        } else if (argument == "--overwrite") {
            Existing(argument, ExistingFiles::Overwrite);
        } else if (argument == "--salvage") {
            Only(argument, Command::Extract);
            line.salvage = true;
        } else if (argument == "-O" || argument == "--to-stdout") {
            Only(argument, Command::Extract);
            line.toStandardOutput = true;
        } else if (argument == "--null") {
            line.nullSeparated = true;
        } else if (argument == "-C" || argument == "-T") {
            // The next argument is the value whatever it looks like: "-T -" reads standard input,
            // and "-C --null" names a folder called --null.
            Value(argument == "-C" ? Valued::Directory : Valued::FilesFrom, argument,
                  TakeValue(argument));
        } else if (argument.compare(0, 2, "-C") == 0 || argument.compare(0, 2, "-T") == 0) {
            // "-Cout" gives the option -C and the value out. What follows the letter is taken as
            // it stands, so "-C=out" names the folder =out.
            Value(argument[1] == 'C' ? Valued::Directory : Valued::FilesFrom, argument.substr(0, 2),
                  argument.substr(2));
        } else {
            for (const ValuedOption& option : kValued) {
                const size_t length = std::strlen(option.text);
                if (argument == option.text) {
                    Value(option.which, argument, TakeValue(argument));
                    return;
                }
                // The '=' must follow the name at once, so the table's order does not matter:
                // "--exclude-from=x" matches the nine characters of --exclude, but has '-' at
                // index 9. A match means the argument has at least length characters, so the index
                // reaches the string's terminator at most. "--level=9" has '=' at index 7 and its
                // value starts at 8.
                if (argument.compare(0, length, option.text) == 0 && argument[length] == '=') {
                    Value(option.which, option.text, argument.substr(length + 1));
                    return;
                }
            }
            Refuse("unrecognized option '" + argument + "'");
        }
    }

    // Takes the value from the next argument and moves next past it; as the last argument, the
    // option has no value and is refused.
    std::string TakeValue(const std::string& option) {
        if (next == arguments.size()) Refuse("option '" + option + "' needs a value");
        return arguments[next++];
    }

    // option is the spelling used in refusals, without any value glued to it. The command is
    // checked before the value, so a misplaced option is reported as such even when its value is
    // faulty too.
    void Value(Valued which, const std::string& option, const std::string& value) {
        switch (which) {
            case Valued::Directory:
                Only(option, Command::Create, Command::Extract, Command::Compare);
                // Catches "--directory=" and an empty argument after -C.
                if (value.empty()) Refuse("option '" + option + "' needs a folder");
                line.directory = Bytes(value);
                return;
            case Valued::Exclude:
                line.excludes.push_back(Bytes(value));
                return;
            case Valued::ExcludeFrom:
                if (value.empty()) Refuse("option '" + option + "' needs a file");
                line.excludeFiles.push_back(Bytes(value));
                return;
            case Valued::FilesFrom:
                if (value.empty()) Refuse("option '" + option + "' needs a file");
                line.operandFiles.push_back(Bytes(value));
                return;
            case Valued::Level:
                Only(option, Command::Create);
                // One character from 0 to 9, so the subtraction below gives the level directly:
                // '7' - '0' is 7. "10" fails by its length.
                if (value.size() != 1 || value[0] < '0' || value[0] > '9') {
                    Refuse("invalid level '" + value + "': a number from 0 to 9");
                }
                line.options.level = value[0] - '0';
                return;
            case Valued::StripComponents:
                Only(option, Command::Extract, Command::List);
                // More components than any stored name holds are refused with the rest.
                if (value.empty() || value.size() > 4 ||
                    value.find_first_not_of("0123456789") != std::string::npos) {
                    Refuse("invalid count '" + value + "': a number of components from 0");
                }
                // The check above leaves one to four digits, so std::stoul neither throws nor
                // overflows, and the largest count is 9999. It also keeps out "-1" and "+1", which
                // std::stoul would accept. Leading zeros are harmless, as the base is ten: "0012"
                // gives 12.
                line.options.stripComponents = static_cast<unsigned>(std::stoul(value));
                return;
        }
    }

    // The three options exclude one another, but repeating one is allowed. existingGiven tells a
    // choice made on the line from the default value, which must not cause a clash.
    void Existing(const std::string& option, ExistingFiles choice) {
        Only(option, Command::Extract);
        if (existingGiven && line.options.existing != choice) {
            Refuse("only one of --skip-old-files, --keep-newer-files and --overwrite");
        }
        existingGiven = true;
        line.options.existing = choice;
    }

    // Refuses the option unless the command is one of those given. Help fills the unused places,
    // which works because no entry of kCommands yields it.
    void Only(const std::string& option, Command one, Command other = Command::Help,
              Command third = Command::Help) {
        if (line.command != one && line.command != other && line.command != third) {
            Refuse("option '" + option + "' is not one of " + arguments[0]);
        }
    }

    const std::vector<std::string>& arguments;
    // Index of the first argument not yet taken, shared by Parse and TakeValue.
    size_t next = 1;
    LongCommandLine line;
    // Kept apart from line.archive because an empty argument also takes the archive's place: it is
    // refused at the end, and the next operand does not slip in for it.
    bool archiveGiven = false;
    bool existingGiven = false;
    bool goingGiven = false;  // --keep-going or --strict
};

}  // namespace

// Compares the whole argument, so "--create=x" is no long command. first must not be null, since
// std::strcmp reads it.
bool IsLongCommand(const char* first) {
    for (const CommandName& name : kCommands) {
        if (std::strcmp(first, name.text) == 0) return true;
    }
    return false;
}

// arguments[0] is expected to be a command that IsLongCommand accepts; the options start after it.
LongCommandLine ParseLongCommandLine(const std::vector<std::string>& arguments) {
    return Parser(arguments).Parse();
}

// The limits told here are enforced elsewhere, such as the levels 0 to 9 in Parser::Value, so the
// two must be changed together. The last line has no line break, unlike those before it.
const char* const kLongHelpLines =
    "Long commands:\n"
    "  qzarchive --create  [OPTION...] ARCHIVE SOURCE...\n"
    "  qzarchive --extract [OPTION...] ARCHIVE [NAME...]\n"
    "  qzarchive --list    [OPTION...] ARCHIVE [NAME...]\n"
    "  qzarchive --test    [OPTION...] ARCHIVE [NAME...]\n"
    "  qzarchive --compare [OPTION...] ARCHIVE [NAME...]   (also --diff, -d)\n"
    "Where:\n"
    "  --create   stores each SOURCE under its last name (with -C, under its name below DIR)\n"
    "  --extract  extracts the whole archive, or each NAME and everything below it\n"
    "  --list     lists the entries, or those NAMEs select\n"
    "  --test     reads the whole archive and checks it, writing nothing\n"
    "  --compare  reads it whole as --test does and compares each entry with the disk (below\n"
    "             -C DIR): a line for each that differs, exit 1 when any does\n"
    "  ARCHIVE - is standard input, or standard output for --create\n"
    "Options:\n"
    "  -C, --directory=DIR   create: SOURCEs are named below DIR; extract: into DIR; compare:\n"
    "                        with DIR (default .)\n"
    "  --exclude=PATTERN     leave out matching entries (repeatable); a PATTERN without / matches\n"
    "                        any one name in a path, one with / the path from its start\n"
    "  --exclude-from=FILE   one PATTERN per line of FILE; blank lines and # lines ignored\n"
    "  --exclude-vcs         leave out what version control keeps (.git, .svn, CVS, ...)\n"
    "  -T, --files-from=FILE more SOURCEs (create) or NAMEs, one per line of FILE (- standard\n"
    "                        input)\n"
    "  --null                -T: the items of FILE end at NUL bytes, not at line ends\n"
    "  --level=N             create: compression level, 0 (none, fastest) to 9 (smallest)\n"
    "  --strip-components=N  extract, list: drop the first N components of every stored name;\n"
    "                        an entry with no more is left out\n"
    "  --keep-going          create (the default): leave out what cannot be stored, warn,\n"
    "                        finish (exit 1)\n"
    "  --strict              create: stop at the first entry that cannot be stored (exit 255)\n"
    "  -O, --to-stdout       extract: the selected files' bytes to standard output, in archive\n"
    "                        order; nothing is written to disk\n"
    "  --skip-old-files      extract: leave existing files as they are\n"
    "  --keep-newer-files    extract: leave existing files that are newer than the stored ones\n"
    "  --overwrite           extract: write over existing files in place as they come; needs no\n"
    "                        room for a second copy, but a damaged archive leaves them changed\n"
    "  --salvage             extract: on a failure keep what was extracted, and say where it\n"
    "                        stopped (default: remove what the run made)\n"
    "  -v, --verbose         one line per entry stored, extracted, tested, compared or skipped\n"
    "  --                    ends the options\n"
    "Examples:\n"
    "  qzarchive --extract -O s.qz src/main.c | less\n"
    "  qzarchive --extract --strip-components=1 s.qz -C out\n"
    "  qzarchive --create --exclude-vcs s.qz proj\n"
    "  find src -name '*.c' -print0 | qzarchive --create --null -T - c.qz\n"
    "  qzarchive --compare s.qz -C /home/me\n"
    "  qzarchive --create --strict home.qz /home/me\n"
    "Exit codes: 0 done, 1 done with warnings (entries left out, NAMEs not found) or\n"
    "differences found (--compare), 255 failed.";
