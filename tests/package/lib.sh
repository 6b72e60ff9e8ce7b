# What the package checks share: a missing tool skips a check, but not where CI runs.
need() {
    for tool in "$@"; do
        command -v "$tool" >/dev/null 2>&1 && continue
        if [ -n "${CI:-}" ]; then
            echo "$tool is missing; .ci/run installs it"
            exit 1
        fi
        echo "skipped: needs $tool"
        exit 77
    done
}

fail() {
    echo "$*"
    exit 1
}

# The bytes of an empty bus's run, to compare a program's output with.
empty_bus() {
    printf 'No I\375C Devices found!\r\n\r\n'
}
