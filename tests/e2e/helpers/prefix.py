"""A Wine prefix of a case's own, made from the test session's prefix.

With its own prefix a case runs its own Wine server: the program's mutex,
hotkeys, tray, clipboard and registry are the case's alone, so cases run
beside each other. Wine's programs, libraries, fonts and tables, which no
run writes, are linked from the session's prefix (a copy of its 700 MB
would cost each case seconds of disk); the registry and the users' folders
are copied."""

import os
import shutil
import subprocess
import tempfile

from helpers.session import run_to_end

LINKED = (".dll", ".exe", ".sys", ".drv", ".nls", ".ttf", ".ttc", ".fon", ".acm", ".ocx", ".cpl", ".tlb", ".ax",
          ".mui", ".ds", ".vxd", ".dll16", ".exe16", ".mod", ".msstyles")


def make_prefix(source, target):
    """A prefix at target like the one at source. Other tests' files come
    and go in the source's Temp folders while it is read: those are no part
    of the copy, and a file gone before it was read is none of ours."""
    for folder, dirs, files in os.walk(source):
        here = os.path.join(target, os.path.relpath(folder, source))
        os.makedirs(here, exist_ok=True)
        if os.path.basename(folder).lower() == "temp":
            dirs[:] = []
            continue
        for name in list(dirs):
            if os.path.islink(os.path.join(folder, name)):
                dirs.remove(name)
                files.append(name)
        for name in files:
            old, new = os.path.join(folder, name), os.path.join(here, name)
            try:
                if os.path.islink(old):
                    os.symlink(os.readlink(old), new)
                elif name.lower().endswith(LINKED):
                    os.link(old, new)
                else:
                    shutil.copy2(old, new)
            except FileNotFoundError:
                pass


class OwnPrefix:
    """The case's prefix, kept warm while the case runs (each Wine start
    then costs a tenth of a second instead of three) and removed after it."""

    def __init__(self):
        self.saved = os.environ.get("WINEPREFIX")
        # Beside the session's prefix: on the same file system, for the links.
        self.folder = tempfile.mkdtemp(prefix="velka-e2e-prefix-", dir=os.path.dirname(os.path.abspath(self.saved)))
        self.prefix = os.path.join(self.folder, "prefix")
        make_prefix(self.saved, self.prefix)
        os.environ["WINEPREFIX"] = self.prefix
        self.keepalive = None
        keepalive = os.environ.get("VELKA_KEEPALIVE_EXE")
        if keepalive and os.path.isfile(keepalive):
            self.keepalive = subprocess.Popen(["wine", keepalive], stdout=subprocess.DEVNULL,
                                              stderr=subprocess.DEVNULL)
            run_to_end(["wine", keepalive, "--exit"], timeout=120)

    def close(self):
        """After the case: its program has ended its own way, and the Wine
        server with Wine's own processes ends once nothing of the case runs."""
        if self.keepalive:
            self.keepalive.terminate()
            self.keepalive.wait(timeout=30)
        try:
            subprocess.run(["wineserver", "-w"], timeout=60, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        except subprocess.TimeoutExpired:
            subprocess.run(["wineserver", "-k"], timeout=60)
        if self.saved is None:
            os.environ.pop("WINEPREFIX", None)
        else:
            os.environ["WINEPREFIX"] = self.saved
        shutil.rmtree(self.folder, ignore_errors=True)
