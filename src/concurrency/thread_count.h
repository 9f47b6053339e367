// The number of threads the system may use for compression, decompression and flushing.
#pragma once

// QZ_THREADS from the environment when it holds a whole number from 1 to 256, else the number of
// cores the system reports (1 when unknown). Read once per process; 1 keeps every stream on the
// calling thread.
unsigned ConfiguredThreadCount();

// The same rule applied to one text (nullptr when the variable is unset); cores is the fallback.
unsigned ParseThreadCount(const char* text, unsigned cores);
