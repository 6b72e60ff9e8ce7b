#!/bin/sh
# The package's postinst, on stand-ins for the two programs: the group lp, mode 0750 and the
# raw-I/O capability where capabilities can be set; where they can't, the programs as
# installed, and not a word.
set -eu
. "$(dirname "$0")/lib.sh"
need setcap getcap
source=$1
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
mkdir -p "$root/usr/bin" "$root/no-setcap"
sed "s|/usr/bin/|$root/usr/bin/|g" "$source/packaging/postinst" >"$root/postinst"

install_programs() {
    for program in iictest-data iictest-ctrl; do
        install -m 0755 /bin/true "$root/usr/bin/$program"
    done
}

install_programs
said=$(sh "$root/postinst" configure 2>&1) || fail "the postinst failed: $said"
[ -z "$said" ] || fail "the postinst said: $said"
for program in iictest-data iictest-ctrl; do
    file="$root/usr/bin/$program"
    if [ "$(id -u)" = 0 ]; then
        [ "$(stat -c '%G %a' "$file")" = "lp 750" ] || fail "$program is $(stat -c '%G %a' "$file")"
        getcap "$file" | grep -q 'cap_sys_rawio=ep' || fail "$program has no capability"
    else
        # An ordinary user can set no capability: the program stays as it was installed.
        [ "$(stat -c '%a' "$file")" = 755 ] || fail "$program is $(stat -c '%a' "$file")"
    fi
done

# As in a container: setcap refuses.
install_programs
printf '#!/bin/sh\necho "setcap: Operation not permitted" >&2\nexit 1\n' >"$root/no-setcap/setcap"
chmod 0755 "$root/no-setcap/setcap"
said=$(PATH="$root/no-setcap:$PATH" sh "$root/postinst" configure 2>&1) ||
    fail "the postinst failed without setcap: $said"
[ -z "$said" ] || fail "the postinst said without setcap: $said"
for program in iictest-data iictest-ctrl; do
    file="$root/usr/bin/$program"
    [ "$(stat -c '%U:%G %a' "$file")" = "$(id -un):$(id -gn) 755" ] ||
        fail "without setcap $program is $(stat -c '%U:%G %a' "$file")"
    [ -z "$(getcap "$file")" ] || fail "without setcap $program has $(getcap "$file")"
done
