#include "app/command_line.h"

#include <gtest/gtest.h>

#include <string>

#include "errors/exception_pl.h"

namespace {

std::string Text(const ByteString& text) {
    return std::string(reinterpret_cast<const char*>(text.Begin()), text.Length());
}

// Every option the parser is given: what it makes of it, or that it is refused.
TEST(CommandLine, Options) {
    const struct {
        const char* option;
        bool accepted;
        Command command;
        bool wideLengths;
        bool utf8Names;
    } cases[] = {
        {"-x", true, Command::Extract, false, false},
        {"-a", true, Command::Create, false, false},
        {"-a64", true, Command::Create, true, false},
        {"-aU", true, Command::Create, false, true},
        {"-a64U", true, Command::Create, true, true},
        // Only an upper-case U counts, and only after "64" when both are given.
        {"-au", true, Command::Create, false, false},
        {"-a64u", true, Command::Create, true, false},
        {"-aU64", true, Command::Create, true, false},
        // "-a" anywhere makes a create option; what else it holds is ignored.
        {"x-a", true, Command::Create, false, false},
        {"-ab", true, Command::Create, false, false},
        {"-a6", true, Command::Create, false, false},
        {"--a64", true, Command::Create, true, false},
        {"-X", false, Command::Create, false, false},
        {"-A", false, Command::Create, false, false},
        {"-A64", false, Command::Create, false, false},
        {"-xa", false, Command::Create, false, false},
        {"-x64", false, Command::Create, false, false},
        {"a", false, Command::Create, false, false},
        {"", false, Command::Create, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.option);
        const char* argv[] = {"qzarchive", c.option, "first", "second"};
        if (!c.accepted) {
            try {
                ParseCommandLine(4, argv);
                ADD_FAILURE() << "accepted";
            } catch (const ExceptionPL& e) {
                EXPECT_STREQ(e.what(), "Unrecognized or missing argument.\n");
            }
            continue;
        }
        const CommandLine line = ParseCommandLine(4, argv);
        EXPECT_EQ(line.command, c.command);
        EXPECT_EQ(line.wideLengths, c.wideLengths);
        EXPECT_EQ(line.utf8Names, c.utf8Names);
        EXPECT_EQ(Text(line.first), "first");
        EXPECT_EQ(Text(line.second), "second");
        // A valid option with the wrong number of arguments.
        try {
            ParseCommandLine(3, argv);
            ADD_FAILURE() << "accepted three arguments";
        } catch (const ExceptionPL& e) {
            EXPECT_STREQ(e.what(), "Incorrect number of arguments.\n");
        }
    }
}

}  // namespace
