/*
 * Checks the parser of long-form commands, from recognizing the first word to the exact message of
 * a refusal. IsLongCommand is tested on its own, as it decides which command lines belong to this
 * parser. The other tests hand ParseLongCommandLine a list that starts with the command and leaves
 * out the program name, then inspect the returned record or the CommandLineError. Tables cover the
 * rules that differ between commands: defaults, accepted options and required operands.
 */
#include "app/long_command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Turns the parser's byte strings into std::string, so that gtest can compare them and print them
// when they differ.
std::string Text(const ByteString& text) {
    return std::string(reinterpret_cast<const char*>(text.Begin()), text.Length());
}

// Keeps the order of the list, so the comparisons below also check that operands and patterns stay
// in the order given.
std::vector<std::string> Texts(const std::vector<ByteString>& list) {
    std::vector<std::string> texts;
    for (const ByteString& item : list) texts.push_back(Text(item));
    return texts;
}

TEST(LongCommandLine, KnowsItsCommandsOnly) {
    // "-d" is the one short spelling that belongs here.
    for (const char* command :
         {"--create", "--extract", "--list", "--test", "--compare", "--diff", "-d"}) {
        EXPECT_TRUE(IsLongCommand(command)) << command;
    }
    // The short forms and their neighbours stay with the short parser.
    for (const char* other :
         {"-a", "-x", "--help", "--version", "--creat", "--create=x", "-dd", "--compar", ""}) {
        // Near misses show that the whole word must match: "--creat" is one letter short, and
        // "--create=x" adds a value to a command that takes none.
        EXPECT_FALSE(IsLongCommand(other)) << other;
    }
}

