#!/usr/bin/env python3
"""Types a master password at a console for `safetool dump`, as a person would.

    safetool_console.py RUNNER TOOL SAFE TYPED OUT

Starts RUNNER TOOL dump SAFE with standard input and standard error on a
pseudo-terminal (under Wine that gives the tool a real Windows console),
waits for the prompt, types TYPED (sent as UTF-8, as a terminal sends it)
and Enter, and leaves standard output in OUT. Exits with the tool's exit
code, or 99 when the tool does not finish in time.
"""
import os
import pty
import re
import select
import subprocess
import sys
import time
import tty


def plain(data):
    # The console draws its text with cursor escapes between the letters.
    return re.sub(rb"\x1b\[[0-9;?]*[A-Za-z]", b"", data)


def read_some(fd, seen):
    ready, _, _ = select.select([fd], [], [], 0.2)
    if ready:
        try:
            return seen + os.read(fd, 4096)
        except OSError:
            pass
    return seen


def main():
    runner, tool, safe, typed, out = sys.argv[1:6]
    master, slave = pty.openpty()
    tty.setraw(slave)  # the console reads keys, Enter as CR
    command = ([runner] if runner else []) + [tool, "dump", safe]
    with open(out, "wb") as sink:
        proc = subprocess.Popen(command, stdin=slave, stdout=sink, stderr=slave)
        os.close(slave)
        seen = b""
        deadline = time.time() + 60
        while b"password:" not in plain(seen) and proc.poll() is None and time.time() < deadline:
            seen = read_some(master, seen)
        os.write(master, typed.encode("utf-8") + b"\r")
        while proc.poll() is None and time.time() < deadline:
            seen = read_some(master, seen)
        if proc.poll() is None:
            proc.kill()
            sys.stderr.write("safetool did not finish; the console showed %r\n" % plain(seen))
            return 99
        return proc.returncode


sys.exit(main())
