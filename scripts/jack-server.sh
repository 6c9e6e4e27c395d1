#!/usr/bin/env bash
# A JACK server of its own for the hardware-in-the-loop tests: the dummy
# backend (no sound card), under a server name that no user's JACK has.
#   scripts/jack-server.sh start NAME DIR   starts it, waits until it answers
#   scripts/jack-server.sh stop NAME DIR    ends it
# DIR keeps its process id and its log.
set -euo pipefail
action=$1 name=$2 dir=$3
mkdir -p "$dir"
pidfile="$dir/jackd.pid"

case "$action" in
  start)
    if [ -f "$pidfile" ] && kill -0 "$(cat "$pidfile")" 2>/dev/null; then
      kill "$(cat "$pidfile")" || true
    fi
    # No realtime scheduling (a CI container has none), no audio device.
    # Synchronous mode: each cycle waits for every client to finish it (up
    # to 2 s), where by default a client that a busy machine keeps from
    # finishing in time loses that cycle's MIDI events.
    JACK_NO_AUDIO_RESERVATION=1 setsid jackd -n "$name" -r -S -t 2000 -d dummy -r 48000 -p 256 \
      >"$dir/jackd.log" 2>&1 </dev/null &
    echo $! >"$pidfile"
    for _ in $(seq 300); do
      if JACK_DEFAULT_SERVER="$name" JACK_NO_START_SERVER=1 jack_lsp >/dev/null 2>&1; then
        exit 0
      fi
      if ! kill -0 "$(cat "$pidfile")" 2>/dev/null; then break; fi
      sleep 0.1
    done
    echo "jack-server.sh: the JACK server \"$name\" did not start:" >&2
    cat "$dir/jackd.log" >&2
    exit 1
    ;;
  stop)
    if [ -f "$pidfile" ]; then
      pid=$(cat "$pidfile")
      kill "$pid" 2>/dev/null || true
      for _ in $(seq 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
      kill -9 "$pid" 2>/dev/null || true
      rm -f "$pidfile"
    fi
    ;;
  *)
    echo "usage: jack-server.sh start|stop NAME DIR" >&2
    exit 2
    ;;
esac
