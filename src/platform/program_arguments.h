// The program's arguments as UTF-8 text, for commands that take any name: on Windows read again
// from the process's UTF-16 command line (argv holds them in the ANSI code page, which cannot
// hold every name); elsewhere argv as given, whose bytes are the names.
#pragma once

#include <string>
#include <vector>

// The arguments after the program's name.
std::vector<std::string> ProgramArgumentsUtf8(int argc, const char* const* argv);
