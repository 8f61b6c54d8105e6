#!/usr/bin/env bash
# tool_usage.sh NAME=PATH...: every tool answers --help with one usage line "usage: ...NAME ..." (and maybe more
# lines) on standard output, nothing on standard error and status 0; a call without arguments and a call with an
# unknown option print the same text on standard error, nothing on standard output, and end with status 2.
set -uo pipefail
work=$(mktemp -d /tmp/ulvena-usage.XXXXXX)
trap 'rm -rf "$work"' EXIT
failed=0
fail() { echo "FAIL: $*" >&2; failed=1; }
for entry in "$@"; do
  name=${entry%%=*}
  tool=${entry#*=}
  [ -x "$tool" ] || { fail "$name: missing $tool"; continue; }
  "$tool" --help >"$work/out" 2>"$work/err"
  status=$?
  [ $status -eq 0 ] || fail "$name --help: status $status"
  [ ! -s "$work/err" ] || fail "$name --help: wrote to standard error: $(head -n 1 "$work/err")"
  head -n 1 "$work/out" | grep -Eq "^usage: ([^ ]*/)?$name( |$)" ||
    fail "$name --help: first line is not its usage line: $(head -n 1 "$work/out")"
  for call in "" "--no-such-option"; do
    # shellcheck disable=SC2086
    "$tool" $call >"$work/bad_out" 2>"$work/bad_err" </dev/null
    status=$?
    [ $status -eq 2 ] || fail "$name ${call:-(no arguments)}: status $status, not 2"
    [ ! -s "$work/bad_out" ] || fail "$name ${call:-(no arguments)}: wrote to standard output"
    cmp -s "$work/out" "$work/bad_err" ||
      fail "$name ${call:-(no arguments)}: standard error is not the --help text: $(head -n 1 "$work/bad_err")"
  done
done
[ $failed -eq 0 ] && echo "ok: $# tools"
exit $failed
