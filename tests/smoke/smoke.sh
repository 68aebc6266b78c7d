#!/usr/bin/env bash
# Starts a program as a user would, on a fresh X display with fresh roots: waits for
# its window, photographs it, closes it through its own close path and checks that
# it ended well and left no process of itself behind.
# Usage: smoke.sh XSMOKE OUTDIR PROGRAM [--windowless | --ends] [--exit N] [--settle S]
#                 [--adapter VDRIVECTL MORVID] [--click DX DY] [--confirm DX DY] [ARGS...]
# (--ends: a program that, started by hand, says why it cannot run and ends by itself;
# --settle: seconds between its first window and the photograph, for a program whose
# first window is a passing one; --adapter: the virtual drive adapter runs first, so
# that the program finds its recorder; --click: the first window takes a click DX, DY
# pixels in from its right and bottom edges (the topmost window), after which it must
# give way to a larger window, which is photographed and closed in its place;
# --confirm: closing asks first, and the question takes a click at DX, DY)
set -u
xsmoke=$1 out=$2 prog=$3
shift 3
windowless=0 ends=0 want=0 settle=1 vdrivectl="" morvid="" clickx="" clicky="" confirmx="" confirmy=""
while [ $# -gt 0 ]; do
  case $1 in
    --windowless) windowless=1; shift ;;
    --ends) ends=1; shift ;;
    --exit) want=$2; shift 2 ;;
    --settle) settle=$2; shift 2 ;;
    --adapter) vdrivectl=$2 morvid=$3; shift 3 ;;
    --click) clickx=$2 clicky=$3; shift 3 ;;
    --confirm) confirmx=$2 confirmy=$3; shift 3 ;;
    *) break ;;
  esac
done
name=$(basename "$prog")
mkdir -p "$out"
work=$(mktemp -d)
xpid="" pid=""

say() { echo "smoke $name: $*"; }
# Every process that lives in this run's roots: the program, and what it started.
ours() {
  grep -lsz "^HALVERD_RUNTIME=$work/run\$" /proc/[0-9]*/environ 2>/dev/null | cut -d/ -f3
}
cleanup() {
  [ -n "$pid" ] && kill -KILL "$pid" 2>/dev/null
  for p in $(ours); do kill -TERM "$p" 2>/dev/null; done
  sleep 0.3
  for p in $(ours); do kill -KILL "$p" 2>/dev/null; done
  [ -n "$xpid" ] && kill "$xpid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  say "FAILED: $*"
  echo "--- output of $name"
  cat "$work/out.log" 2>/dev/null
  exit 1
}
# Ended: no such process, or a zombie waiting for us (state Z in /proc/PID/stat).
gone() {
  local stat
  { read -r stat < "/proc/$pid/stat"; } 2>/dev/null || return 0
  stat=${stat##*) }
  [ "${stat:0:1}" = Z ]
}
# Waits up to $1 seconds for the program to end.
await() {
  local end=$((SECONDS + $1))
  while [ $SECONDS -lt $end ]; do gone && return 0; sleep 0.1; done
  gone
}

command -v Xvfb >/dev/null || fail "Xvfb is not installed (scripts/install-deps installs it)"
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
xpid=$!
for ((i = 0; i < 100; i++)); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
export DISPLAY=:$(tr -d '\n' < "$work/display")
unset QT_QPA_PLATFORM WAYLAND_DISPLAY
mkdir -p "$work/home" "$work/machine" "$work/run" "$work/net" "$work/xdg"
chmod 700 "$work/xdg"
export XDG_RUNTIME_DIR=$work/xdg
export HALVERD_HOME=$work/home HALVERD_MACHINE=$work/machine HALVERD_RUNTIME=$work/run HALVERD_NET=$work/net
export HALVERD_COMPUTERNAME=SMOKE HOME=$work/home XDG_CONFIG_HOME=$work/home/.config XDG_DATA_HOME=$work/home/.local/share

if [ -n "$vdrivectl" ]; then
  HALVERD_MORVID=$morvid "$vdrivectl" start >"$work/adapter.log" 2>&1 || fail "the adapter did not start: $(cat "$work/adapter.log")"
fi

"$prog" "$@" >"$work/out.log" 2>&1 &
pid=$!
say "started as process $pid on display $DISPLAY"

if [ $ends = 1 ]; then
  await 10 || fail "still running 10 s after it started"
  say "ended by itself: $(head -c 200 "$work/out.log")"
elif [ $windowless = 1 ]; then
  sleep 3
  gone && fail "it ended by itself"
  say "runs without a window, as it should"
else
  "$xsmoke" wait "$pid" 30 || { gone && fail "it ended before showing a window"; fail "no window within 30 s"; }
  sleep "$settle"   # let it paint
  "$xsmoke" shot "$pid" "$out/$name.png" || fail "the screenshot shows no window content"
  say "screenshot $out/$name.png"
  if [ -n "$clickx" ]; then
    read -r w0 x0 y0 < <("$xsmoke" top "$pid")
    "$xsmoke" click "$pid" "$clickx" "$clicky" || fail "the click could not be made"
    moved=0
    for ((i = 0; i < 300; i++)); do
      gone && fail "it ended after the click"
      if read -r w1 x1 y1 < <("$xsmoke" top "$pid" 2>/dev/null) && [ "$w1" != "$w0" ] && [ $((x1 * y1)) -gt $((x0 * y0)) ]; then
        moved=1
        break
      fi
      sleep 0.1
    done
    [ $moved = 1 ] || fail "the first window took no click: it stayed on top for 30 s"
    sleep "$settle"
    "$xsmoke" shot "$pid" "$out/$name-after-click.png" || fail "the window after the click shows nothing"
    say "the click led to a ${x1}x${y1} window: $out/$name-after-click.png"
  fi
  "$xsmoke" close "$pid"
  if [ -n "$confirmx" ]; then
    for ((i = 0; i < 100; i++)); do
      gone && break
      if read -r q qw qh < <("$xsmoke" top "$pid" 2>/dev/null) && [ "$q" != "$w1" ]; then
        "$xsmoke" click "$pid" "$confirmx" "$confirmy" || fail "the closing question took no click"
        break
      fi
      sleep 0.1
    done
  fi
fi

# Ending takes mirel several seconds of network goodbye; a slowed build (the sanitizers)
# on a loaded machine needs room beyond that.
if ! await 30; then
  say "still running after the close request; sending SIGTERM"
  kill -TERM "$pid"
  await 30 || fail "still running 30 s after SIGTERM"
fi
wait "$pid"
rc=$?
[ -n "$vdrivectl" ] && HALVERD_MORVID=$morvid "$vdrivectl" stop >/dev/null 2>&1
pid=""
[ "$rc" = "$want" ] || fail "exit status $rc, expected $want"
sleep 0.3
left=""
for p in $(ours); do
  [ "$(readlink "/proc/$p/exe" 2>/dev/null)" = "$(readlink -f "$prog")" ] && left="$left $p"
done
[ -z "$left" ] || fail "processes of $name left behind:$left"
say "ended with status $rc and left nothing of itself"
