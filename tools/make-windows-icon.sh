#!/usr/bin/env bash
# Packs the program icon's PNG sizes into the Windows icon the version
# resource carries. Run by hand after the icons change; the result is committed.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
icons="$root/assets/icons"
convert "$icons/vintrel-16.png" "$icons/vintrel-32.png" "$icons/vintrel-48.png" "$icons/vintrel-256.png" \
    "$root/packaging/windows/vintrel.ico"
