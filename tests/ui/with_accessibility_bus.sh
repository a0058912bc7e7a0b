#!/bin/sh
# Runs a command as a screen reader's session sees it: a private D-Bus
# session with the accessibility bus started in it, an X server of its own
# (Xvfb) and Qt's X11 platform, whose bridge to that bus is switched on.
# Nothing of the user's own session is touched, nor another run's: the
# accessibility bus puts its socket under XDG_RUNTIME_DIR (else in a fixed
# place under ~/.cache), so each run has a runtime directory of its own.
#   with_accessibility_bus.sh COMMAND [ARGS...]
set -eu
for tool in dbus-run-session dbus-send xvfb-run; do
  command -v "$tool" >/dev/null || { echo "$tool missing (scripts/setup.sh installs it)"; exit 77; }
done
if [ "${ZORVIK_IN_BUS:-}" != 1 ]; then
  runtime=$(mktemp -d)
  status=0
  ZORVIK_IN_BUS=1 XDG_RUNTIME_DIR="$runtime" dbus-run-session -- "$0" "$@" || status=$?
  rm -rf "$runtime"
  exit "$status"
fi
# The bus is started on demand; Qt only looks for one that is already there.
dbus-send --session --dest=org.a11y.Bus --print-reply /org/a11y/bus org.a11y.Bus.GetAddress >/dev/null
export QT_QPA_PLATFORM=xcb QT_ACCESSIBILITY=1 QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 ZORVIK_ACCESSIBILITY_BUS=1
# Under AddressSanitizer: the X keyboard library copies a length-bounded
# name out of a server reply that has no terminating zero, which strict
# string checks report as an overflow in that library. Only these runs
# talk to an X server; the rest of the suite keeps the strict checks.
if [ -n "${ASAN_OPTIONS:-}" ]; then export ASAN_OPTIONS="$ASAN_OPTIONS:strict_string_checks=0"; fi
exec xvfb-run -a -s "-screen 0 1280x1024x24" "$@"
