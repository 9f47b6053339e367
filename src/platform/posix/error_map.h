// The one translation of errno values into Win32 last-error codes for the POSIX file layer.
// Every file call reports its failures through here, so a given errno always reads the same.
#pragma once

#include <string>

#include "platform/win32.h"

namespace PosixFiles {

// The Win32 code for an errno value. EEXIST reads as existsCode (183 for directories, 80 where
// Win32 reports a file that exists). Never 0: unmapped values give ERROR_GEN_FAILURE.
DWORD Win32ErrorFromErrno(int error, DWORD existsCode = ERROR_ALREADY_EXISTS);

// SetLastError of the code for an errno met on path (UTF-8, already translated). ENOENT reads as
// ERROR_PATH_NOT_FOUND when the directory holding path is itself missing, as on Windows.
void SetLastErrorForPath(int error, const std::string& path,
                         DWORD existsCode = ERROR_ALREADY_EXISTS);

}  // namespace PosixFiles
