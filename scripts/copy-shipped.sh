#!/usr/bin/env bash
# Copies the shipped files of a program folder (config.csv, MIDIMap.csv, data/, shaders/,
# parameterMappings/) into a new folder, so that a run of the program or a test starts where a fresh
# clone starts:
#
#     bash scripts/copy-shipped.sh PROGRAM_FOLDER DESTINATION
#
# The program folder is also the performer's: runs leave their last state, learnt mappings, captures,
# exports, recorded strokes and saved macros in it, and the performer adds clips and pictures of their
# own. None of that is copied, nor the program itself. In a git checkout the shipped files are the ones
# git tracks (as they stand in the working tree, so that a test sees a changed program text); elsewhere
# every file is copied but those a run writes, the names .gitignore lists. The program folder is only
# read.
set -euo pipefail
if [ $# -ne 2 ]; then
  echo "usage: $0 PROGRAM_FOLDER DESTINATION" >&2
  exit 2
fi
src=$1
dest=$2
mkdir -p "$dest"

if git -C "$src" rev-parse --is-inside-work-tree > /dev/null 2>&1; then
  # tracked files that are still there (a file deleted in the working tree is not shipped any more)
  git -C "$src" ls-files -z |
    while IFS= read -r -d '' file; do [ -f "$src/$file" ] && printf '%s\0' "$file"; done |
    tar -C "$src" --null -T - -cf - | tar -C "$dest" -xf -
else
  tar -C "$src" --anchored \
    --exclude=./tarvionex --exclude=./data/lastMacro.csv --exclude=./data/midiLearnt.csv \
    --exclude=./data/record.csv --exclude=./data/capture --exclude='./data/draw/testDB/*.csv' \
    --exclude='./data/macros/*.jpg' -cf - . | tar -C "$dest" -xf -
fi
