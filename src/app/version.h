// The program's version, set in one place (the build's project version), and the zlib it runs with.
#pragma once

// "qzarchive <version>\nzlib <version>\n": what --version prints. The zlib version is the one
// linked in, as the zlib library reports it at run time.
const char* VersionText();
