#!/bin/sh
# Every program file compiles with glslang's reference front end, as its stage (".vert" vertex,
# ".frag" fragment). The software renderer the other tests run on accepts texts that stricter drivers
# refuse (a helper that overloads a built-in with another return type, for one); glslang refuses them
# as those drivers do.
#   usage: glslang_programs.sh GLSLANG_VALIDATOR PROGRAM_FOLDER
validator=$1
folder=$2
if [ -z "$validator" ] || ! command -v "$validator" >/dev/null 2>&1; then
    echo "glslangValidator not found (Debian package glslang-tools, scripts/install-deps.sh)"
    exit 1
fi
checked=0
failed=0
for file in "$folder"/*.vert "$folder"/*.frag; do
    [ -e "$file" ] || continue
    case $file in
        *.vert) stage=vert ;;
        *.frag) stage=frag ;;
    esac
    if ! out=$("$validator" -S "$stage" "$file" 2>&1); then
        echo "$out"
        failed=$((failed + 1))
    fi
    checked=$((checked + 1))
done
echo "$checked program files checked, $failed refused"
[ "$checked" -gt 0 ] && [ "$failed" -eq 0 ]
