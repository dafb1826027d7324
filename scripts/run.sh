#!/usr/bin/env bash
# Installs what is needed, builds, and runs the application from the build tree.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/setup.sh" --preset dev --app-only
exec "$root/build/bin/tovrin" "$@"
