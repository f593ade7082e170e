"""Keys, typing and the clipboard: another program's window to type into."""

import subprocess
import time

from helpers.screen import xdotool
from helpers.session import check, poll


class TextWindow:
    """Another program's window whose edit field has the focus; the probe
    reports its foreground changes and, at the end, the field's text."""

    def __init__(self, s, ms, x=700, y=500, w=420, h=200):
        import threading
        self.proc = subprocess.Popen(s.probe_cmd("text-window", str(x), str(y), str(w), str(h), str(ms)),
                                     stdout=subprocess.PIPE, text=True, encoding="utf-8", errors="replace")
        self.lines = []
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()
        self.centre = (x + w // 2, y + h // 2)
        shown, _ = poll(lambda: "shown" in self.lines, 30)
        check(shown, "another program's window with a text field has the focus")
        # Without a window manager the X keyboard goes where the pointer is.
        xdotool("mousemove", *self.centre)
        time.sleep(0.3)

    def _read(self):
        for line in self.proc.stdout:
            self.lines.append(line.rstrip("\n"))

    def foreground_changes(self):
        """(has the foreground, ms since shown) in order."""
        return [(w[1] == "1", int(w[2])) for w in (l.split() for l in self.lines) if len(w) == 3 and w[0] == "fg"]

    def has_foreground(self):
        changes = self.foreground_changes()
        return bool(changes) and changes[-1][0]

    def text(self, seconds=60):
        self.proc.wait(timeout=seconds)
        self.reader.join(timeout=10)
        return next((l[len("text: "):] for l in self.lines if l.startswith("text: ")), None)

    def close(self):
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()
