# What a package's rework tool must carry: the images named in the build tree that made the
# package (TAVIK_CONFIG_IMAGE and TAVIK_CODE_IMAGE in its cache), or, when none were named, no rework
# tool and not the bytes of the build's samples anywhere. Sourced by the package tests.

# named_rework_image BUILD_TREE VARIABLE: the file named, or nothing.
named_rework_image() {
  sed -n "s|^$2:FILEPATH=||p" "$1/CMakeCache.txt"
}

# FILE's bytes as one line of " xx" pairs, so that a search cannot match across a byte's digits.
hex_line() {
  od -An -v -tx1 "$1" | tr -d '\n'
}

# holds_bytes FILE IMAGE: whether FILE holds IMAGE's bytes, whole, somewhere.
holds_bytes() {
  hex_line "$1" | grep -qF -f <(hex_line "$2")
}

# check_rework_tool TOOL UNPACKED_FOLDER BUILD_TREE: TOOL is the rework tool's path in the unpacked
# package, present or not.
check_rework_tool() {
  local tool=$1 unpacked=$2 tree=$3
  local config code
  config=$(named_rework_image "$tree" TAVIK_CONFIG_IMAGE)
  code=$(named_rework_image "$tree" TAVIK_CODE_IMAGE)
  if [ -n "$config" ] && [ -n "$code" ]; then
    [ -f "$tool" ] || fail "images were named for the rework tool, and the package holds none"
    holds_bytes "$tool" "$config" || fail "the packaged rework tool does not carry $config"
    holds_bytes "$tool" "$code" || fail "the packaged rework tool does not carry $code"
  else
    [ ! -e "$tool" ] || fail "no images were named, and the package holds a rework tool"
  fi
  local sample file
  for sample in build/native/samples/rework_config.bin build/native/samples/rework_code.bin; do
    # Samples named on purpose are the builder's choice.
    if cmp -s "$sample" "$config" || cmp -s "$sample" "$code"; then
      continue
    fi
    [ -f "$sample" ] || fail "the sample $sample to look for is missing: build the sample_images target"
    while IFS= read -r -d '' file; do
      if holds_bytes "$file" "$sample"; then
        fail "$file carries the build's sample image $(basename "$sample")"
      fi
    done < <(find "$unpacked" -type f -print0)
  done
}
