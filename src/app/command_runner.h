// Carries out a parsed command line: the create or the extract command.
#pragma once

#include "app/command_line.h"

// Runs the command; every failure is thrown.
void RunCommandLine(const CommandLine& line);
