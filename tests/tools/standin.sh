# Shared by the stand-ins of the outside programs: argument checks against
# the work folder (the child's current folder) and a record of each call.
# A call the pipeline must never make ends with status 64 and says why.
# Tests give the pipeline a PATH of their own; the stand-ins need the
# system's tools.
PATH=/usr/bin:/bin
export PATH
work=$(pwd -P)

refuse() {
  echo "$standin stand-in: $*"
  exit 64
}

# The argument must be this file of the work folder.
expect_in_work() {
  [ "$(cd "$(dirname "$1")" 2>/dev/null && pwd -P)/$(basename "$1")" = "$work/$2" ] ||
    refuse "expected $2 in the work folder, got $1"
}

record() {
  [ -n "${STANDIN_RECORD:-}" ] || return 0
  {
    printf '%s' "$standin"
    for arg in "$@"; do printf ' %s' "${arg##*/}"; done
    printf '\n'
  } >>"$STANDIN_RECORD"
}

# Lets the test see the run, then waits for its answer.
handshake() {
  : >"$STANDIN_MARKER"
  while [ ! -e "$STANDIN_ACK" ]; do sleep 0.01; done
}
