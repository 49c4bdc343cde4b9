#!/usr/bin/env bash
# The Debian package as a user installs it: the three programs on the path, the AUX layer and the
# control library over the kernel's DP AUX devices in the package's own folder, a man page each,
# run-time dependencies only, no simulated panel and no test program, and no error from lintian;
# its recovery unit as systemd reads it, enabled by its maintainer scripts.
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
  "usr/share/doc/$name/files.txt.gz" "usr/share/doc/$name/linux-notebooks.txt.gz" \
  "usr/share/doc/$name/panel-lock.txt.gz" "usr/share/doc/$name/records.txt.gz" \
  usr/share/man/man1/tconctl.1.gz usr/share/man/man1/zelvo.1.gz \
  usr/lib/systemd/system/panel-firmware-recover.service | sort)
if [ "$files" != "$expected" ]; then
  printf 'holds:\n%s\nexpected:\n%s\n' "$files" "$expected" >&2
  fail "the package does not hold exactly the programs, libraries and documents"
fi

depends=$(dpkg-deb -f "$deb" Depends)
for package in $(echo "$depends" | tr ',' '\n' | sed 's/(.*)//; s/ //g'); do
  case $package in
    # libsystemd0: sd-bus, for logind's inhibitor lock and UPower's battery.
    libc6 | libgcc-s1 | libstdc++6 | libsystemd0) ;;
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
# An installed tool speaks of real panels only.
if grep -qi 'simulated' <<<"$help"; then
  fail "the installed tconctl --help speaks of the simulated panel: $help"
fi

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

# The unit as systemd reads it, in the unpacked tree beside the system's own units (which it is
# ordered against) and the shell its wait runs in. A warning (an unknown key) fails it too.
unit=usr/lib/systemd/system/panel-firmware-recover.service
cp -a --no-clobber /lib/systemd/system/. "$root/usr/lib/systemd/system/"
mkdir -p "$root/bin"
cp /bin/sh "$root/bin/sh"
status=0
verified=$(systemd-analyze verify --man=no --root="$root" "$root/$unit" 2>&1) || status=$?
[ "$status" -eq 0 ] && [ -z "$verified" ] ||
  fail "systemd-analyze verify: $verified (exit $status)"
grep -qx 'ExecStart=/usr/bin/tconctl recover --yes --json' "$root/$unit" ||
  fail "the unit does not run tconctl recover"
for script in postinst postrm; do
  dpkg-deb -I "$deb" "$script" | grep -q 'deb-systemd-helper .*panel-firmware-recover.service' ||
    fail "$script does not enable or forget the unit"
done

# Errors, warnings and pedantic tags fail the package, but for CPack's ldconfig call (see
# docs/installing.md); of the informational tags, those that say it was not built as Debian
# builds its packages (hardening, the compiler's .comment section).
status=0
tags=$(lintian --pedantic --display-info --fail-on error,warning,pedantic \
  --suppress-tags maintscript-calls-ldconfig "$deb" 2>&1) || status=$?
echo "$tags"
[ "$status" -eq 0 ] || fail "lintian --pedantic found errors, warnings or pedantic tags"
if grep -E 'hardening-|binary-has-unneeded-section' <<<"$tags"; then
  fail "the programs are not built with Debian's hardening, or keep their .comment section"
fi
echo "debian package: $(basename "$deb") holds the programs, runs from where it is unpacked"
