#!/usr/bin/env python3
"""Records the bytes a terminal sends for each key the line editor knows.

Runs inside the terminal (tools/record_keys.sh starts it there under Xvfb):
it puts its terminal in raw mode, presses each key with xdotool (XTEST, into
the focused window), reads what arrives, and writes a fixture file for
tests/terminal/key_fixtures_test.cpp. Each key is recorded three times: with
keypad transmit off (rmkx) and on (smkx), from the entry for TERM, and with
the program's own start-up modes (smkx without its keypad part), there also
the keypad's cursor block with Num Lock off.

A key whose bytes are those of an earlier key is written "as" that key.
Usage: record_keys.py OUTPUT TERMINAL-NAME VERSION BUILT-IN(yes|no) [KEPT]
KEPT names keys, separated by commas, that the terminal keeps for itself and
that are not pressed (xfce4-terminal's F1 opens its help, which takes the
focus away): they are written as sending nothing.
"""

import curses
import os
import select
import subprocess
import sys
import termios
import time
import tty

# The name the fixture uses for a key, and the xdotool key that presses it.
KEYS = [
    ("a", "a"), ("Enter", "Return"), ("Backspace", "BackSpace"), ("Tab", "Tab"),
    ("Shift-Tab", "shift+Tab"), ("Escape", "Escape"), ("Ctrl-C", "ctrl+c"), ("Ctrl-J", "ctrl+j"),
    ("Ctrl-R", "ctrl+r"), ("Ctrl-T", "ctrl+t"),
    ("Ins", "Insert"), ("Del", "Delete"), ("Home", "Home"), ("End", "End"),
    ("PgUp", "Prior"), ("PgDn", "Next"),
    ("Up", "Up"), ("Down", "Down"), ("Left", "Left"), ("Right", "Right"),
    ("Ctrl-Left", "ctrl+Left"), ("Ctrl-Right", "ctrl+Right"), ("Ctrl-Home", "ctrl+Home"),
    ("Ctrl-End", "ctrl+End"), ("Ctrl-PgUp", "ctrl+Prior"), ("Ctrl-PgDn", "ctrl+Next"),
    ("Ctrl-Up", "ctrl+Up"), ("Ctrl-Down", "ctrl+Down"), ("Ctrl-Del", "ctrl+Delete"),
] + [("F%d" % n, "F%d" % n) for n in range(1, 13)] + [
    ("KP_%d" % n, "KP_%d" % n) for n in range(10)
] + [
    ("KP_Enter", "KP_Enter"), ("KP_Add", "KP_Add"), ("KP_Subtract", "KP_Subtract"),
    ("KP_Multiply", "KP_Multiply"), ("KP_Divide", "KP_Divide"), ("KP_Decimal", "KP_Decimal"),
]

# The keypad's cursor block, pressed with Num Lock off.
KEYPAD_CURSOR_KEYS = [
    ("KP_Left", "KP_Left"), ("KP_Right", "KP_Right"), ("KP_Up", "KP_Up"), ("KP_Down", "KP_Down"),
    ("KP_Home", "KP_Home"), ("KP_End", "KP_End"), ("KP_Insert", "KP_Insert"),
    ("KP_Delete", "KP_Delete"), ("KP_Prior", "KP_Prior"), ("KP_Next", "KP_Next"),
    ("KP_Enter", "KP_Enter"),
]

# The terminfo strings the program reads (terminal/terminal_description.cpp).
CAPABILITIES = (
    "kcuu1 kcud1 kcuf1 kcub1 khome kend kpp knp kich1 kdch1 kcbt "
    + " ".join("kf%d" % n for n in range(1, 13))
    + " kUP kDN kRIT kLFT kHOM kEND kPRV kNXT kIC kDC"
    + " kUP5 kDN5 kRIT5 kLFT5 kHOM5 kEND5 kPRV5 kNXT5 kIC5 kDC5"
    + " kUP3 kDN3 kRIT3 kLFT3 kHOM3 kEND3 kPRV3 kNXT3 kIC3 kDC3"
    + " smkx rmkx Se Ss Cs Cr"
).split()


