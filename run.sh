#!/usr/bin/env bash
# Installs what building the tool needs, builds the release binary when sources changed, runs
# qzarchive. What it installs and builds it says on standard error; an up-to-date run is silent.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
build="$here/build"
source "$here/scripts/packages.sh"
"$here/scripts/ensure_packages.sh" "${RUN_PACKAGES[@]}" >&2

fail() {
  echo "run.sh: $1" >&2
  exit 1
}

if [ ! -f "$build/build.ninja" ]; then
  echo "run.sh: configuring the build in $build" >&2
  # The tests are not needed to run the tool; test.sh configures them into the same folder.
  log=$(mktemp)
  if ! cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF \
      >"$log" 2>&1; then
    cat "$log" >&2
    rm -f "$log"
    fail "configuring failed"
  fi
  rm -f "$log"
fi
# The build's own lines go to standard error, announced when there is work; the lines of a build
# with nothing to do (the check of the source lists, "no work to do") are left out.
cmake --build "$build" --target qzarchive 2>&1 | awk '
  /^\[[0-9]+\/[0-9]+\] Re-checking globbed directories/ || /^ninja: no work to do/ { next }
  !said { print "run.sh: building qzarchive (the first build takes a minute or two)"; said = 1 }
  { print; fflush() }' >&2 || fail "the build failed (the errors are above)"
exec "$build/qzarchive" "$@"
