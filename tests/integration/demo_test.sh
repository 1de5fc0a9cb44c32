#!/usr/bin/env bash
# The demo command, headless, as a new user runs it: it must start, show dispatched messages
# and stop cleanly within a bounded time.
set -euo pipefail
root="$1"
build="$2"
log="$(mktemp)"
trap 'rm -f "$log"' EXIT
start=$(date +%s)
env -u DISPLAY KELVANE_BUILD_DIR="$build" KELVANE_DEMO_SECONDS=15 \
  timeout 120 "$root/scripts/demo" >"$log" 2>&1 || { cat "$log"; echo "demo failed"; exit 1; }
elapsed=$(( $(date +%s) - start ))
cat "$log"
grep -q "no display, running headless" "$log"
grep -q "Process Msg NextPress (Next pressed)" "$log"
grep -q "Reply was StatusReply (Status reply)" "$log"
grep -q "demo: kelvane ended with status 0" "$log"
# Nothing of the demo is left running: its own bus, which replays the demo traffic in a loop
# from a folder of its own (other tests run kelvane-bus at the same time).
if pgrep -f -- "kelvane-bus --link /tmp/kelvane-demo\..*/ibus --replay $root/examples/demo.bus --loop" \
    >/dev/null; then
  echo "the demo's kelvane-bus was left running"; exit 1
fi
echo "demo ran and stopped in ${elapsed} s"
