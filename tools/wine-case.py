#!/usr/bin/python3 -IS
"""Runs one Windows test program under Wine for CTest (the Windows tree's
cross-compiling emulator): wine PROGRAM ARGS..., its output passed on as it
comes and its exit code returned.

Every Wine process keeps its parent's Unix stderr, so a process a case
leaves behind (a child, a console host Wine started for one, a fake service)
holds the case's output open, and CTest used to wait out its whole timeout
after the case had passed, in each of its tries, without a word of why. Here
a case is over when its program has ended: if its output is still held
VELKA_CASE_GRACE seconds (default 15) later, or the program still runs that
long after it printed its last result, the case fails at once and names what
was left: the processes that hold its output and every process of its Wine
prefix, with their command lines. What holds only the case's own output is
ended (never the Wine server, which holds it for a handle some Wine process
still has open). Only Wine's own processes of the prefix (the desktop, the
services), started on demand from the case, are not waited for: they are no
part of it."""
import os
import select
import signal
import sys
import time

GRACE = float(os.environ.get("VELKA_CASE_GRACE", "15"))
FIRST_LOOK = min(1.0, GRACE)  # after the end, before asking who holds the output
# Wine's own processes of the prefix, started on demand from whichever program
# first needs them, which then keep that program's output as long as they
# live: the case has left nothing behind.
SESSION = ("c:\\windows\\system32\\explorer.exe /desktop", "c:\\windows\\system32\\services.exe",
           "c:\\windows\\system32\\winedevice.exe", "c:\\windows\\system32\\plugplay.exe",
           "c:\\windows\\system32\\svchost.exe", "c:\\windows\\system32\\rpcss.exe")
# GoogleTest's summary ("[==========] 3 tests from 1 test suite ran."), which
# comes right before the program ends. Run for each case, so kept to what
# starts fast (no regular expressions, no subprocess module).
RESULT_START, RESULT_END = b"\n[==========] ", b" ran."


def has_results(text):
    at = text.find(RESULT_START)
    while at >= 0:
        line_end = text.find(b"\n", at + 1)
        line = text[at + 1:line_end if line_end >= 0 else len(text)]
        if b" from " in line and RESULT_END in line:
            return True
        at = text.find(RESULT_START, at + 1)
    return False


def read_text(path):
    try:
        with open(path, "rb") as f:
            return f.read()
    except OSError:
        return b""


def command_line(pid):
    return read_text("/proc/%d/cmdline" % pid).replace(b"\0", b" ").decode("utf-8", "replace").strip()


def started_seconds_ago(pid):
    fields = read_text("/proc/%d/stat" % pid).rsplit(b")", 1)[-1].split()
    try:
        ticks = int(fields[19])
        uptime = float(read_text("/proc/uptime").split()[0])
    except (IndexError, ValueError):
        return None
    return uptime - ticks / os.sysconf("SC_CLK_TCK")


def processes():
    for name in os.listdir("/proc"):
        if name.isdigit():
            yield int(name)


def holders(inode):
    """The processes with an end of the pipe `inode` open."""
    target = "pipe:[%d]" % inode
    found = []
    for pid in processes():
        if pid == os.getpid():
            continue
        try:
            fds = os.listdir("/proc/%d/fd" % pid)
        except OSError:
            continue
        for fd in fds:
            try:
                if os.readlink("/proc/%d/fd/%s" % (pid, fd)) == target:
                    found.append(pid)
                    break
            except OSError:
                pass
    return found


def prefix_processes(prefix):
    wanted = b"WINEPREFIX=" + os.fsencode(prefix)
    return [pid for pid in processes() if wanted in read_text("/proc/%d/environ" % pid).split(b"\0")]


def describe(pid):
    age = started_seconds_ago(pid)
    when = "started %.0f s ago" % age if age is not None else "gone"
    return "  %d (%s): %s" % (pid, when, command_line(pid) or "?")


def is_wineserver(pid):
    return os.path.basename(command_line(pid).split(" ", 1)[0]).startswith("wineserver")


def is_session_process(pid):
    return command_line(pid).lower().startswith(SESSION)


