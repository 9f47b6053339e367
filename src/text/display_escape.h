// Escaping text for a person's terminal: a stored name must not clear the screen, move the
// cursor or fake a line of output. What a terminal would act on rather than show, and bytes that
// are no UTF-8, are written out as escapes.
#pragma once

#include "text/byte_string.h"

// The text with every control byte (below 0x20, and 0x7F), every byte of a C1 control character
// (U+0080 to U+009F, C2 80 to C2 9F in UTF-8) and every byte that is not part of a valid UTF-8
// sequence written as "\xhh" (two lower-case hex digits); with escapeBackslash, a backslash as
// "\\", so that an escape can be told from the same characters in a name. Everything else is
// copied as it is.
ByteString EscapeForDisplay(ConstByteRange text, bool escapeBackslash);
