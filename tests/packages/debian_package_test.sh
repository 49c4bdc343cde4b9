#!/usr/bin/env bash
# The Debian package as a user installs it: the three programs on the path, the AUX layer and the
# control library over the kernel's DP AUX devices in the package's own folder, a man page each,
# run-time dependencies only, no simulated panel and no test program, and no error from lintian.
# It is unpacked into a folder of the test's own rather than installed, so that the machine is
# left as it was; the programs find their libraries from where they are.
set -euo pipefail
cd "$(dirname "$0")/../.."

fail() { echo "debian package: $*" >&2; exit 1; }
source tests/packages/rework_images.sh

debs=(build/packages/*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || fail "expected one package in build/packages, found: ${debs[*]}"
deb=${debs[0]}
name=$(dpkg-deb -f "$deb" Package)
private=usr/lib/$name

files=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { print $6 }' | sed 's|^\./||' | sort)
# The rework tool and its page only when it was built from images that someone named.
rework=()
if [ -n "$(named_rework_image build/native TAVIK_CODE_IMAGE)" ]; then
  rework=(usr/bin/tavik usr/share/man/man1/tavik.1.gz)
fi
expected=$(printf '%s\n' usr/bin/tconctl usr/bin/zelvo "${rework[@]}" \
  "$private/libControlLib.so" "$private/libgpuaux.so" \
  "usr/share/doc/$name/changelog.gz" "usr/share/doc/$name/copyright" \
  usr/share/man/man1/tconctl.1.gz usr/share/man/man1/zelvo.1.gz | sort)
if [ "$files" != "$expected" ]; then
  printf 'holds:\n%s\nexpected:\n%s\n' "$files" "$expected" >&2
  fail "the package does not hold exactly the programs, libraries and documents"
fi

depends=$(dpkg-deb -f "$deb" Depends)
for package in $(echo "$depends" | tr ',' '\n' | sed 's/(.*)//; s/ //g'); do
  case $package in
    libc6 | libgcc-s1 | libstdc++6) ;;
    *) fail "depends on $package, which the programs do not need at run time ($depends)" ;;
  esac
done

root=$PWD/build/package-tests/debian
rm -rf "$root"
mkdir -p "$root"
dpkg-deb -x "$deb" "$root"

check_rework_tool "$root/usr/bin/tavik" "$root" build/native

# The simulated panel's library names a lock of its own for each panel file; the real one does not.
if readelf --dyn-syms --wide "$root/$private/libControlLib.so" | grep -qw panelLockName; then
  fail "the packaged control library is the simulated one"
fi

status=0
help=$("$root/usr/bin/tconctl" --help) || status=$?
[ "$status" -eq 0 ] || fail "tconctl --help ended with $status"
echo "$help" | grep -q "$root/$private/libControlLib.so" ||
  fail "tconctl --help does not name the control library it found: $help"

# One version, from the project, in the package and in the program.
version=$("$root/usr/bin/tconctl" --version)
[ "$version" = "$(dpkg-deb -f "$deb" Version)" ] ||
  fail "tconctl --version says $version, the package $(dpkg-deb -f "$deb" Version)"

status=0
devices=$("$root/usr/bin/tconctl" devices 2>&1) || status=$?
[ -n "$devices" ] || fail "tconctl devices said nothing (exit $status)"
echo "tconctl devices (exit $status): $devices"

status=0
"$root/usr/bin/zelvo" >/dev/null 2>&1 || status=$?
[ "$status" -eq 1 ] || fail "zelvo without arguments ended with $status, not 1"

# Errors fail the package; warnings are shown for the record.
lintian --fail-on error "$deb" ||
  fail "lintian found errors"
echo "debian package: $(basename "$deb") holds the programs, runs from where it is unpacked"
