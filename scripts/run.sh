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
exec "$prefix/bin/Kelva" "$@"
