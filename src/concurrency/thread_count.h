// The thread count a QZ_THREADS text asks for, and the processors this process may use.
#pragma once

#include <string>

// What a QZ_THREADS text asks for.
struct ThreadCountSetting {
    unsigned count;  // at least 1
    bool ignored;    // the text was given but is not a whole number from 1 to 256
};

// The rule for one text (nullptr when the variable is unset): a whole number from 1 to 256 is
// the count; anything else is ignored and processors is the count (1 when 0: unknown). An empty
// text counts as unset and is not reported as ignored.
ThreadCountSetting ParseThreadCount(const char* text, unsigned processors);

// The processors this process may run on (its affinity mask); the machine's count when the mask
// cannot be read; 0 when neither is known.
unsigned ProcessorCount();

// The line (without its line feed) that tells the user QZ_THREADS was ignored and which count is
// used instead; empty when it was not ignored.
std::string ThreadCountWarning(const ThreadCountSetting& setting);
