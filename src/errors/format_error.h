// FormatError: bytes that do not follow the archive format. The extract command reports it, and
// every class derived from it, as an invalidly formatted archive.
#pragma once

#include "base/debuggable_exception.h"

QZ_DECLARE_EXCEPTION(FormatError, DebuggableException);
