"""A stand-in for ostrel that records each run's arguments and prints what ostrel prints, for the
tests of the Maven plugin and the GitHub Action, which check what reaches the tool."""
import os

# Records its arguments, NUL-separated, in one file per run in RECORD (numbered from 0); writes
# progress and a warning to standard error; prints the result's path, RESULTS/App.app (made) or
# RESULTS/App.zip. With STANDIN_LONG it writes a line of that many x's first. With STANDIN_FAIL
# it prints that line and another and exits with 1; with STANDIN_WAIT it writes its process id
# to RECORD/started and waits, and on SIGTERM takes a moment to clean up, writes RECORD/cleaned
# and exits as ostrel does.
SCRIPT = r"""#!/usr/bin/env bash
set -e
n=$(find "$RECORD" -type f -name '[0-9]*' | wc -l | tr -d ' ')
printf '%s\0' "$@" >"$RECORD/$n"
echo "progress of $1" >&2
echo "warning: a warning of $1" >&2
if [ -n "${STANDIN_LONG:-}" ]; then
    head -c "$STANDIN_LONG" /dev/zero | tr '\0' x >&2
    echo >&2
fi
if [ -n "${STANDIN_FAIL:-}" ]; then
    echo "$STANDIN_FAIL" >&2
    echo "output after the error" >&2
    exit 1
fi
if [ -n "${STANDIN_WAIT:-}" ]; then
    trap 'sleep 1; echo cleaned >"$RECORD/cleaned"; exit 143' TERM
    echo $$ >"$RECORD/started.partial"
    mv "$RECORD/started.partial" "$RECORD/started"
    sleep 60 &
    wait
    exit 0
fi
case "$1" in
bundle) mkdir -p "$RESULTS/App.app/Contents/MacOS"; echo "$RESULTS/App.app" ;;
package) echo "$RESULTS/App.zip" ;;
esac
"""


def write(path):
    with open(path, "w") as file:
        file.write(SCRIPT)
    os.chmod(path, 0o755)
    return path


def invocations(record):
    """The arguments of each run, in the order of the runs."""
    runs = []
    for name in sorted((name for name in os.listdir(record) if name.isdigit()), key=int):
        with open(os.path.join(record, name), "rb") as file:
            runs.append(file.read().decode().split("\0")[:-1])
    return runs