def pass_on_until(read_end, deadline):
    """Passes the output on until it closes (True) or the deadline passes."""
    while True:
        left = deadline - time.monotonic()
        if left <= 0:
            return False
        if select.select([read_end], [], [], left)[0]:
            data = os.read(read_end, 65536)
            if not data:
                return True
            sys.stdout.buffer.write(data)
            sys.stdout.buffer.flush()


def run(args):
    """Runs the program, passing its output on; its exit code, or None if it
    still runs GRACE seconds after its results; and whether its output was
    still held GRACE seconds after its end."""
    read_end, write_end = os.pipe()
    pid = os.posix_spawnp("wine", ["wine"] + args, os.environ, file_actions=[
        (os.POSIX_SPAWN_OPEN, 0, os.devnull, os.O_RDONLY, 0),
        (os.POSIX_SPAWN_DUP2, write_end, 1),
        (os.POSIX_SPAWN_DUP2, write_end, 2),
        (os.POSIX_SPAWN_CLOSE, read_end),
        (os.POSIX_SPAWN_CLOSE, write_end),
    ])
    os.close(write_end)
    try:
        ended = os.pidfd_open(pid)
    except (AttributeError, OSError):
        ended = None  # polled instead
    out = sys.stdout.buffer
    waiting = [read_end] + ([ended] if ended is not None else [])
    code = None
    tail = b"\n"
    deadline = None  # set by the results printed, then by the program's end
    while True:
        timeout = None if deadline is None else max(0.0, deadline - time.monotonic())
        if ended is None and code is None:
            timeout = 0.05 if timeout is None else min(timeout, 0.05)
        if waiting:
            ready = select.select(waiting, [], [], timeout)[0]
        else:
            time.sleep(timeout)
            ready = []
        if read_end in ready:
            data = os.read(read_end, 65536)
            if data:
                out.write(data)
                out.flush()
                tail = (tail + data)[-4096:]
                if deadline is None and code is None and has_results(tail):
                    deadline = time.monotonic() + GRACE
            else:
                waiting.remove(read_end)
        if code is None and (ended in ready or ended is None):
            done, status = os.waitpid(pid, os.WNOHANG)
            if done:
                code = os.waitstatus_to_exitcode(status)
                if ended is not None:
                    waiting.remove(ended)
                if read_end in waiting:
                    deadline = time.monotonic() + FIRST_LOOK
        if code is not None and read_end not in waiting:
            return pid, code, False, read_end
        if deadline is not None and time.monotonic() >= deadline:
            return pid, code, code is not None, read_end


def main():
    args = sys.argv[1:]
    if not args:
        print("usage: wine-case.py PROGRAM [ARGS...]", file=sys.stderr)
        return 2
    program, code, held, read_end = run(args)
    if code is not None and not held:
        return code

    inode = os.fstat(read_end).st_ino
    if code is not None:
        kept_by = [pid for pid in holders(inode) if not is_wineserver(pid)]
        if kept_by and all(is_session_process(pid) for pid in kept_by):
            print("wine-case: note: Wine's own %s, started from this case, keeps its output; not waited for"
                  % ", ".join(command_line(pid) for pid in kept_by))
            return code
        if pass_on_until(read_end, time.monotonic() + GRACE - FIRST_LOOK):
            return code

    prefix = os.environ.get("WINEPREFIX", os.path.expanduser("~/.wine"))
    if code is None:
        print("\nwine-case: %s printed its results %.0f s ago but has not ended." % (args[0], GRACE))
    else:
        print("\nwine-case: %s ended (exit code %d) %.0f s ago, but its output is still held open by:"
              % (args[0], code, GRACE))
        for pid in holders(inode):
            print(describe(pid) + (" (for a handle a Wine process still holds)" if is_wineserver(pid) else ""))
    print("The processes of the Wine prefix %s:" % prefix)
    for pid in sorted(prefix_processes(prefix)):
        if pid != os.getpid():
            print(describe(pid))
    sys.stdout.flush()

    # Only what holds this case's own output is this case's to end, and of
    # that never Wine's own processes.
    if code is None:
        os.kill(program, signal.SIGKILL)
        os.waitpid(program, 0)
    for pid in holders(inode):
        if not is_wineserver(pid) and not is_session_process(pid):
            try:
                os.kill(pid, signal.SIGKILL)
            except OSError:
                pass
    return 1 if code in (None, 0) else code


if __name__ == "__main__":
    sys.exit(main())
