#!/usr/bin/env bash
# The app at a terminal: help and version in the app's language without a
# display, a mistyped option named with the way to the help (status 2), and
# one line of ours instead of Qt's abort when no graphical session answers
# (status 1). Usage: command_line_test.sh <path of tidvane>
set -uo pipefail
app="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
failures=0
passes=0

# Runs the app without any display and with a home of its own, so no
# session bus, no settings and no window of the person's are reached.
run() {
  env -i PATH="$PATH" HOME="$work/home" LANG=C.UTF-8 "$app" "$@" >"$work/out" 2>"$work/err"
}

# expect <name> <status> <stream> <grep -E pattern> [arguments...]
expect() {
  local name="$1" status="$2" stream="$3" pattern="$4"
  shift 4
  run "$@"
  local got=$?
  if [[ $got -ne $status ]] || ! grep -Eq -- "$pattern" "$work/$stream"; then
    echo "FAIL $name: status $got (expected $status); $stream:"
    cat "$work/$stream"
    failures=$((failures + 1))
  else
    echo "ok   $name"
    passes=$((passes + 1))
  fi
}

mkdir -p "$work/home"
expect "help in Portuguese"            0 out '^Uso: tidvane \[opções\]'          --help
expect "help names every option"       0 out '--first-frame-report +Imprime'     -h
expect "version"                       0 out '^Tidvane [0-9]+\.[0-9]+\.[0-9]+$'  --version
expect "unknown option named"          2 err '^tidvane: opção desconhecida: --bogus$' --bogus
expect "unknown option points to help" 2 err 'tidvane --help'                    --bogus
expect "unknown option with a value"   2 err 'desconhecida: --bogus$'           --bogus=1
expect "missing value"                 2 err 'falta o <arquivo> depois de --capture' --capture
expect "no graphical session"          1 err '^tidvane: o Tidvane precisa de uma sessão gráfica'

# Qt's abort is gone: one line, no hint about reinstalling.
run
if [[ $(wc -l <"$work/err") -ne 1 ]] || grep -q "Reinstalling" "$work/err"; then
  echo "FAIL no graphical session says one line:"; cat "$work/err"; failures=$((failures + 1))
else
  echo "ok   no graphical session says one line"
  passes=$((passes + 1))
fi

# A display named but not there: still status 1 with our line.
env -i PATH="$PATH" HOME="$work/home" LANG=C.UTF-8 DISPLAY=:65000 QT_QPA_PLATFORM=xcb "$app" >"$work/out" 2>"$work/err"
got=$?
if [[ $got -ne 1 ]] || ! grep -q '^tidvane: não foi possível abrir uma janela' "$work/err"; then
  echo "FAIL unreachable display: status $got"; cat "$work/err"; failures=$((failures + 1))
else
  echo "ok   unreachable display"
  passes=$((passes + 1))
fi

echo "$passes passed, $failures failed"
((failures == 0))
