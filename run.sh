#!/usr/bin/env bash
# Sets up, builds and starts Orvane.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
"$root/scripts/setup.sh" app
exec "$root/build/orvane" "$@"
