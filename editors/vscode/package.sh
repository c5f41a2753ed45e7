#!/usr/bin/env bash
# Builds the VS Code extension into a folder of the build tree and packages it as a .vsix
# with @vscode/vsce, from the pinned package-lock.json (node_modules stays in the build
# tree). Usage: editors/vscode/package.sh BUILD_FOLDER; the package is
# BUILD_FOLDER/vscode/varnel-ladder.vsix. Needs node and npm (Debian: nodejs npm).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
out=$(mkdir -p "$1" && cd "$1" && pwd)/vscode
mkdir -p "$out"
# The sources, fresh each time; the installed modules stay between runs.
rm -rf "$out/src" "$out/out" "$out/syntaxes"
cp -r "$here/src" "$here/syntaxes" "$out/"
cp "$here/package.json" "$here/package-lock.json" "$here/tsconfig.json" "$here/language-configuration.json" \
   "$here/.vscodeignore" "$here/README.md" "$here/LICENSE" "$out/"
cd "$out"
npm ci --no-audit --no-fund --loglevel=error
npm run --silent compile
npx --no-install vsce package --allow-missing-repository -o varnel-ladder.vsix
