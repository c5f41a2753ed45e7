#!/usr/bin/env bash
# The dependency rule of the core, checked over the includes: the folders listed below with a
# rank include only folders of the same or a lower rank, so nothing in them reaches the
# compilation record or a stage above them. A stage above these (the reader's driver, the rung
# compiler, the back ends, the tools) may take the whole compilation record.
#
#   tests/include_layers.sh SRC_DIR
#
# Prints each include that runs upward, as FILE:LINE: the include, and exits 1 when there is one.
set -euo pipefail
src=${1:?usage: include_layers.sh SRC_DIR}

# The layers from the bottom up. Folders of the core that are not listed here (compilation,
# rungs, backend, compile, driver and the tools) stand above all of them.
declare -A rank=([base]=0 [model]=1 [targets]=2 [fileio]=3 [iolist]=4 [intcode]=5)
# The folders whose includes are checked.
checked=(base model targets iolist intcode)

failed=0
for folder in "${checked[@]}"; do
    for file in "$src/$folder"/*.h "$src/$folder"/*.cpp; do
        [ -e "$file" ] || continue
        while IFS=: read -r line text; do
            target=$(sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^/"]*\)\/.*/\1/p' <<<"$text")
            [ -n "$target" ] || continue
            if [ -z "${rank[$target]+set}" ] || [ "${rank[$target]}" -gt "${rank[$folder]}" ]; then
                echo "${file#"$src"/}:$line: $text (src/$folder may not include src/$target)"
                failed=1
            fi
        done < <(grep -n '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' "$file" || true)
    done
done
exit "$failed"