def escaped(data):
    """Bytes as the fixture writes them: \\E for ESC, \\xHH for the rest of
    the controls, the space, the minus (a lone "-" means nothing was sent)
    and bytes above 126, \\\\ for a backslash."""
    out = []
    for byte in data:
        if byte == 0x1B:
            out.append("\\E")
        elif byte == 0x5C:
            out.append("\\\\")
        elif byte <= 0x20 or byte >= 0x7F or byte == 0x2D:  # "-" alone: nothing sent
            out.append("\\x%02X" % byte)
        else:
            out.append(chr(byte))
    return "".join(out)


def program_start(strings):
    """The keypad modes the program sets at start (terminal::modesFor):
    smkx without its keypad part (ESC =), then ESC > where rmkx has it."""
    start = strings.get("smkx", b"").replace(b"\x1b=", b"")
    if b"\x1b>" in strings.get("rmkx", b""):
        start += b"\x1b>"
    return start


def read_key(fd, first_wait, quiet):
    """The bytes of one key: waits up to first_wait for the first byte, then
    takes bytes until none has come for `quiet` seconds."""
    data = b""
    deadline = time.monotonic() + first_wait
    while True:
        timeout = quiet if data else max(0.0, deadline - time.monotonic())
        ready, _, _ = select.select([fd], [], [], timeout)
        if not ready:
            return data
        data += os.read(fd, 1024)


def main():
    output, name, version, builtin = sys.argv[1:5]
    kept = set(sys.argv[5].split(",")) if len(sys.argv) > 5 else set()
    term = os.environ.get("TERM", "")
    curses.setupterm(term, sys.stdout.fileno())
    strings = {}
    for capability in CAPABILITIES:
        value = curses.tigetstr(capability)
        if value:
            strings[capability] = value
    # xdotool types into the focused window: this terminal's (record_keys.sh
    # focuses it too, for terminals that do not say which it is).
    if os.environ.get("WINDOWID"):
        subprocess.run(["xdotool", "windowfocus", os.environ["WINDOWID"]], check=False)
    time.sleep(1.5)
    fd = sys.stdin.fileno()
    saved = termios.tcgetattr(fd)
    lines = [
        "# Keys of %s %s as recorded by tools/record_keys.sh (xdotool under Xvfb)." % (name, version),
        "terminal %s" % name,
        "version %s" % version,
        "term %s" % term,
        "builtin %s" % builtin,
    ]
    for capability, value in strings.items():
        lines.append("terminfo %s %s" % (capability, escaped(value)))
    try:
        tty.setraw(fd)
        # rmkx, smkx as the entry has them, and the program's own modes with
        # Num Lock on and off (the keypad's cursor keys then).
        modes = (
            ("normal", strings.get("rmkx", b""), KEYS, False),
            ("keypad", strings.get("smkx", b""), KEYS, False),
            ("program", program_start(strings), KEYS, False),
            ("program-numlock-off", program_start(strings), KEYPAD_CURSOR_KEYS, True),
        )
        for mode, switch, keys, numlock_off in modes:
            os.write(sys.stdout.fileno(), strings.get("rmkx", b"") + switch)
            if numlock_off:
                subprocess.run(["xdotool", "key", "Num_Lock"], check=True)
            time.sleep(0.3)
            read_key(fd, 0.0, 0.2)  # drop whatever came before
            lines.append("mode %s" % mode)
            seen = {}
            for key, press in keys:
                if key in kept:
                    lines.append("key %s -" % key)
                    continue
                subprocess.run(["xdotool", "key", "--clearmodifiers", press], check=True)
                data = read_key(fd, 2.0, 0.3)
                line = "key %s %s" % (key, escaped(data) if data else "-")
                # A key the terminal sends as an earlier one cannot be told
                # from it: it is read as that key.
                if data and data in seen:
                    line += " as %s" % seen[data]
                seen.setdefault(data, key)
                lines.append(line)
                os.write(sys.stdout.fileno(), ("%s %s\r\n" % (key, escaped(data))).encode())
            if numlock_off:
                subprocess.run(["xdotool", "key", "Num_Lock"], check=True)
        os.write(sys.stdout.fileno(), strings.get("rmkx", b""))
    finally:
        termios.tcsetattr(fd, termios.TCSANOW, saved)
    with open(output, "w") as fixture:
        fixture.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
