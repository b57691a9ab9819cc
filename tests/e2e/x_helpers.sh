# x_helpers.sh: sourced by the end-to-end tests of the real window. The
# sourcing script sets $program (the name in its messages) and $work (a
# scratch folder), and defines fail MESSAGE, which exits non-zero.
# $app is the program under test while it runs, $other a second X client.
app=
other=
xvfb=
cleanup() {
    [ -n "$app" ] && kill "$app" 2>/dev/null
    [ -n "$other" ] && kill "$other" 2>/dev/null
    [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

# In a sanitizer build the leak checker would report allocations of the X
# and D-Bus libraries that SDL loads and unloads (it cannot name them, so
# they cannot be suppressed); address and undefined-behaviour checks stay on.
# Headless programs run with the options as they came: $asan_options.
asan_options=${ASAN_OPTIONS-}
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"

# until_ok SECONDS COMMAND...: retries COMMAND every 0.1 s for up to SECONDS.
until_ok() {
    local tries=$(($1 * 10))
    shift
    for ((i = 0; i < tries; i++)); do
        "$@" 2>/dev/null && return 0
        sleep 0.1
    done
    "$@" # once more, with its messages
}

# ends_ok WHEN: the program $app ends within 20 s with status 0.
ends_ok() {
    for ((i = 0; i < 200; i++)); do
        kill -0 "$app" 2>/dev/null || break
        sleep 0.1
    done
    kill -0 "$app" 2>/dev/null && fail "$program did not end: $1"
    wait "$app"
    local status=$?
    app=
    [ "$status" -eq 0 ] || fail "$program ended with status $status: $1"
}

# start_x TOOL...: starts a virtual X server on a free display and points
# SDL at it. Exits 0 (skipped) when Xvfb is not installed; fails when one of
# the TOOLs is missing.
start_x() {
    if ! command -v Xvfb >/dev/null; then
        echo "${0##*/}: skipped, Xvfb is not installed"
        exit 0
    fi
    for tool in "$@"; do
        command -v "$tool" >/dev/null || fail "$tool is not installed"
    done
    # Xvfb picks a free display number itself and writes it to fd 3.
    # -noreset: the server must not restart when its last client leaves, or a
    # client that connects just then (between two flights) is refused.
    Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$work/display" \
        >"$work/xvfb.log" 2>&1 &
    xvfb=$!
    until_ok 10 test -s "$work/display" || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
    export DISPLAY=:$(cat "$work/display")
    export SDL_VIDEODRIVER=x11
    unset WAYLAND_DISPLAY
}

# window_of NAME: the id of the visible window titled NAME (or NAME - the
# host keys).
window_of() {
    xdotool search --onlyvisible --name "^$1( - .*)?$" 2>/dev/null | head -1 | grep .
}
