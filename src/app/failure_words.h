// FailureWords: the failures of the long commands in words a user reads, as tar says them: the
// path that failed, as the command line gave it (a failure of the archive's bytes names the
// archive), and what happened to it: not an archive, cut short, damaged (with the byte where it
// was found, when known), a folder, device or FIFO where a file is needed, a file where a folder
// is needed, permission denied, read-only, disk full, a name Windows cannot hold, a name longer
// than a record can hold. No class names and no error codes: a system error without words of
// its own gives the system's text. Where the error's code alone does not tell it, what stands at
// the path is looked at. The short forms keep their own texts and do not use these.
#pragma once

#include <exception>

#include "app/archive_start.h"
#include "text/byte_string.h"

// "PATH: WORDS" on one line, or the words alone for a failure of no path. archive: what was read
// of the archive, for a failure of its bytes.
ByteString FailureLine(const std::exception& failure, const ArchiveStart& archive);

// The words alone, for a line that names the entry itself (an entry left out).
ByteString FailureReason(const std::exception& failure);