// Options anywhere after the command, both spellings of a value, "--" ending the options.
TEST(LongCommandLine, OperandsAndOptions) {
    // The first word that is neither an option nor an option's value is the archive, so "b.qz" is
    // found after "-v". "build" is taken by "--exclude" and doesn't become an operand.
    const LongCommandLine line = ParseLongCommandLine(
        {"--create", "-v", "b.qz", "--exclude=*.o", "proj", "--exclude", "build", "-C", "/home",
         "--level=1", "--keep-going", "--exclude-from", "list.txt", "--", "-odd", "--level=2"});
    EXPECT_EQ(line.command, Command::Create);
    EXPECT_EQ(Text(line.archive), "b.qz");
    // Past "--" even words that look like options are operands: "--level=2" lands here, which is
    // why the level checked below is still 1.
    EXPECT_EQ(Texts(line.operands), (std::vector<std::string>{"proj", "-odd", "--level=2"}));
    EXPECT_EQ(Texts(line.excludes), (std::vector<std::string>{"*.o", "build"}));
    EXPECT_EQ(Texts(line.excludeFiles), (std::vector<std::string>{"list.txt"}));
    EXPECT_EQ(Text(line.directory), "/home");
    EXPECT_EQ(line.options.level, 1);
    EXPECT_TRUE(line.options.keepGoing);
    EXPECT_TRUE(line.verbose);

    // A lone "-" is an operand and so can be the archive, while "-Cout" carries its value attached
    // to the letter.
    const LongCommandLine extract =
        ParseLongCommandLine({"--extract", "-", "-Cout", "a", "--keep-newer-files", "b"});
    EXPECT_EQ(Text(extract.archive), "-");
    EXPECT_EQ(Text(extract.directory), "out");
    EXPECT_EQ(Texts(extract.operands), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(extract.options.existing, ExistingFiles::KeepNewer);
    // The value when no option about existing files is given.
    EXPECT_EQ(ParseLongCommandLine({"--list", "a.qz"}).options.existing,
              ExistingFiles::ReplaceAfterChecks);
    // Asking for help lifts the need for an archive; without it, a command lacking one is refused,
    // as the table of refusals shows.
    EXPECT_TRUE(ParseLongCommandLine({"--test", "--help"}).help);
}

// Create goes on past what it cannot store unless told to stop; the reading commands never
// leave anything out.
TEST(LongCommandLine, GoingOn) {
    // Repeating "--strict" is accepted; only its combination with "--keep-going" is refused, which
    // the refusals below cover.
    const struct {
        std::vector<std::string> arguments;
        bool keepGoing;
    } cases[] = {
        {{"--create", "b.qz", "p"}, true},
        {{"--create", "b.qz", "p", "--keep-going"}, true},
        {{"--create", "--strict", "b.qz", "p"}, false},
        {{"--create", "--strict", "b.qz", "p", "--strict"}, false},
        {{"--extract", "a.qz"}, false},
        {{"--test", "a.qz"}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.back());
        EXPECT_EQ(ParseLongCommandLine(c.arguments).options.keepGoing, c.keepGoing);
    }
}

// The options each command takes beyond the common ones, in each spelling of a value.
TEST(LongCommandLine, TheOptionsOfTar) {
    using Texts = std::vector<std::string>;
    // The counts are read as decimal even with a leading zero: "0130" gives 130, where an octal
    // reading would give 88. A create with "-T" needs no source operand, though one without it is
    // refused.
    const struct {
        std::vector<std::string> arguments;
        unsigned strip;
        bool versionControl;
        Texts lists;
        bool nulls;
    } cases[] = {
        {{"--extract", "a.qz", "--strip-components=2"}, 2, false, {}, false},
        {{"--list", "--strip-components", "0", "a.qz"}, 0, false, {}, false},
        {{"--list", "a.qz", "--strip-components=0130"}, 130, false, {}, false},
        {{"--create", "--exclude-vcs", "b.qz", "p"}, 0, true, {}, false},
        {{"--test", "a.qz", "--exclude-vcs"}, 0, true, {}, false},
        // A list stands in for the sources, and for the NAMEs; "-" is standard input.
        {{"--create", "b.qz", "-T", "l.txt"}, 0, false, {"l.txt"}, false},
        {{"--create", "b.qz", "-Tl.txt", "--files-from=-", "--null"},
         0,
         false,
         {"l.txt", "-"},
         true},
        {{"--list", "a.qz", "--files-from", "n"}, 0, false, {"n"}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments[1]);
        const LongCommandLine line = ParseLongCommandLine(c.arguments);
        EXPECT_EQ(line.options.stripComponents, c.strip);
        EXPECT_EQ(line.excludeVersionControl, c.versionControl);
        // The local alias Texts hides the helper function of that name, so the call needs the
        // leading "::" to reach it.
        EXPECT_EQ(::Texts(line.operandFiles), c.lists);
        EXPECT_EQ(line.nullSeparated, c.nulls);
    }
    // With this command "-C" is accepted and the words after the archive are operands, as for
    // extract; "--test" refuses "-C".
    const LongCommandLine compare = ParseLongCommandLine({"-d", "a.qz", "-C", "dir", "n"});
    EXPECT_EQ(compare.command, Command::Compare);
    EXPECT_EQ(Text(compare.directory), "dir");
    EXPECT_EQ(::Texts(compare.operands), std::vector<std::string>{"n"});
    // Both spellings set the same flag, and only extract is shown taking it: list and create
    // refuse it below.
    for (const char* option : {"-O", "--to-stdout"}) {
        EXPECT_TRUE(ParseLongCommandLine({"--extract", "a.qz", option}).toStandardOutput);
    }
}

TEST(LongCommandLine, Refusals) {
    // Each row should break one rule only, because just one message is raised and a second fault
    // could hide the one being tested.
    const struct {
        std::vector<std::string> arguments;
        // Messages name the command as typed ("-d", "--diff") and a known option without its
        // value: "--level=1" is reported as '--level'. An unrecognized option is quoted whole, so
        // "--exclude-vcs=1" keeps its "=1", that option taking no value.
        const char* message;
    } cases[] = {
        {{"--create", "b.qz"}, "--create: no source given\n"},
        {{"--extract"}, "--extract: no archive given\n"},
        {{"--list", "-v"}, "--list: no archive given\n"},
        {{"--extract", "a.qz", "--bogus"}, "unrecognized option '--bogus'\n"},
        {{"--extract", "a.qz", "-x"}, "unrecognized option '-x'\n"},
        {{"--create", "b.qz", "p", "--level"}, "option '--level' needs a value\n"},
        {{"--create", "b.qz", "p", "--level=10"}, "invalid level '10': a number from 0 to 9\n"},
        {{"--create", "b.qz", "p", "--level="}, "invalid level '': a number from 0 to 9\n"},
        {{"--extract", "a.qz", "--level=1"}, "option '--level' is not one of --extract\n"},
        {{"--create", "b.qz", "p", "--overwrite"}, "option '--overwrite' is not one of --create\n"},
        {{"--list", "a.qz", "--keep-going"}, "option '--keep-going' is not one of --list\n"},
        {{"--extract", "a.qz", "--strict"}, "option '--strict' is not one of --extract\n"},
        {{"--create", "b.qz", "p", "--strict", "--keep-going"},
         "only one of --keep-going and --strict\n"},
        {{"--test", "a.qz", "-C", "d"}, "option '-C' is not one of --test\n"},
        {{"--extract", "a.qz", "--directory="}, "option '--directory' needs a folder\n"},
        {{"--create", "b.qz", "p", "--strip-components=1"},
         "option '--strip-components' is not one of --create\n"},
        {{"--test", "a.qz", "--strip-components", "1"},
         "option '--strip-components' is not one of --test\n"},
        {{"--list", "a.qz", "--strip-components="},
         "invalid count '': a number of components from 0\n"},
        {{"--list", "a.qz", "--strip-components=-1"},
         "invalid count '-1': a number of components from 0\n"},
        {{"--list", "a.qz", "--strip-components=12345"},
         "invalid count '12345': a number of components from 0\n"},
        {{"--extract", "a.qz", "--exclude-vcs=1"}, "unrecognized option '--exclude-vcs=1'\n"},
        {{"--create", "b.qz", "-T"}, "option '-T' needs a value\n"},
        {{"--list", "a.qz", "-O"}, "option '-O' is not one of --list\n"},
        {{"--compare"}, "--compare: no archive given\n"},
        {{"-d", "a.qz", "--overwrite"}, "option '--overwrite' is not one of -d\n"},
        {{"--diff", "a.qz", "--strip-components=1"},
         "option '--strip-components' is not one of --diff\n"},
        {{"--create", "-", "p", "--to-stdout"}, "option '--to-stdout' is not one of --create\n"},
        {{"--create", "b.qz", "--files-from="}, "option '--files-from' needs a file\n"},
        {{"--extract", "-", "-T", "-"}, "standard input (-) given twice\n"},
        {{"--create", "b.qz", "-T-", "--exclude-from=-"}, "standard input (-) given twice\n"},
        {{"--extract", "a.qz", "--skip-old-files", "--overwrite"},
         "only one of --skip-old-files, --keep-newer-files and --overwrite\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.back());
        try {
            // The result is dropped, since only the exception matters. Another exception type
            // would escape the handler below and fail the test.
            ParseLongCommandLine(c.arguments);
            ADD_FAILURE() << "accepted";
        } catch (const CommandLineError& e) {
            // Compares the full text, including the newline that ends each message.
            EXPECT_STREQ(e.what(), c.message);
        }
    }
}

}  // namespace
