// The number of threads the system may use for compression, decompression and flushing.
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

// QZ_THREADS from the environment by the rule above, with ProcessorCount() as the default.
// Read once per process; 1 keeps every stream on the calling thread.
unsigned ConfiguredThreadCount();

// The line (without its line feed) that tells the user QZ_THREADS was ignored and which count is
// used instead; empty when it was not ignored.
std::string ThreadCountWarning();
