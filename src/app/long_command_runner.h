// Runs the long commands (LongCommandLine): create from several sources, extract, list and test
// with filters, through standard input and output.
#pragma once

#include "app/long_command_line.h"
#include "streams/stream_settings.h"

// Runs the command; returns the exit code: 0, or 1 when it finished with warnings (entries left
// out, NAMEs not found), which it has printed on standard error. Raises every failure in the
// short forms' classes and texts (a missing source or archive is named in its text). settings:
// the run's threads and memory.
int RunLongCommand(const LongCommandLine& line, const StreamSettings& settings);
