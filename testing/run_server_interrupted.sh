#!/usr/bin/env bash
# Runs the server binary in a temporary copy of a data set until its start-up has ended, lets it
# run for a few seconds, interrupts it and requires exit status 0 and no sanitizer report on
# either stream. The ThreadSanitizer configuration runs it as a test.
#   run_server_interrupted.sh SERVER DATASET [SECONDS]
set -u
server="$(cd "$(dirname "$1")" && pwd)/$(basename "$1")"
dataset="$2"
seconds="${3:-4}"

work="$(mktemp -d)"
pid=""
cleanup() {
  [ -n "$pid" ] && kill -KILL "$pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
cp -r "$dataset/." "$work/" || exit 1
cd "$work" || exit 1

# A report must not end the run early, and it must not hide behind the exit status.
export TSAN_OPTIONS="${TSAN_OPTIONS:-} halt_on_error=0 exitcode=66"
"$server" -cfg=basic.cfg -config=server.cfg >out.txt 2>err.txt &
pid=$!

# The interrupt ends the main loop only once start-up is over (the "created" line).
for _ in $(seq 1 1200); do
  grep -q "Dedicated host created" out.txt && break
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.1
done
if ! grep -q "Dedicated host created" out.txt; then
  echo "FAIL: the server did not finish its start-up"
  cat out.txt err.txt
  exit 1
fi
sleep "$seconds"
kill -INT "$pid"
for _ in $(seq 1 600); do
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.1
done
if kill -0 "$pid" 2>/dev/null; then
  echo "FAIL: the server did not end within 60 s of the interrupt"
  exit 1
fi
wait "$pid"
status=$?
pid=""

failed=0
if [ "$status" -ne 0 ]; then
  echo "FAIL: exit status $status (0 expected)"
  failed=1
fi
if grep -q -E "WARNING: ThreadSanitizer|ERROR: (Address|Leak|Thread)Sanitizer|runtime error:" \
     out.txt err.txt; then
  echo "FAIL: sanitizer report"
  failed=1
fi
if [ $failed -ne 0 ]; then
  echo "--- standard output"; cat out.txt
  echo "--- standard error"; cat err.txt
  exit 1
fi
grep -q "Dedicated host finished" out.txt || { echo "FAIL: no finished line"; cat out.txt; exit 1; }
echo "server ended with status 0 and no sanitizer report"
exit 0
