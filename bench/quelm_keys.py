"""Runs one process, QUELM or the tool it is compared with, the same way.

Both are whole processes: the clock starts just before the process is
started and stops when it has been waited for, and nothing is subtracted.
The output goes into a pipe of PIPE_SIZE bytes that this module reads in
large blocks; for every byte read it keeps a running CRC-32 and the count,
and it keeps the first and the last HEAD_TAIL bytes, so that the work can be
checked afterwards without keeping everything (a hex dump of 64 MiB is some
300 MB of text).

QUELM reads its keys from a pipe.  A key is only sent once the program
waits for it: every step waits for a text that the program prints just
before it reads (the command prompt "[ ]\\b\\b", a question such as
"to drive -> ") and only then writes its keys; keys sent early would be
seen by the key poll of a running command and taken as its pause or stop
key.  The last step is X at a prompt, which ends the program.

run() plays a whole run and keeps what the benchmark checks; Session
plays one step at a time for a caller that wants the transcript.
"""

import fcntl
import os
import select
import subprocess
import tempfile
import time
import zlib

PROMPT = b"[ ]\x08\x08"
HEAD_TAIL = 1 << 16
BLOCK = 1 << 20
# A pipe of 1 MiB on both sides: at the default 64 KiB the pipe's own
# wake-ups cost as much as the work of the faster programs on some
# machines, and that cost would be measured instead of the programs.
PIPE_SIZE = 1 << 20
F_SETPIPE_SZ = 1031


class BenchError(Exception):
    pass


class Result:
    """What one run did: seconds, exit status and its output (count,
    CRC-32 from the check mark on, head and tail); the peak memory when a
    check has found it."""

    def __init__(self):
        self.seconds = 0.0
        self.max_rss_kib = 0
        self.status = 0
        self.total = 0           # bytes of output
        self.checked = 0         # bytes after the check mark
        self.crc = 0             # CRC-32 of the bytes after the check mark
        self.head = bytearray()  # the first HEAD_TAIL bytes
        self.tail = b""          # the last HEAD_TAIL bytes (fewer if less)
        self.stderr = b""
        self.argv = []

    def text(self):
        if self.total <= len(self.head):
            whole = bytes(self.head)
        else:
            whole = bytes(self.head) + b"\n[...]\n" + self.tail
        return whole.decode("latin-1")


class _Reader:
    """The output of one run, block by block: the keys sent at their texts,
    the CRC from the check mark on, the head and the tail."""

    def __init__(self, proc, steps, check_from, result):
        self.proc = proc
        self.steps = list(steps)
        self.mark = check_from
        self.r = result
        self.carry = b""         # the last bytes, for a text split by blocks
        self.tail = bytearray()

    def block(self, buffer, n):
        r = self.r
        view = memoryview(buffer)[:n]
        if len(r.head) < HEAD_TAIL:
            r.head += view[:HEAD_TAIL - len(r.head)]
        self.tail += view
        if len(self.tail) > 2 * HEAD_TAIL:
            del self.tail[:len(self.tail) - HEAD_TAIL]
        self._check(view, n)
        r.total += n
        self._keys(buffer, view, n)

    def _check(self, view, n):
        r = self.r
        start = 0
        if self.mark is not None:
            at = bytes(r.head).find(self.mark)
            if at < 0:
                return
            start = max(0, at + len(self.mark) - r.total)
            self.mark = None
        r.crc = zlib.crc32(view[start:], r.crc)
        r.checked += n - start

    def _keys(self, buffer, view, n):
        pos = 0
        while self.steps:
            text, keys = self.steps[0]
            end = -1
            if pos == 0 and self.carry:
                joint = self.carry + bytes(view[:len(text) - 1])
                at = joint.find(text)
                if at >= 0:
                    end = at + len(text) - len(self.carry)
            if end < 0:
                at = buffer.find(text, pos, n)
                if at >= 0:
                    end = at + len(text)
            if end < 0:
                keep = len(text) - 1
                seen = bytes(view[max(pos, n - keep):]) if keep else b""
                if pos == 0:
                    seen = self.carry + seen
                self.carry = seen[len(seen) - keep:] if keep else b""
                return
            os.write(self.proc.stdin.fileno(), keys)
            self.steps.pop(0)
            self.carry = b""
            pos = end

    def finish(self):
        self.r.tail = bytes(self.tail[-HEAD_TAIL:])


def run(argv, cwd=None, env=None, steps=None, stdin_path=None,
        check_from=None, timeout=900.0):
    """Runs argv to its end and answers a Result.

    steps: for QUELM, a list of (text to wait for, keys to send) with the
    keys as bytes; the process then reads its keys from a pipe.  Otherwise
    its input is the file stdin_path or /dev/null.  check_from: the CRC
    covers only what follows the first appearance of this text, which must
    come within the first HEAD_TAIL bytes (all of the output when None)."""
    full_env = dict(os.environ)
    if env:
        full_env.update(env)
    read_fd, write_fd = os.pipe()
    try:
        fcntl.fcntl(write_fd, F_SETPIPE_SZ, PIPE_SIZE)
    except OSError:
        pass                     # the default size where it cannot grow
    if steps is not None:
        stdin = subprocess.PIPE
    elif stdin_path:
        stdin = open(stdin_path, "rb")
    else:
        stdin = subprocess.DEVNULL
    err = tempfile.TemporaryFile()
    r = Result()
    r.argv = list(argv)
    buffer = bytearray(BLOCK)
    deadline = time.perf_counter() + timeout
    t0 = time.perf_counter()
    proc = subprocess.Popen(argv, cwd=cwd, env=full_env, stdin=stdin,
                            stdout=write_fd, stderr=err, bufsize=0)
    os.close(write_fd)
    if stdin not in (subprocess.PIPE, subprocess.DEVNULL):
        stdin.close()
    reader = _Reader(proc, steps or [], check_from, r)
    try:
        while True:
            left = deadline - time.perf_counter()
            if left <= 0 or not select.select([read_fd], [], [], left)[0]:
                raise BenchError("timed out: %s" % " ".join(argv))
            n = os.readv(read_fd, [buffer])
            if n == 0:
                break
            reader.block(buffer, n)
        _, status = os.waitpid(proc.pid, 0)
        r.seconds = time.perf_counter() - t0
    except BaseException:
        proc.kill()
        proc.wait()
        raise
    finally:
        os.close(read_fd)
        if proc.stdin:
            proc.stdin.close()
    reader.finish()
    proc.returncode = os.waitstatus_to_exitcode(status)
    r.status = proc.returncode
    err.seek(0)
    r.stderr = err.read()
    err.close()
    if reader.steps:
        raise BenchError("%s ended while waiting for %r:\n%s"
                         % (argv[0], reader.steps[0][0], r.text()))
    if reader.mark is not None:
        raise BenchError("%s never printed %r:\n%s"
                         % (argv[0], reader.mark, r.text()))
    return r


class Session:
    """One run of quelm with its standard input and output on pipes, step
    by step: the caller waits for each text and sends each key itself, and
    may keep the whole transcript (the README's session test does)."""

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
            raise BenchError("timed out waiting for quelm")
        ready, _, _ = select.select([self.out_fd], [], [], left)
        if not ready:
            raise BenchError("timed out waiting for quelm")
        block = os.read(self.out_fd, 1 << 20)
        if not block:
            err = self.proc.stderr.read().decode(errors="replace")
            raise BenchError("quelm ended early (status %s) %s"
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
                raise BenchError("quelm did not end after X")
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
