#!/usr/bin/env bash
# Installs what is needed, builds, and runs the application from the build tree.
#   scripts/run.sh [FOLDER] [TOVRIN-ARGUMENT...]
#   scripts/run.sh --help     prints this usage, builds nothing
# FOLDER opens in the library window; without one, the folder of the last run
# opens (else the first favourite, else the home folder). Every argument goes
# to tovrin as it is.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
case "${1:-}" in
-h | --help)
    cat <<'USAGE'
usage: scripts/run.sh [FOLDER] [TOVRIN-ARGUMENT...]

Installs the Debian packages Tovrin needs (apt-get, through sudo unless root),
builds the application and its background agent into build/, and runs
build/bin/tovrin with the arguments given.

  FOLDER   the folder to open in the library window; without one, the folder
           of the last run opens (else the first favourite, else the home
           folder)
  --help   print this and build nothing
USAGE
    exit 0
    ;;
esac
bash "$root/scripts/setup.sh" --preset dev --app-only
exec "$root/build/bin/tovrin" "$@"
