#!/usr/bin/env bash
# The X server of a test run for the tests that need a display (CTest fixture "display", tests/CMakeLists.txt).
#
#   virtual-display.sh start STATE   Without DISPLAY: starts a virtual X server (Xvfb) on a free display number,
#                                    detached, and writes "DISPLAY=:N", its pid and its start time into STATE;
#                                    the test programs take DISPLAY from there. With DISPLAY set it starts
#                                    nothing: the tests use that display.
#   virtual-display.sh stop STATE    Stops the server named in STATE, and no other, then removes STATE.
#
# -noreset: the server keeps running when its last client of the moment leaves, as test programs come and go.
set -euo pipefail

action=${1:-}
state=${2:-}
if [[ -z $action || -z $state ]]; then
    echo "usage: $0 start|stop STATE" >&2
    exit 2
fi

# Field 22 of /proc/PID/stat: the start time, which tells a reused pid from the server once started. Nothing
# for a process that has ended (gone, or a zombie not yet collected).
start_time() {
    local stat fields
    stat=$(cat "/proc/$1/stat" 2>/dev/null) || return 0
    stat=${stat##*) } # the command name may hold spaces; the fields after it do not
    read -r -a fields <<<"$stat"
    [[ ${fields[0]} == Z ]] || echo "${fields[19]}"
}

stop() {
    [[ -f $state ]] || return 0
    local pid started
    pid=$(sed -n 's/^PID=//p' "$state")
    started=$(sed -n 's/^START=//p' "$state")
    if [[ -n $pid && -n $started && $(start_time "$pid") == "$started" ]]; then
        kill "$pid" 2>/dev/null || true
        for _ in $(seq 100); do
            [[ $(start_time "$pid") == "$started" ]] || break
            sleep 0.05
        done
    fi
    rm -f "$state"
}

start() {
    # A server left behind by an interrupted run goes first.
    stop
    if [[ -n ${DISPLAY:-} ]]; then
        echo "DISPLAY is $DISPLAY: no virtual X server started"
        return 0
    fi
    command -v Xvfb >/dev/null || {
        echo "Xvfb not found (package xvfb)" >&2
        return 1
    }
    local numberFile=$state.number log=$state.log
    : >"$numberFile"
    # Every standard stream goes to a file: CTest waits for the pipes it gave this script to close.
    setsid Xvfb -displayfd 3 -screen 0 1280x1024x24 -noreset </dev/null >"$log" 2>&1 3>"$numberFile" &
    local pid=$!
    # The display number is written, followed by a line end, once the server accepts connections.
    for _ in $(seq 200); do
        [[ $(wc -l <"$numberFile") -ge 1 ]] && break
        if ! kill -0 "$pid" 2>/dev/null; then
            echo "Xvfb ended at once:" >&2
            cat "$log" >&2
            return 1
        fi
        sleep 0.05
    done
    local number
    number=$(head -n 1 "$numberFile")
    rm -f "$numberFile"
    if [[ ! $number =~ ^[0-9]+$ ]]; then
        echo "Xvfb gave no display number within 10 seconds" >&2
        kill "$pid" 2>/dev/null || true
        cat "$log" >&2
        return 1
    fi
    printf 'DISPLAY=:%s\nPID=%s\nSTART=%s\n' "$number" "$pid" "$(start_time "$pid")" >"$state.new"
    mv "$state.new" "$state"
    echo "virtual X server :$number (pid $pid)"
}

case $action in
start) start ;;
stop) stop ;;
*)
    echo "usage: $0 start|stop STATE" >&2
    exit 2
    ;;
esac
