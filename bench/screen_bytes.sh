#!/bin/bash
# Counts the bytes the program writes to its terminal: the whole start-up up to the main
# screen waiting for a key (target: at most 6 KB), then 100 Up or Down keys in the menu, each
# read until the screen is quiet again (target: at most 200 bytes a key on average).
# Usage: bench/screen_bytes.sh [PATH-TO-QORVEL]   (default build/qorvel)
# The program runs on a pseudo-terminal of 80x25 with TERM=${TERM_UNDER_TEST:-xterm-256color},
# in a temporary directory whose config home holds its console profile.
set -eu

binary=$(readlink -f "${1:-build/qorvel}")
[[ -x $binary ]] || { echo "screen_bytes: no program at ${1:-build/qorvel}" >&2; exit 1; }
work=$(mktemp -d "${TMPDIR:-/tmp}/qorvel-screen.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/config/qorvel"
key="console\\${binary//\\/_}"
for value in insertmode$'\t'0 historynodup$'\t'0 screenbuffersize$'\t'1638480 \
  windowposition$'\t'1310740 fontsize$'\t'1179658 fontfamily$'\t'48 fontweight$'\t'400 \
  popupcolors$'\t'143 facename$'\t'terminal lang$'\t'0; do
  printf '%s\t%s\n' "${key:0:255}" "$value"
done >"$work/config/qorvel/console-profile"

cd "$work"
XDG_CONFIG_HOME="$work/config" TERM="${TERM_UNDER_TEST:-xterm-256color}" LC_ALL=C.UTF-8 \
  python3 - "$binary" <<'EOF'
import fcntl, os, pty, select, struct, sys, termios, time

STARTUP_LIMIT = 6 * 1024
KEY_LIMIT = 200
KEYS = 100

def read_until_quiet(fd, quiet, first_wait=5.0):
    """Everything the program writes until it has been silent for `quiet` seconds."""
    data = b""
    deadline = time.monotonic() + first_wait
    while True:
        timeout = quiet if data else max(0.0, deadline - time.monotonic())
        ready, _, _ = select.select([fd], [], [], timeout)
        if not ready:
            return data
        try:
            chunk = os.read(fd, 65536)
        except OSError:
            return data
        if not chunk:
            return data
        data += chunk

pid, fd = pty.fork()
if pid == 0:
    os.execv(sys.argv[1], [sys.argv[1]])
fcntl.ioctl(fd, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))

# Start-up has a pause of 500 ms in it: wait for the main screen, then for silence.
startup = b""
deadline = time.monotonic() + 10
while b"Textures list:" not in startup and time.monotonic() < deadline:
    startup += read_until_quiet(fd, 0.2)
startup += read_until_quiet(fd, 0.3)
if b"Textures list:" not in startup:
    sys.exit("screen_bytes: the main screen did not come up")

key_bytes = 0
for i in range(KEYS):
    # Down through the nine entries and back up, so both keys are counted.
    os.write(fd, b"\x1b[B" if (i // 8) % 2 == 0 else b"\x1b[A")
    key_bytes += len(read_until_quiet(fd, 0.1, first_wait=2.0))

os.write(fd, b"\x1b")
read_until_quiet(fd, 0.3, first_wait=2.0)
os.waitpid(pid, 0)

average = key_bytes / KEYS
print(f"start-up screen: {len(startup)} bytes (target <= {STARTUP_LIMIT})"
      f" {'met' if len(startup) <= STARTUP_LIMIT else 'NOT MET'}")
print(f"menu keys: {key_bytes} bytes for {KEYS} Up/Down keys, {average:.1f} a key"
      f" (target <= {KEY_LIMIT}) {'met' if average <= KEY_LIMIT else 'NOT MET'}")
sys.exit(0 if len(startup) <= STARTUP_LIMIT and average <= KEY_LIMIT else 1)
EOF
