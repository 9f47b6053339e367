// The texts of paths as the command line gives them: their last name, and whether a name holds a
// wildcard, which a lookup by name would take as a pattern.
#pragma once

#include "text/byte_string.h"

// The text after the last "\" or "/" of a path; the whole text when it has neither.
ConstByteRange LastComponent(const ByteString& path);
// Whether text holds "*" or "?".
bool HasWildcard(ConstByteRange text);
