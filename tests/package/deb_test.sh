#!/bin/sh
# The Debian package: its control fields and maintainer script, its files, lintian's verdict,
# and its bench run from where the package is unpacked.
set -eu
. "$(dirname "$0")/lib.sh"
need dpkg-deb dpkg-shlibdeps lintian cpack
build=$1
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

(cd "$build" && cpack -G DEB -B "$out" >"$out/cpack.log") || fail "$(cat "$out/cpack.log")"
deb="$out/iictest_1.0.0_$(dpkg --print-architecture).deb"
[ -f "$deb" ] || fail "no $deb: $(ls "$out")"

info=$(dpkg-deb --info "$deb")
for field in 'Package: iictest' 'Version: 1.0.0' "Architecture: $(dpkg --print-architecture)" \
    'Maintainer: ' 'Section: electronics' 'Description: test I2C chips wired to a PC printer port' \
    'Depends: libcap2-bin, libc6 (>= ' ' postinst '; do
    printf '%s\n' "$info" | grep -qF -- "$field" || fail "no '$field' in:
$info"
done
dpkg-deb --ctrl-tarfile "$deb" | tar -xO ./postinst >"$out/postinst"
grep -q 'setcap cap_sys_rawio+ep' "$out/postinst" || fail "the postinst sets no capability"
# iictest-i2cdev is an ordinary program: no capability, no group of its own, the usual mode.
! grep -q i2cdev "$out/postinst" || fail "the postinst touches iictest-i2cdev"

contents=$(dpkg-deb --contents "$deb")
for file in usr/bin/iictest-data usr/bin/iictest-ctrl usr/bin/iictest-bench usr/bin/iictest-i2cdev \
    usr/libexec/iictest/iictest-emulation.so usr/share/man/man1/iictest-data.1.gz \
    usr/share/man/man1/iictest-ctrl.1.gz usr/share/man/man1/iictest-bench.1.gz \
    usr/share/man/man1/iictest-i2cdev.1.gz \
    usr/share/doc/iictest/README.md usr/share/doc/iictest/LICENSE \
    usr/share/doc/iictest/copyright usr/share/doc/iictest/changelog.gz; do
    printf '%s\n' "$contents" | grep -q " \./$file\$" || fail "no $file in:
$contents"
done

# No error and no warning. Two notes stay: the .comment section the compiler writes, and the
# LICENSE beside the copyright file, which the project ships as its documents.
lintian --fail-on error,warning "$deb" 2>&1 | grep -v 'running with root privileges' || true
lintian --fail-on error,warning "$deb" >/dev/null 2>&1 || fail "lintian found errors or warnings"

dpkg-deb -x "$deb" "$out/root"
empty_bus >"$out/expected"
"$out/root/usr/bin/iictest-bench" --device none </dev/null >"$out/linked"
cmp "$out/linked" "$out/expected" || fail "the unpacked bench did not run"
"$out/root/usr/bin/iictest-bench" --program "$out/root/usr/bin/iictest-data" --device none \
    </dev/null >"$out/shipped"
cmp "$out/shipped" "$out/expected" || fail "the unpacked bench did not run the unpacked program"
