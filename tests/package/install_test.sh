#!/bin/sh
# cmake --install puts exactly the programs, the emulation, the manual pages and the README and
# licence under the prefix (not the package's copyright and changelog, and unstripped), and the
# bench installed there finds its emulation.
set -eu
. "$(dirname "$0")/lib.sh"
build=$1
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT

cmake --install "$build" --prefix "$root" >/dev/null
expected='bin/iictest-bench
bin/iictest-ctrl
bin/iictest-data
bin/iictest-i2cdev
libexec/iictest/iictest-emulation.so
share/doc/iictest/LICENSE
share/doc/iictest/README.md
share/man/man1/iictest-bench.1.gz
share/man/man1/iictest-ctrl.1.gz
share/man/man1/iictest-data.1.gz
share/man/man1/iictest-i2cdev.1.gz'
installed=$(cd "$root" && find . ! -type d | sed 's|^\./||' | LC_ALL=C sort)
[ "$installed" = "$expected" ] || fail "installed:
$installed
expected:
$expected"

empty_bus >"$root/expected"
"$root/bin/iictest-bench" --program "$root/bin/iictest-data" --device none </dev/null >"$root/out"
cmp "$root/out" "$root/expected" || fail "the installed bench did not run the installed program"
"$root/bin/iictest-bench" --device none -- "$root/bin/iictest-i2cdev" -y 1 </dev/null >"$root/out"
cmp "$root/out" "$root/expected" || fail "the installed bench did not run the installed iictest-i2cdev"
