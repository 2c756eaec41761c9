#!/usr/bin/env bash
# Installs what is needed, builds Kelva and its helper, installs them for this
# user (~/.local) and starts Kelva. Kelva starts its helper itself.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
bash "$root/scripts/install-deps.sh"
build="$root/build"
prefix="${KELVA_PREFIX:-$HOME/.local}"
bash "$root/scripts/build.sh" "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DKELVA_BUILD_TESTS=OFF -DKELVA_BUILD_BENCH=OFF -DCMAKE_INSTALL_PREFIX="$prefix"
cmake --install "$build" >/dev/null
# Lets the desktop find Kelva as the handler of "kelvaedit://" addresses.
if command -v update-desktop-database >/dev/null 2>&1; then
  update-desktop-database "$prefix/share/applications" >/dev/null 2>&1 || true
fi
exec "$prefix/bin/Kelva" "$@"
