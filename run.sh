#!/usr/bin/env bash
# Installs what is missing, builds the release binary when sources changed, runs qzarchive.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$here/scripts/packages.sh"
"$here/scripts/ensure_packages.sh" "${LINUX_PACKAGES[@]}" >&2
if [ ! -f "$here/build/build.ninja" ]; then
  cmake -S "$here" -B "$here/build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
fi
cmake --build "$here/build" --target qzarchive >/dev/null
exec "$here/build/qzarchive" "$@"
