// Reading a list a command line names (--exclude-from, --files-from): a file of patterns or
// names, or standard input for "-". A list is a few lines a person or a script made, not data:
// it is read whole, up to a bound.
#pragma once

#include "text/byte_string.h"

// Reads the list whole. kind names what it holds in the refusal of a larger one:
// "NAME: KIND of more than 16 MiB" (ExceptionPL). Raises the file errors of reading it.
ByteString ReadListFile(const ByteString& name, const char* kind);
