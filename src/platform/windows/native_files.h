// Within the Windows layer: the steps its files share.
#pragma once

#include "platform/win32.h"

// ReplaceFileKeeping of two names inside a folder handle, through the native calls.
BOOL ReplaceFileInsideFolder(HANDLE folder, LPCWSTR replaced, LPCWSTR replacement);
// The access control list of `from` set on `to` (READ_CONTROL and WRITE_DAC), protected from
// inheritance as it was there. Best effort, as ReplaceFileW with REPLACEFILE_IGNORE_MERGE_ERRORS:
// the file system may hold none.
void CopyAccessControlOf(HANDLE from, HANDLE to);
