#!/usr/bin/env bash
# The main job end to end: a new PC boots the user interface, which starts
# the X server; options follow the command; SIGINT ends the session
# cleanly and the screenshot is written.
set -euo pipefail
pcvosta="$1"
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
"$pcvosta" create "$dir/pc" >/dev/null
"$pcvosta" boot "$dir/pc" --virtual-time --screenshot "$dir/screen.png" 2>"$dir/log" &
pid=$!
sleep 2
kill -INT "$pid"
wait "$pid" || { echo "boot ended with $?"; cat "$dir/log"; exit 1; }
grep -q "ExitWindows 0" "$dir/log" || { echo "no clean end"; cat "$dir/log"; exit 1; }
# A bare desktop compresses to a few hundred bytes; the main window does not.
size=$(stat -c %s "$dir/screen.png" 2>/dev/null || echo 0)
(( size > 2000 )) || { echo "no main window on the screenshot ($size bytes)"; exit 1; }
echo ok
