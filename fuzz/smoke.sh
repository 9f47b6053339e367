#!/usr/bin/env bash
# A short run of every fuzz target, one after the other: fuzz/smoke.sh [SECONDS] (30 by default).
# Not part of ./test.sh. Exits non-zero when any target reports a finding.
set -uo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
seconds=${1:-30}
failed=()
for target in records container threads time_parser join_relative; do
  echo "=== $target: ${seconds}s"
  log="$(mktemp)"
  if "$here/run.sh" "$target" "$seconds" >"$log" 2>&1; then
    grep -E '^(Done|stat::number_of_executed_units)' "$log"
  else
    tail -n 40 "$log"
    failed+=("$target")
  fi
  rm -f "$log"
done
if [ ${#failed[@]} -ne 0 ]; then
  echo "FINDINGS: ${failed[*]}"
  exit 1
fi
echo "No findings."
