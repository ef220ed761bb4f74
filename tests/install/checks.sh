# Sourced by the install tests: check WHAT COMMAND... runs the command, says
# "ok: WHAT" or "FAILED: WHAT" and counts the failures.
failures=0
check() {
  local what=$1
  shift
  if "$@"; then echo "ok: $what"; else echo "FAILED: $what"; failures=$((failures + 1)); fi
}
