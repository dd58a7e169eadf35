#!/usr/bin/env bash
# Installs what the build needs (scripts/setup.sh), builds the standalone app
# and starts it.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$here"

bash scripts/setup.sh
cmake --preset release
cmake --build --preset release -j "$(nproc)" --target Orvanta_Standalone

app=build/release/Orvanta_artefacts/RelWithDebInfo/Standalone/Orvanta
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    echo "app: Orvanta is built ($app) but there is no display to open its window on (DISPLAY is not set)." >&2
    echo "app: run this command from a desktop session, or under Xvfb: xvfb-run $app" >&2
    exit 1
fi
exec "$app" "$@"
