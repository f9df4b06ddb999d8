#!/usr/bin/env bash
# Builds the plug-in (Release) and installs "Corvane MP Trigger.vst3" into ~/.vst3.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release
cmake --build build --target CorvaneMPTrigger_VST3 -j"$(nproc)"
mkdir -p "$HOME/.vst3"
rm -rf "$HOME/.vst3/Corvane MP Trigger.vst3"
cp -r "build/plugin/CorvaneMPTrigger_artefacts/Release/VST3/Corvane MP Trigger.vst3" "$HOME/.vst3/"
echo "Installed: $HOME/.vst3/Corvane MP Trigger.vst3"
