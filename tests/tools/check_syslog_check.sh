#!/usr/bin/env bash
# A failed internal check reaches the system log, once, while the log is
# open, and never when it is not: runs the check's death test (CHECK_TEST,
# whose cases leave a check failing in every state of the log, two of them
# with the system log open) while LISTENER (log_listener.c) stands in for
# the system log daemon at /dev/log.
#
# Usage: tests/tools/check_syslog_check.sh CHECK_TEST LISTENER
#
# Only root can put a socket at /dev/log without touching the machine's: the
# check runs in a private mount namespace with a folder of its own over
# /dev. Exit status 77 (skipped) without root or mount namespaces.
set -u
check_test=$(realpath "$1")
listener=$(realpath "$2")
skipped=77

if [ -z "${ONYX_CHECK_SYSLOG_WORK:-}" ]; then
    if [ "$(id -u)" != 0 ]; then
        echo "skipped: needs root, to mount a private /dev"
        exit "$skipped"
    fi
    if ! command -v unshare > /dev/null || ! unshare -m true 2> /dev/null; then
        echo "skipped: no mount namespace (unshare -m)"
        exit "$skipped"
    fi
    work=$(mktemp -d "${TMPDIR:-/tmp}/check-syslog.XXXXXX") || exit 1
    ONYX_CHECK_SYSLOG_WORK=$work unshare -m --propagation private "$0" "$check_test" "$listener"
    status=$?
    rm -rf "$work"
    exit "$status"
fi

cd "$ONYX_CHECK_SYSLOG_WORK" || exit 1
mkdir dev
: > dev/null
mount --bind /dev/null dev/null || exit 1
mount --rbind dev /dev || exit 1

"$listener" /dev/log record "$check_test" --gtest_filter='CheckDeathTest.*' > out 2>&1 || {
    echo "the check's death test failed:"
    tail -30 out
    exit 1
}
# At alert level (facility user: <9>), under the log's identity, without
# the program's name that standard error's copy begins with.
report='<9>[A-Z][a-z]{2} [ 0-9][0-9] [0-9:]{8} onyx-test\[[0-9]+\]: cfg_encoder:[0-9]+: '
report+='cfg_encoder_set_format: Assertion `CFG_STREAM_MIN <= fmt && CFG_STREAM_MAX >= fmt'"'"' failed\.'
if [ "$(grep -cxE "$report" record)" != 2 ] || [ "$(wc -l < record)" != 2 ]; then
    echo "the system log did not receive one report for each run with the log open:"
    cat record
    exit 1
fi
echo "failed checks: one report in the system log for each run with the log open"
