"""Drive the real quelm binary with keys on a pipe.

A key is only sent once the program waits for it: every step waits for a
text that the program prints just before it reads (the command prompt
"[ ]\\b\\b", a question such as "to drive -> "), and only then writes the
next keys.  Keys sent early would be seen by the key poll of a running
command and taken as its pause or stop key.

The output is read in large blocks and, unless a transcript is wanted, not
kept: a hex dump of 64 MiB is some 300 MiB of text.
"""

import os
import select
import subprocess
import time

PROMPT = b"[ ]\x08\x08"


class QuelmError(Exception):
    pass


class Session:
    """One run of quelm with its standard input and output on pipes."""

    def __init__(self, binary, args=(), cwd=None, env=None, keep=False,
                 timeout=600.0):
        full_env = dict(os.environ)
        if env:
            full_env.update(env)
        self.started = time.perf_counter()
        self.proc = subprocess.Popen([binary, *args], cwd=cwd, env=full_env,
                                     stdin=subprocess.PIPE,
                                     stdout=subprocess.PIPE,
                                     stderr=subprocess.PIPE, bufsize=0)
        self.out_fd = self.proc.stdout.fileno()
        self.pending = b""        # read but not yet matched
        self.transcript = bytearray() if keep else None
        self.timeout = timeout
        self.bytes_read = 0

    def _read_block(self, deadline):
        left = deadline - time.perf_counter()
        if left <= 0:
            raise QuelmError("timed out waiting for quelm")
        ready, _, _ = select.select([self.out_fd], [], [], left)
        if not ready:
            raise QuelmError("timed out waiting for quelm")
        block = os.read(self.out_fd, 1 << 20)
        if not block:
            err = self.proc.stderr.read().decode(errors="replace")
            raise QuelmError("quelm ended early (status %s) %s"
                             % (self.proc.wait(), err))
        self.bytes_read += len(block)
        if self.transcript is not None:
            self.transcript += block
        return block

    def wait_for(self, text=PROMPT):
        """Reads until text has been printed; answers the time it was seen."""
        deadline = time.perf_counter() + self.timeout
        while True:
            at = self.pending.find(text)
            if at >= 0:
                self.pending = self.pending[at + len(text):]
                return time.perf_counter()
            # Keep only what could still be the start of the text.
            keep = len(text) - 1
            self.pending = self.pending[-keep:] if keep else b""
            self.pending += self._read_block(deadline)

    def send(self, keys):
        """Writes keys; answers the time just before they were written."""
        if isinstance(keys, str):
            keys = keys.encode("latin-1")
        t = time.perf_counter()
        os.write(self.proc.stdin.fileno(), keys)
        return t

    def finish(self, keys=b"x"):
        """Sends the exit key and waits for the end; answers the exit status."""
        self.send(keys)
        deadline = time.perf_counter() + self.timeout
        while True:
            ready, _, _ = select.select([self.out_fd], [], [],
                                        max(0.0, deadline - time.perf_counter()))
            if not ready:
                self.proc.kill()
                raise QuelmError("quelm did not end after X")
            block = os.read(self.out_fd, 1 << 20)
            if not block:
                break
            if self.transcript is not None:
                self.transcript += block
        self.proc.stdin.close()
        status = self.proc.wait()
        self.proc.stdout.close()
        self.proc.stderr.close()
        return status


def drain(argv, cwd=None, env=None):
    """Runs a peer command with its output on a pipe read the same way as
    quelm's; answers the seconds from start to exit."""
    full_env = dict(os.environ)
    if env:
        full_env.update(env)
    t0 = time.perf_counter()
    proc = subprocess.Popen(argv, cwd=cwd, env=full_env,
                            stdin=subprocess.DEVNULL,
                            stdout=subprocess.PIPE, bufsize=0)
    fd = proc.stdout.fileno()
    while os.read(fd, 1 << 20):
        pass
    status = proc.wait()
    t1 = time.perf_counter()
    proc.stdout.close()
    if status != 0:
        raise QuelmError("%s failed with status %d" % (" ".join(argv), status))
    return t1 - t0
