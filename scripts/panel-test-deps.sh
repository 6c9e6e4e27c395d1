#!/usr/bin/env bash
# Installs the browser test's driver (puppeteer-core, the version pinned in
# tests/panel/package-lock.json) into a folder of the build, once:
#   scripts/panel-test-deps.sh BUILD_FOLDER/panel-test
# The browser itself is the machine's Chromium (scripts/setup.sh installs it).
set -euo pipefail
source_dir="$(cd "$(dirname "$0")/../tests/panel" && pwd)"
target="$1"
mkdir -p "$target"
if [ -f "$target/node_modules/puppeteer-core/package.json" ] &&
  cmp -s "$source_dir/package-lock.json" "$target/package-lock.json"; then
  exit 0
fi
cp "$source_dir/package.json" "$source_dir/package-lock.json" "$target/"
cd "$target"
npm ci --no-audit --no-fund --loglevel=error
