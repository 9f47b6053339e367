// Carries out a parsed command line: the create or the extract command.
#pragma once

#include "app/command_line.h"
#include "streams/stream_settings.h"

// Runs the command with the run's threads and memory; every failure is thrown.
void RunCommandLine(const CommandLine& line, const StreamSettings& settings);
