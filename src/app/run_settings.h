// The settings a run takes from its environment, resolved once and handed down: QZ_THREADS
// (by ParseThreadCount, the processors this process may use as the default) and the memory
// budget that follows from the thread count.
#pragma once

#include <string>

#include "streams/stream_settings.h"

struct RunSettings {
    StreamSettings streams;
    // The notice that QZ_THREADS was ignored (without its line feed); empty when it was not.
    std::string warning;
};

// Reads QZ_THREADS from the environment.
RunSettings ReadRunSettings();
