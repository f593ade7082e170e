#!/usr/bin/env python3
"""End-to-end cases for Velka.exe under Wine, on the display and prefix that
the test session set up (DISPLAY, WINEPREFIX). README.md beside this file
tells how a case drives the real program.

    run_e2e.py --exe Velka.exe --probe velka_probe.exe CASE

CASE is the name of a function case_CASE in one of the modules of cases/.
Every case gets a virtual screen and a Wine prefix of its own: the Windows
tests read the test session's screen where their windows stand, and an
island a case opened there would stand in their pictures; and with a Wine
server of its own, no other case's copy of the program holds its mutex,
hotkeys, tray or clipboard, so that cases run beside each other. A case
whose name starts with "screen_" is one that looks at the screen itself."""
import argparse
import os
import sys

from cases import claude, cpu, island, keyboard, lifecycle, mood, readme, sound, tray
from helpers.prefix import OwnPrefix
from helpers.screen import PICTURES, OwnDisplay, Shot, picture
from helpers.session import Failure, Session, run_to_end

CASE_MODULES = (lifecycle, tray, claude, island, keyboard, sound, mood, cpu, readme)

CASES = {name[len("case_"):]: value for module in CASE_MODULES for name, value in vars(module).items()
         if name.startswith("case_") and callable(value)}

SCREEN_CASES = {name for name in CASES if name.startswith("screen_")}

KEYBOARD_CASES = {"screen_clipboard", "screen_clipboard_paste", "screen_quick_chat", "screen_win_space",
                  "screen_tray_commands", "screen_mood_failure", "screen_chat_held_cpu", "screen_chat_held_past_end",
                  "screen_chat_held_after_return",
                  "screen_chat_failure_logged", "screen_review_failure"}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--exe", required=True)
    parser.add_argument("--probe", required=True)
    parser.add_argument("case", choices=sorted(CASES))
    args = parser.parse_args()
    if not os.environ.get("DISPLAY") or not os.environ.get("WINEPREFIX"):
        print("no display or Wine prefix: run under tools/test.sh (or source tools/wine-session.sh)")
        return 1
    display = OwnDisplay()
    world = OwnPrefix()
    if args.case in SCREEN_CASES:
        # The test screen has no window manager, so in the cases that type
        # Wine must not hand windows to one: a window that becomes active
        # would be unmapped and mapped again as a managed window, and lose the
        # keyboard at once. The other cases keep Wine's default.
        managed = "N" if args.case in KEYBOARD_CASES else "Y"
        run_to_end(["wine", "reg", "add", r"HKCU\Software\Wine\X11 Driver", "/v", "Managed", "/d", managed, "/f"])
    s = Session(os.path.abspath(args.exe), os.path.abspath(args.probe))
    try:
        CASES[args.case](s)
    except Failure as e:
        print("FAILED:", e)
        if args.case in SCREEN_CASES and PICTURES:
            Shot(picture("failed-" + args.case))
        for name in (os.path.join(s.root, "probe.log"), os.path.join(s.local, "Velka", "velka.log"),
                     os.path.join(s.root, "pulse", "server.log")):
            try:
                with open(name, encoding="utf-8", errors="replace") as log:
                    print("--", os.path.basename(name))
                    print(log.read()[-4000:])
            except OSError:
                pass
        return 1
    finally:
        s.close()
        world.close()
        display.close()
    return 0


if __name__ == "__main__":
    sys.exit(main())
