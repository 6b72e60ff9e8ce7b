#!/bin/sh
# What the build flags promise is in the binaries: position-independent, full RELRO with
# immediate binding, the stack protector, and fortified calls.
set -eu
. "$(dirname "$0")/lib.sh"
need readelf
build=$1

for file in iictest-data iictest-ctrl iictest-i2cdev iictest-bench iictest-emulation.so; do
    path="$build/$file"
    readelf -h "$path" | grep -q 'Type: *DYN' || fail "$file is not position-independent"
    readelf -lW "$path" | grep -q GNU_RELRO || fail "$file has no RELRO"
    readelf -d "$path" | grep -q 'FLAGS.*BIND_NOW' || fail "$file does not bind at once"
    case $file in
        *.so) ;;
        *) readelf -d "$path" | grep -q 'FLAGS_1.*PIE' || fail "$file is no PIE" ;;
    esac
    symbols=$(readelf --dyn-syms -W "$path")
    printf '%s\n' "$symbols" | grep -q ' __stack_chk_fail' || fail "$file has no stack protector"
    printf '%s\n' "$symbols" | grep -qE ' __[a-z]+_chk@' || fail "$file calls nothing fortified"
done
