#!/usr/bin/env bash
# Sets up a Debian 12 machine, builds the product, makes a PC with the
# product installed (in ./demo-pc unless a folder is given) and boots it.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/setup-debian.sh"
build="$top/build"
cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j "$(nproc)"
pc="${1:-$top/demo-pc}"
[[ -d "$pc" ]] || "$build/app/pcvosta" create "$pc"
exec "$build/app/pcvosta" boot "$pc"
