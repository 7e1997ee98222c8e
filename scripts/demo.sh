#!/usr/bin/env bash
# Sets up a Debian 12 machine, builds the product, makes a PC with the
# product installed (in ./demo-pc unless a folder is given) and boots it:
# VSUI starts, launches the X server and shows its main window.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/setup-debian.sh"
build="$top/build"
cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j "$(nproc)"
pc="${1:-$top/demo-pc}"
[[ -d "$pc" ]] || "$build/app/pcvosta" create "$pc"
# With an X display the PC's screen shows in a window; without one the PC
# runs headless and writes its screen to a file when it ends (quit the user
# interface, or press Ctrl+C).
if [[ -n "${DISPLAY:-}" ]]; then
  exec "$build/app/pcvosta" boot "$pc" --window
fi
shot="${PCV_SCREENSHOT:-$pc/screen.png}"
echo "demo: no DISPLAY; the screen is written to $shot when the PC ends (Ctrl+C ends it)" >&2
exec "$build/app/pcvosta" boot "$pc" --screenshot "$shot"
