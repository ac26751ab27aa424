#!/usr/bin/env bash
# Builds the program and starts it on the bundled demo practice.
set -euo pipefail
cd "$(dirname "$0")/.."

echo "The program cannot be started yet: its main window is not built."
exit 1
