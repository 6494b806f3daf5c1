"""Times QUELM against the tools people would use instead, side by side.

How both sides are measured: as whole processes.  A tool has no key to
start from, so the one moment that QUELM and a tool share is the start of
the process; the clock runs from just before the process is started to
the moment it has been waited for, on both sides, and nothing is
subtracted.  QUELM's time therefore includes its start (the catalogue of
the one file named on the command line), its keys and its exit after X;
the keys are written by the reader the moment their prompt arrives.  Both
sides write into the same kind of pipe, read by the same code
(quelm_keys.py).

Every figure is measured in rounds: one warm-up round first (discarded;
it fills the page cache for both sides), then RUNS rounds in which QUELM
and its peer run one after the other.  Each row gives the median of the
per-round ratios (QUELM run i / peer run i) with their minimum and
maximum, so that a slow moment of the machine touches one pair rather
than one side.  Every run's work is checked: the bytes that V and H show
against their rules (CRC-32 and count), the CRC that N prints against the
rule computed byte by byte (reference.cpp), the peers' output likewise,
and every copy byte for byte with its date.
"""

import argparse
import filecmp
import os
import platform
import random
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from quelm_keys import PROMPT, BenchError, run  # noqa: E402

MIB = 1 << 20
MAX_ENTRIES = 384                # the catalogue's capacity

# The bytes that V drops once bit 7 is cleared (no printer, -z): control
# codes other than TAB and the line ends, form feed, ctrl/Z and DEL.  The
# line ends (0Ah, 0Dh, 0Eh and their 80h counterparts) stay: V turns them
# into CR LF, a little more work than tr's keeping them.
V_DROPS = bytes(c for c in range(256)
                if (c & 0x7F) not in (0x09, 0x0A, 0x0D, 0x0E)
                and not 0x20 <= (c & 0x7F) <= 0x7E)
TR_SET = "\\000-\\010\\013-\\014\\017-\\037\\177-\\210\\213-\\214\\217-\\237\\377"

V_MARK = b"any other key to pause/continue\n\r\n\r"
H_MARK = b"any other key to pause/continue\n\r"
CLOSING = b"\n\r\n\r"


# ---- the files ------------------------------------------------------------

def make_text_file(path, size):
    """Printable ASCII lines of random length: nothing that V drops and no
    ctrl/Z, so that V shows the whole file."""
    rng = random.Random(1)
    alphabet = bytes(range(0x20, 0x7F))
    block = bytearray()
    while len(block) < MIB:
        n = rng.randrange(0, 100)
        block += bytes(rng.choice(alphabet) for _ in range(n)) + b"\n"
    block = bytes(block[:MIB - 1]) + b"\n"
    with open(path, "wb") as f:
        for i in range(size // MIB):
            # Vary each MiB a little so that no two blocks are equal.
            f.write(block[i % 97:] + block[:i % 97])


def make_random_file(path, size):
    rng = random.Random(2)
    with open(path, "wb") as f:
        for _ in range(size // MIB):
            f.write(rng.randbytes(MIB))


def make_sparse_file(path, size, regions):
    """A file of size bytes of which only the regions (offset, length) hold
    data, random bytes; the rest is holes.  Its time has nanoseconds."""
    rng = random.Random(3)
    with open(path, "wb") as f:
        f.truncate(size)
        for at, length in regions:
            f.seek(at)
            f.write(rng.randbytes(length))
    os.utime(path, ns=(1588748891123456789, 1588748891123456789))


def make_many_files(path, total, catalogued):
    """total empty files, of which catalogued are named *.c (os.open and
    os.close: a million files take a minute rather than three)."""
    os.makedirs(path)
    flags = os.O_WRONLY | os.O_CREAT | os.O_EXCL | os.O_CLOEXEC
    for i in range(total):
        name = "m%05d.c" % i if i < catalogued else "f%06d.dat" % i
        os.close(os.open(os.path.join(path, name), flags, 0o644))


# ---- what the runs must show ----------------------------------------------

def view_body(data):
    """V's text of data with -z and no printer: bit 7 cleared, CR LF and a
    lone CR, LF or 0Eh each one line end (CR LF on the console), the rest
    of the control codes dropped.  A dropped byte between CR and LF still
    separates them, so the pairs are found before anything is dropped."""
    seven = data.translate(bytes(c & 0x7F for c in range(256)))
    seven = seven.replace(b"\r\n", b"\r")
    seven = seven.translate(bytes(0x0A if c in (0x0D, 0x0E) else c
                                  for c in range(256)))
    kept = seven.translate(None, V_DROPS)
    return kept.replace(b"\n", b"\r\n")


HEX_HEADER = (b"\r\n Addr  0- 1- 2- 3- 4- 5- 6- 7- 8- 9- A- B- C- D- E- F-"
              b"   <<<ASCII DUMP>>>\n\r")
H_ASCII = bytes(c & 0x7F if 0x20 <= (c & 0x7F) < 0x7F else 0x2E
                for c in range(256))


def dump_body_crc(path):
    """H's text of the file (a whole number of 16-byte lines): CRC-32 and
    length.  Addresses from 100h, a header every 256 bytes."""
    crc, length, address, first = 0, 0, 0x100, True
    with open(path, "rb") as f:
        while True:
            data = f.read(MIB)
            if not data:
                break
            if len(data) % 16:
                raise BenchError("the dump file is not whole lines")
            hexes = data.hex(" ").upper().encode()
            ascii_part = data.translate(H_ASCII)
            out = []
            for i in range(0, len(data), 16):
                line = b"" if first else b"\r\n"
                first = False
                if address % 256 == 0:
                    line += HEX_HEADER
                line += b"%05X: " % address + hexes[3 * i:3 * i + 47] + \
                    b"  =" + ascii_part[i:i + 16]
                out.append(line)
                address += 16
            chunk = b"".join(out)
            crc = zlib.crc32(chunk, crc)
            length += len(chunk)
    return crc, length


XXD_ASCII = bytes(c if 0x20 <= c < 0x7F else 0x2E for c in range(256))


def xxd_crc(path):
    """xxd's text of the file (a whole number of 16-byte lines)."""
    crc, length, offset = 0, 0, 0
    with open(path, "rb") as f:
        while True:
            data = f.read(MIB)
            if not data:
                break
            hexes = data.hex()
            ascii_part = data.translate(XXD_ASCII).decode("latin-1")
            out = []
            for i in range(0, len(data), 16):
                h = hexes[2 * i:2 * i + 32]
                groups = " ".join(h[j:j + 4] for j in range(0, 32, 4))
                out.append("%08x: %s  %s\n" % (offset + i, groups,
                                                ascii_part[i:i + 16]))
            chunk = "".join(out).encode("latin-1")
            crc = zlib.crc32(chunk, crc)
            length += len(chunk)
            offset += len(data)
    return crc, length


def reference(tool, what, path):
    out = subprocess.run([tool, what, path], check=True, capture_output=True)
    return out.stdout.decode().strip()


# ---- checks ----------------------------------------------------------------

def fail(what, result, why):
    raise BenchError("%s: %s (status %d)\n%s\n%s"
                     % (what, why, result.status,
                        result.stderr.decode("latin-1")[-400:],
                        result.text()[-600:]))


def check_status(what, result):
    if result.status != 0:
        fail(what, result, "ended with status %d" % result.status)


def check_body(what, result, body_crc, body_length):
    """The output after the check mark is the expected body, then QUELM's
    closing lines and its next prompt, which the tail holds."""
    check_status(what, result)
    rest_length = result.checked - body_length
    if rest_length <= 0 or rest_length > len(result.tail):
        fail(what, result, "showed %d bytes where %d were due"
             % (result.checked, body_length))
    rest = result.tail[-rest_length:]
    if not rest.startswith(CLOSING) or PROMPT not in rest:
        fail(what, result, "did not end the display where due")
    if zlib.crc32(rest, body_crc) != result.crc:
        fail(what, result, "showed other bytes than its rule gives")


def check_whole(what, result, crc, length):
    check_status(what, result)
    if result.total != length or result.crc != crc:
        fail(what, result, "printed %d bytes (CRC-32 %08X) where %d "
             "(%08X) were due" % (result.total, result.crc, length, crc))


def check_copy(what, source, copy):
    a, b = os.stat(source), os.stat(copy)
    # DOS keeps the time to two seconds.
    if abs(a.st_mtime - b.st_mtime) >= 2:
        raise BenchError("%s: the copy has another date" % what)
    if not filecmp.cmp(source, copy, shallow=False):
        raise BenchError("%s: the copy differs from its source" % what)


def data_regions(fd, size):
    """The (start, end) of every data region of the file open as fd."""
    regions, at = [], 0
    while at < size:
        try:
            start = os.lseek(fd, at, os.SEEK_DATA)
        except OSError:
            break                # only a hole follows
        end = os.lseek(fd, start, os.SEEK_HOLE)
        regions.append((start, end))
        at = end
    return regions


def check_sparse_copy(what, source, copy, slack_blocks):
    """The copy holds its source's bytes (compared where either holds data,
    every other byte being a hole's zero in both), takes no more room than
    its source and slack_blocks blocks, and has its time to the
    nanosecond."""
    a, b = os.stat(source), os.stat(copy)
    if a.st_size != b.st_size or a.st_mtime_ns != b.st_mtime_ns:
        raise BenchError("%s: the copy has another size or time" % what)
    if b.st_blocks > a.st_blocks + slack_blocks * (a.st_blksize // 512):
        raise BenchError("%s: the copy takes %d blocks of 512 bytes, its "
                         "source %d" % (what, b.st_blocks, a.st_blocks))
    with open(source, "rb") as f, open(copy, "rb") as g:
        for fd in (f.fileno(), g.fileno()):
            for start, end in data_regions(fd, a.st_size):
                if (os.pread(f.fileno(), end - start, start)
                        != os.pread(g.fileno(), end - start, start)):
                    raise BenchError("%s: the copy differs from its source"
                                     % what)


# ---- rounds and rows -------------------------------------------------------

class Group:
    """Actions measured together: a warm-up round, then the rounds; each
    action is (name, function answering a Result, reset or None); after
    is called at the end of every round, when both sides have run."""

    def __init__(self, title, actions, after=None):
        self.title = title
        self.actions = actions
        self.after = after
        self.rounds = []

    def measure(self, runs):
        for i in range(runs + 1):
            results = {}
            for name, action, reset in self.actions:
                if reset:
                    reset()
                results[name] = action()
            if self.after:
                self.after()
            line = ", ".join("%s %.3f s" % (n, results[n].seconds)
                             for n, _, _ in self.actions)
            print("  %-20s %s %d: %s" % (self.title, "warm-up" if i == 0
                                         else "run", i, line),
                  file=sys.stderr)
            if i > 0:
                self.rounds.append(results)

    def values(self, f):
        return [f(r) for r in self.rounds]

    def median(self, name, f=lambda r: r.seconds):
        return statistics.median(f(r[name]) for r in self.rounds)


def spread(values, fmt):
    return "%s (%s–%s)" % (fmt % statistics.median(values), fmt % min(values),
                            fmt % max(values))


class Table:
    def __init__(self):
        self.rows = []

    def add(self, work, quelm, peer, peer_value, values, fmt, target, limit):
        med = statistics.median(values)
        state = "" if limit is None else ("met" if med <= limit else "missed")
        self.rows.append((work, quelm, peer, peer_value, spread(values, fmt),
                          target, state))

    def ratio(self, group, work, q, p, peer, target, limit, label="",
              fmt="%.2f"):
        self.add(work, label + "%.3f s" % group.median(q), "`%s`" % peer,
                 "%.3f s" % group.median(p),
                 group.values(lambda r: r[q].seconds / r[p].seconds),
                 fmt, target, limit)

    def print(self):
        print("| work | QUELM | peer | peer's | QUELM / peer: median "
              "(min–max) | target | |")
        print("|---|---:|---|---:|---:|---:|---|")
        for row in self.rows:
            print("| %s | %s | %s | %s | %s | %s | %s |" % row)


# ---- the figures -----------------------------------------------------------

class Bench:
    """The files, the expected outputs and the figures, one method each."""

    def __init__(self, opts, root):
        self.binary = os.path.abspath(opts.binary)
        self.reference_tool = os.path.abspath(opts.reference)
        if opts.quick:
            self.runs, self.inspect_mib, self.copy_mib = 3, 4, 16
            self.few, self.many, self.million = 3000, 9000, 30000
            self.sparse_mib = 256
            self.floor_mib = 64
            self.big_mib = 2
        else:
            self.runs, self.inspect_mib, self.copy_mib = 11, 64, 256
            self.few, self.many, self.million = 100000, 300000, 1000000
            self.sparse_mib = 4096
            self.floor_mib = 1024
            self.big_mib = 50
        self.base_files = 10             # the directory of the base peak
        self.runs = opts.runs or self.runs
        self.small_size = 4096
        self.root = root
        self.printer = os.path.join(root, "printer.prn")
        self.table = Table()
        self.made = set()

    def path(self, *parts):
        return os.path.join(self.root, *parts)

    # Files are made the first time a figure needs them.
    def inspect_files(self):
        d = self.path("inspect")
        if "inspect" not in self.made:
            print("making the files to inspect", file=sys.stderr)
            os.makedirs(d)
            make_text_file(os.path.join(d, "text.txt"), self.inspect_mib * MIB)
            make_random_file(os.path.join(d, "random.bin"),
                             self.inspect_mib * MIB)
            self.made.add("inspect")
        return d, os.path.join(d, "text.txt"), os.path.join(d, "random.bin")

    def copy_files(self):
        src, dst = self.path("copy-from"), self.path("copy-to")
        if "copy" not in self.made:
            print("making the file to copy", file=sys.stderr)
            os.makedirs(src)
            os.makedirs(dst)
            make_random_file(os.path.join(src, "big.dat"), self.copy_mib * MIB)
            self.made.add("copy")
        return src, dst

    def directory(self, count):
        d = self.path("files-%d" % count)
        if d not in self.made:
            print("making %d files" % count, file=sys.stderr)
            make_many_files(d, count, MAX_ENTRIES)
            self.made.add(d)
        return d

    def quelm(self, cwd, drives, args, steps, check_from=None, wrap=()):
        """QUELM in cwd with its drives, the command line args, and keys:
        steps of (text or None for the prompt, keys), then X."""
        env = {"QUELM_DRIVES": drives, "QUELM_PRINTER": self.printer}
        steps = [(PROMPT, k) if w is None else (w, k) for w, k in steps]
        steps.append((PROMPT, b"x"))
        return lambda: run(list(wrap) + [self.binary] + args, cwd=cwd,
                           env=env, steps=steps, check_from=check_from)

    @staticmethod
    def tool(argv, stdin_path=None):
        return lambda: run(argv, stdin_path=stdin_path)

    @staticmethod
    def checked(what, action, check):
        def go():
            result = action()
            check(what, result)
            return result
        return go

    def measure(self, group):
        group.measure(self.runs)
        return group

    # ---- N, V, H
    def n(self):
        d, _, randomf = self.inspect_files()
        crc_line = reference(self.reference_tool, "crc", randomf)
        sum_line = reference(self.reference_tool, "sum", randomf)
        size = self.inspect_mib * MIB

        def check_n(what, r):
            check_status(what, r)
            m = re.search(rb"N\] CRC = ([0-9A-F]{2} [0-9A-F]{2}) *(\d+) chars",
                          r.tail)
            if not m or m.group(1).decode() != crc_line or \
                    int(m.group(2)) != size:
                fail(what, r, "printed no CRC line or not %s" % crc_line)

        def check_sum(what, r):
            check_status(what, r)
            if bytes(r.head).split()[:2] != sum_line.encode().split():
                fail(what, r, "printed another checksum than %s" % sum_line)

        g = self.measure(Group("N", [
            ("quelm", self.checked("N", self.quelm(
                d, "C=" + d, ["RANDOM.BIN"], [(None, b"n")]), check_n), None),
            ("peer", self.checked("sum -r", self.tool(["sum", "-r", randomf]),
                                  check_sum), None)]))
        self.table.ratio(g, "N: CRC of %d MiB" % self.inspect_mib, "quelm",
                         "peer", "sum -r", "≤ 1.0", 1.0)

    def v(self):
        d, text, randomf = self.inspect_files()
        for name, path, args in (("random", randomf, ["-z", "RANDOM.BIN"]),
                                 ("text", text, ["TEXT.TXT"])):
            with open(path, "rb") as f:
                data = f.read()
            body = view_body(data)
            crc, length = zlib.crc32(body), len(body)
            kept = data.translate(None, V_DROPS)
            tcrc, tlength = zlib.crc32(kept), len(kept)
            del data, body, kept
            g = self.measure(Group("V " + name, [
                ("quelm", self.checked("V", self.quelm(
                    d, "C=" + d, args, [(None, b"v")], check_from=V_MARK),
                    lambda w, r, c=crc, n=length: check_body(w, r, c, n)),
                 None),
                ("peer", self.checked(
                    "tr -d", self.tool(["tr", "-d", TR_SET], stdin_path=path),
                    lambda w, r, c=tcrc, n=tlength: check_whole(w, r, c, n)),
                 None)]))
            label = ("V: view %d MiB of random data with -z" if name == "random"
                     else "V: view %d MiB of text") % self.inspect_mib
            self.table.ratio(g, label, "quelm", "peer", "tr -d (what V drops)",
                             "≤ 1.0", 1.0)

    def hex_dump_group(self, title, d, dos_name, path):
        """H of path (dos_name in d) against xxd, both outputs checked."""
        hcrc, hlength = dump_body_crc(path)
        xcrc, xlength = xxd_crc(path)
        return self.measure(Group(title, [
            ("quelm", self.checked("H", self.quelm(
                d, "C=" + d, [dos_name], [(None, b"h")], check_from=H_MARK),
                lambda w, r: check_body(w, r, hcrc, hlength)), None),
            ("peer", self.checked("xxd", self.tool(["xxd", path]),
                                  lambda w, r: check_whole(w, r, xcrc, xlength)),
             None)]))

    def h(self):
        d, _, randomf = self.inspect_files()
        g = self.hex_dump_group("H", d, "RANDOM.BIN", randomf)
        self.table.ratio(g, "H: hex dump of %d MiB" % self.inspect_mib,
                         "quelm", "peer", "xxd", "≤ 0.4", 0.4)

    # ---- C and C:V
    def copy_checks(self):
        src, dst = self.copy_files()
        big, copied = os.path.join(src, "big.dat"), os.path.join(dst, "big.dat")

        def clear():
            for entry in os.listdir(dst):
                os.unlink(os.path.join(dst, entry))

        def quelm_copy(verified):
            def check(what, r):
                check_status(what, r)
                if b"  Done" not in r.tail or (verified and
                                               b"Verifying" not in r.tail):
                    fail(what, r, "did not report the copy done")
                check_copy(what, big, copied)
            return check

        def tool_copy(what, r):
            check_status(what, r)
            check_copy(what, big, copied)

        return src, dst, big, copied, clear, quelm_copy, tool_copy

    def c(self):
        src, dst, big, copied, clear, quelm_copy, tool_copy = self.copy_checks()
        g = self.measure(Group("C", [
            ("quelm", self.checked("C", self.quelm(
                src, "C=%s;D=%s" % (src, dst), ["BIG.DAT"],
                [(None, b"c"), (b"-> ", b"D:\\\r")]), quelm_copy(False)),
             clear),
            ("peer", self.checked("cp", self.tool(
                ["cp", "--preserve=timestamps", big, dst]), tool_copy), clear),
            # What any copy through a buffer of QUELM's size costs; dd keeps
            # no date, so only the bytes are compared.
            ("dd", self.checked("dd", self.tool(
                ["dd", "if=" + big, "of=" + copied, "bs=20480",
                 "status=none"]),
                lambda w, r: (check_status(w, r),
                              filecmp.cmp(big, copied, False)
                              or fail(w, r, "the copy differs"))), clear)]))
        clear()
        self.table.ratio(g, "C: copy %d MiB" % self.copy_mib, "quelm", "peer",
                         "cp --preserve=timestamps", "≤ 1.0", 1.0)
        self.table.ratio(g, "for reference: a copy through a 20480-byte "
                         "buffer", "dd", "peer", "cp --preserve=timestamps",
                         "", None, label="`dd bs=20480` ")

    def sparse_files(self):
        """The sparse file to copy, made once, and a clean-up of its
        destination; None where the file system keeps no holes."""
        src, dst = self.path("sparse-from"), self.path("sparse-to")
        big, copied = os.path.join(src, "disk.img"), os.path.join(dst, "disk.img")
        size = self.sparse_mib * MIB
        regions = [(i * (size // 4), MIB) for i in range(4)]
        if "sparse" not in self.made:
            os.makedirs(src)
            os.makedirs(dst)
            make_sparse_file(big, size, regions)
            self.made.add("sparse")
        if os.stat(big).st_blocks * 512 > 2 * len(regions) * MIB:
            print("sparse C: this file system keeps no holes",
                  file=sys.stderr)
            return None
        return src, dst, big, regions

    @staticmethod
    def fresh_copies(dst):
        """Each run copies into a new directory of dst, so that no run
        follows the delete of an earlier copy; the directories go when
        the round is over.  Answers a function giving the next directory,
        the path of the last copy made, and the clean-up."""
        made = []

        def next_dir():
            d = os.path.join(dst, "run-%d" % len(made))
            os.makedirs(d)
            made.append(d)
            return d

        def last_copy():
            return os.path.join(made[-1], "disk.img")

        def clean_up():
            for d in made:
                shutil.rmtree(d)
            made.clear()

        return next_dir, last_copy, clean_up

    def sparse_group(self, title, keys, peer_what, peer_argv):
        """A Group of QUELM's copy of the sparse file by keys against the
        peer's command (a list, the copy's directory added last), each
        into a new directory, every copy checked."""
        src, dst, big, regions = self.sparse_files()
        next_dir, last_copy, clean_up = self.fresh_copies(dst)

        def check(quelm_side):
            def go(what, r):
                check_status(what, r)
                if quelm_side and (b"  Done" not in r.tail or
                                   (b":V" in keys and
                                    b"Verifying" not in r.tail)):
                    fail(what, r, "did not report the copy done")
                check_sparse_copy(what, big, last_copy(), len(regions))
            return go

        def quelm():
            d = next_dir()
            return self.quelm(src, "C=%s;D=%s" % (src, d), ["DISK.IMG"],
                              [(None, b"c"), (b"-> ", keys)])()

        def peer():
            return self.tool(peer_argv + [next_dir()])()

        g = self.measure(Group(title, [
            ("quelm", self.checked(title, quelm, check(True)), None),
            ("peer", self.checked(peer_what, peer, check(False)), None)],
            after=clean_up))
        return g, regions

    def sparse_c(self):
        if self.sparse_files() is None:
            return
        g, regions = self.sparse_group(
            "sparse C", b"D:\\\r", "cp",
            ["cp", "--preserve=timestamps", self.path("sparse-from",
                                                      "disk.img")])
        self.table.ratio(g, "C: a sparse file of %d MiB holding %d MiB"
                         % (self.sparse_mib, len(regions)), "quelm", "peer",
                         "cp --preserve=timestamps", "≤ 2", 2.0)

    def cv(self):
        src, dst, big, copied, clear, quelm_copy, tool_copy = self.copy_checks()
        sum_line = reference(self.reference_tool, "sum", big)

        def check_verified(what, r):
            tool_copy(what, r)
            sums = [line.split()[:2] for line in bytes(r.head).splitlines()]
            if len(sums) != 2 or sums[0] != sums[1] or \
                    sums[0] != sum_line.encode().split():
                fail(what, r, "the checksums differ")

        g = self.measure(Group("C:V", [
            ("quelm", self.checked("C:V", self.quelm(
                src, "C=%s;D=%s" % (src, dst), ["BIG.DAT"],
                [(None, b"c"), (b"-> ", b"D:\\:V\r")]), quelm_copy(True)),
             clear),
            # QUELM commits the copy to the disk and drops its cached pages
            # before it reads it back, so the peer writes it out too.
            ("peer", self.checked("cp, sync, sum", self.tool(
                ["sh", "-c", 'cp --preserve=timestamps "$0" "$1" && '
                 'sync -d "$2" && sum -r "$0" "$2"', big, dst, copied]),
                check_verified), clear)]))
        clear()
        self.table.ratio(g, "C:V: copy %d MiB, verified" % self.copy_mib,
                         "quelm", "peer", "cp, sync -d, sum -r of both",
                         "≤ 1.1", 1.1)

    # ---- the first prompt
    @staticmethod
    def check_start(expected, too_many):
        def check(what, r):
            check_status(what, r)
            head = bytes(r.head)
            if (b"%d files, using" % expected) not in head or \
                    (b"Too many files" in head) != too_many:
                fail(what, r, "did not catalogue %d files" % expected)
        return check

    @staticmethod
    def check_ls(count):
        length = len(".\n..\n") + sum(
            len("m%05d.c" % i if i < MAX_ENTRIES else "f%06d.dat" % i) + 1
            for i in range(count))

        def check(what, r):
            check_status(what, r)
            if r.total != length:
                fail(what, r, "listed %d bytes where %d were due"
                     % (r.total, length))
        return check

    def start(self):
        few, many = self.directory(self.few), self.directory(self.many)
        g = self.measure(Group("first prompt", [
            ("quelm few", self.checked("*.*", self.quelm(
                few, "C=" + few, [], []), self.check_start(MAX_ENTRIES, True)),
             None),
            ("ls few", self.checked("ls -f", self.tool(["ls", "-f", few]),
                                    self.check_ls(self.few)), None),
            ("quelm few C", self.checked("*.C", self.quelm(
                few, "C=" + few, ["*.C"], []),
                self.check_start(MAX_ENTRIES, False)), None),
            ("quelm many", self.checked("*.*", self.quelm(
                many, "C=" + many, [], []), self.check_start(MAX_ENTRIES, True)),
             None),
            ("ls many", self.checked("ls -f", self.tool(["ls", "-f", many]),
                                     self.check_ls(self.many)), None)]))
        t = self.table
        t.ratio(g, "first prompt, %d files, `*.*` (the default)" % self.few,
                "quelm few", "ls few", "ls -f", "≤ 1.0", 1.0)
        t.ratio(g, "first prompt, %d files, `*.C` (%d of them)"
                % (self.few, MAX_ENTRIES), "quelm few C", "ls few", "ls -f",
                "≤ 1.0", 1.0)
        # Linear growth with a little room: ×3.1 for three times the files.
        growth = 3.1 * self.many / self.few / 3
        t.add("growth of the first prompt, %d to %d files"
              % (self.few, self.many),
              "%.3f s to %.3f s" % (g.median("quelm few"),
                                    g.median("quelm many")),
              "`ls -f`", "×%.2f" % (g.median("ls many") / g.median("ls few")),
              g.values(lambda r: r["quelm many"].seconds
                       / r["quelm few"].seconds),
              "×%.2f", "≤ ×%.1f" % growth, growth)

    @staticmethod
    def peak(what, r):
        check_status(what, r)
        m = re.search(rb"PEAK (\d+)", r.stderr)
        if not m:
            fail(what, r, "/usr/bin/time gave no peak")
        r.max_rss_kib = int(m.group(1))

    def memory(self):
        """The highest resident size of the whole process as /usr/bin/time
        reports it (QUELM ends at once after its first prompt), in runs of
        its own: the peak that the kernel keeps for a child includes that
        of the process it was started from, here Python holding expected
        outputs."""
        many = self.directory(self.many)
        peak = self.peak
        timed = ["/usr/bin/time", "-f", "PEAK %M"]
        start = self.check_start(MAX_ENTRIES, True)
        listed = self.check_ls(self.many)
        g = self.measure(Group("peak memory", [
            ("quelm", self.checked("*.*", self.quelm(
                many, "C=" + many, [], [], wrap=timed),
                lambda w, r: (start(w, r), peak(w, r))), None),
            ("ls", self.checked("ls -f", self.tool(timed + ["ls", "-f", many]),
                                lambda w, r: (listed(w, r), peak(w, r))),
             None)]))
        mb = 1024 / 1e6
        self.table.add(
            "peak memory at the first prompt, %d files" % self.many,
            "%.1f MB" % (g.median("quelm", lambda r: r.max_rss_kib) * mb),
            "`ls -f`", "%.1f MB" % (g.median("ls", lambda r: r.max_rss_kib)
                                    * mb),
            g.values(lambda r: r["quelm"].max_rss_kib * mb),
            "%.1f MB", "≤ 12 MB", 12.0)

    def small_c(self):
        """C of one small file into a directory of self.few files, each
        round under a name of its own on both sides (small1NN.dat for
        QUELM, small2NN.dat for cp: names of the same shape), so that no
        run finds the directory just emptied of its copy.  Every copy is
        checked (bytes and modification time to the nanosecond), and all
        are deleted after the figure."""
        few = self.directory(self.few)
        src = self.path("small-from")
        rounds = self.runs + 1
        if not os.path.exists(src):
            os.makedirs(src)
            rng = random.Random(3)
            for side in (1, 2):
                for i in range(rounds):
                    with open(os.path.join(src, "small%d%02d.dat" % (side, i)),
                              "wb") as f:
                        f.write(rng.randbytes(self.small_size))
        made = []

        def copy_of(side):
            state = {"round": 0}

            def names():
                host = "small%d%02d.dat" % (side, state["round"])
                state["round"] += 1
                return os.path.join(src, host), os.path.join(few, host)
            return names

        def check_exact(what, source, copy):
            a, b = os.stat(source), os.stat(copy)
            if a.st_mtime_ns != b.st_mtime_ns:
                raise BenchError("%s: the copy has another time" % what)
            if not filecmp.cmp(source, copy, shallow=False):
                raise BenchError("%s: the copy differs from its source" % what)

        def side(names, quelm_side):
            def go():
                source, copy = names()
                if quelm_side:
                    action = self.quelm(
                        src, "C=%s;D=%s" % (src, few),
                        [os.path.basename(source).upper()],
                        [(None, b"c"), (b"-> ", b"D:\\\r")])
                else:
                    action = self.tool(["cp", "--preserve=timestamps",
                                        source, few])
                result = action()
                what = "small C" if quelm_side else "cp"
                check_status(what, result)
                if quelm_side and b"  Done" not in result.tail:
                    fail(what, result, "did not report the copy done")
                made.append(copy)
                check_exact(what, source, copy)
                return result
            return go

        g = self.measure(Group("small C", [
            ("quelm", side(copy_of(1), True), None),
            ("peer", side(copy_of(2), False), None)]))
        for copy in made:
            os.unlink(copy)
        self.table.ratio(g, "C: one file of %d KiB into a directory of %d "
                         "files, a new name each round" %
                         (self.small_size // 1024, self.few),
                         "quelm", "peer", "cp --preserve=timestamps", "≤ 2.0",
                         2.0)

    def million_start(self):
        """The first prompt on a million files: the start figure's runs on
        a directory ten times the larger of its two."""
        million = self.directory(self.million)
        g = self.measure(Group("first prompt 1M", [
            ("quelm", self.checked("*.*", self.quelm(
                million, "C=" + million, [], []),
                self.check_start(MAX_ENTRIES, True)), None),
            ("ls", self.checked("ls -f", self.tool(["ls", "-f", million]),
                                self.check_ls(self.million)), None)]))
        self.table.ratio(g, "first prompt, %d files, `*.*` (the default)"
                         % self.million, "quelm", "ls", "ls -f", "≤ 1.0", 1.0)

    def million_memory(self):
        """The peak of the first prompt on a million files above the
        program's base, its peak on a directory of base_files files, both
        measured as in the memory figure, in bytes a file; ls -f likewise
        as the peer.  Each round takes all four peaks."""
        million = self.directory(self.million)
        base = self.directory(self.base_files)
        timed = ["/usr/bin/time", "-f", "PEAK %M"]
        peak = self.peak

        def quelm_peak(d, count):
            start = self.check_start(min(count, MAX_ENTRIES),
                                     count > MAX_ENTRIES)
            return self.checked("*.*", self.quelm(d, "C=" + d, [], [],
                                                  wrap=timed),
                                lambda w, r: (start(w, r), peak(w, r)))

        def ls_peak(d, count):
            listed = self.check_ls(count)
            return self.checked("ls -f", self.tool(timed + ["ls", "-f", d]),
                                lambda w, r: (listed(w, r), peak(w, r)))

        g = self.measure(Group("peak memory 1M", [
            ("quelm base", quelm_peak(base, self.base_files), None),
            ("quelm", quelm_peak(million, self.million), None),
            ("ls base", ls_peak(base, self.base_files), None),
            ("ls", ls_peak(million, self.million), None)]))

        def per_file(r, side):
            return ((r[side].max_rss_kib - r[side + " base"].max_rss_kib)
                    * 1024 / self.million)

        def mb(name):
            return g.median(name, lambda r: r.max_rss_kib) * 1024 / 1e6
        self.table.add(
            "peak memory at the first prompt, %d files: bytes a file above "
            "the base (its peak on %d files)" % (self.million, self.base_files),
            "%.1f MB, base %.1f MB" % (mb("quelm"), mb("quelm base")),
            "`ls -f`", "%.1f B (%.1f MB, base %.1f MB)"
            % (statistics.median(per_file(r, "ls") for r in g.rounds),
               mb("ls"), mb("ls base")),
            [per_file(r, "quelm") for r in g.rounds], "%.1f B", "≤ 24 B",
            24.0)


    # ---- R with a wildcard
    def rename_directory(self, count):
        """A directory of its own for the renames: count empty files, of
        which MAX_ENTRIES are named *.c (m00000.c ...) and the rest *.dat."""
        d = self.path("rename-%d" % count)
        if d not in self.made:
            print("making %d files to rename" % count, file=sys.stderr)
            make_many_files(d, count, MAX_ENTRIES)
            self.made.add(d)
        return d

    @staticmethod
    def check_renamed(d, count, ext):
        """Every catalogued file now ends in ext, none in the other, and
        the rest of the directory is as it was."""
        def check(what):
            names = os.listdir(d)
            want = {"m%05d.%s" % (i, ext) for i in range(MAX_ENTRIES)}
            if len(names) != count or not want <= set(names):
                raise BenchError("%s: the directory does not hold the %d "
                                 "names *.%s" % (what, MAX_ENTRIES, ext))
        return check

    def rename_once(self, count):
        """R * of the MAX_ENTRIES files of a directory of count files,
        against a one-line perl rename doing the same renames.  The two
        sides take turns from the same state: each renames whatever the
        directory holds, *.c to *.h or *.h back to *.c, so every run starts
        from a directory that the other side has just renamed, and neither
        gets a copy made or cleaned up right before it."""
        d = self.rename_directory(count)
        state = {"ext": "c"}

        def other(ext):
            return "h" if ext == "c" else "c"

        def quelm_side():
            old, new = state["ext"], other(state["ext"])
            # The answers are typed ahead with the template, as a person
            # who knows the questions would: the rename loop reads each
            # one as it asks, and polls no key between two renames.
            action = self.quelm(
                d, "C=" + d, ["*." + old.upper()],
                [(None, b"r"), (b"* -> ", b"*\r"),
                 (b"wildcard -> ", ("*.%s\r" % old.upper()).encode()),
                 (b"files to                -> ",
                  ("*.%s\r" % new.upper()).encode() + b"Y" * MAX_ENTRIES)])
            r = action()
            check_status("R *", r)
            if r.text().count("Done") != MAX_ENTRIES:
                fail("R *", r, "did not report %d renames" % MAX_ENTRIES)
            self.check_renamed(d, count, new)("R *")
            state["ext"] = new
            return r

        def perl_side():
            old, new = state["ext"], other(state["ext"])
            script = ('rename $_, s/\\.%s\\z/.%s/r or die "$_: $!" '
                      'for glob "*.%s"' % (old, new, old))
            r = run(["perl", "-e", script], cwd=d)
            check_status("perl rename", r)
            self.check_renamed(d, count, new)("perl rename")
            state["ext"] = new
            return r

        g = self.measure(Group("R * %d" % count, [
            ("quelm", quelm_side, None), ("peer", perl_side, None)]))
        self.table.ratio(g, "R * of %d files in a directory of %d"
                         % (MAX_ENTRIES, count), "quelm", "peer",
                         "perl -e 'rename ... for glob'", "≤ 1.3", 1.3)

    def rename_all(self):
        self.rename_once(MAX_ENTRIES)
        self.rename_once(self.few)


    def sparse_cv(self):
        """C:V of the sparse file of sparse_c.  The peer writes the copy
        out as QUELM commits it and compares both files whole."""
        if self.sparse_files() is None:
            return
        g, regions = self.sparse_group(
            "sparse C:V", b"D:\\:V\r", "cp, sync, cmp",
            ["sh", "-c", 'cp --preserve=timestamps "$0" "$1" && '
             'sync -d "$1/disk.img" && cmp "$0" "$1/disk.img"',
             self.path("sparse-from", "disk.img")])
        self.table.ratio(g, "C:V: a sparse file of %d MiB holding %d MiB, "
                         "verified" % (self.sparse_mib, len(regions)),
                         "quelm", "peer", "cp, sync -d, cmp of both",
                         "≤ 0.05", 0.05, fmt="%.4f")


    # ---- N at its floor; N, V and H over holes
    def n_floor(self):
        """N of a large random file against the least that N costs done the
        plain way: the file read in QUELM's buffer size and the rule stepped
        over every byte (reference floor)."""
        d = self.path("floor")
        big = os.path.join(d, "floor.bin")
        if "floor" not in self.made:
            print("making the file for N's floor", file=sys.stderr)
            os.makedirs(d)
            make_random_file(big, self.floor_mib * MIB)
            self.made.add("floor")
        crc_line = reference(self.reference_tool, "crc", big)
        size = self.floor_mib * MIB

        def check_floor(what, r):
            check_status(what, r)
            if bytes(r.head).strip() != crc_line.encode():
                fail(what, r, "printed another CRC than %s" % crc_line)

        g = self.measure(Group("N floor", [
            ("quelm", self.checked("N", self.quelm(
                d, "C=" + d, ["FLOOR.BIN"], [(None, b"n")]),
                self.check_crc_line(crc_line, size)), None),
            ("floor", self.checked("reference floor", self.tool(
                [self.reference_tool, "floor", big]), check_floor), None)]))
        self.table.ratio(g, "N: CRC of %d MiB against its floor" % self.floor_mib,
                         "quelm", "floor",
                         "reference floor",
                         "≤ 1.1", 1.1)

    @staticmethod
    def check_crc_line(crc_line, size):
        def check(what, r):
            check_status(what, r)
            m = re.search(rb"N\] CRC = ([0-9A-F]{2} [0-9A-F]{2}) *(\d+) chars",
                          r.tail)
            if not m or m.group(1).decode() != crc_line or \
                    int(m.group(2)) != size:
                fail(what, r, "printed no CRC line or not %s" % crc_line)
        return check

    def holes_files(self):
        """A sparse file of sparse_mib MiB holding 4 MiB of random data at
        its quarters, and the data alone: its regions joined by one zero
        byte each, which V shows just as it shows the sparse file, since V
        drops zeros and a zero between a CR and an LF keeps them two line
        ends whatever its number.  None when the file system keeps no
        holes."""
        d = self.path("holes")
        sparse, alone = os.path.join(d, "disk.img"), os.path.join(d, "data.bin")
        size = self.sparse_mib * MIB
        regions = [(i * (size // 4), MIB) for i in range(4)]
        if "holes" not in self.made:
            print("making the sparse file to inspect", file=sys.stderr)
            os.makedirs(d)
            make_sparse_file(sparse, size, regions)
            with open(sparse, "rb") as f:
                data = [os.pread(f.fileno(), n, at) for at, n in regions]
            with open(alone, "wb") as f:
                f.write(b"\0".join(data))
            self.made.add("holes")
            self.holes_data = data
        if os.stat(sparse).st_blocks * 512 > 2 * len(regions) * MIB:
            print("N, V, H over holes: this file system keeps no holes",
                  file=sys.stderr)
            return None
        return d, sparse, alone, size

    def sparse_n(self):
        files = self.holes_files()
        if not files:
            return
        d, sparse, alone, size = files
        sparse_crc = reference(self.reference_tool, "crc", sparse)
        sum_line = reference(self.reference_tool, "sum", sparse)
        alone_crc = reference(self.reference_tool, "crc", alone)

        def check_sum(what, r):
            check_status(what, r)
            if bytes(r.head).split()[:2] != sum_line.encode().split():
                fail(what, r, "printed another checksum than %s" % sum_line)

        g = self.measure(Group("sparse N", [
            ("quelm", self.checked("N", self.quelm(
                d, "C=" + d, ["DISK.IMG"], [(None, b"n")]),
                self.check_crc_line(sparse_crc, size)), None),
            ("alone", self.checked("N", self.quelm(
                d, "C=" + d, ["DATA.BIN"], [(None, b"n")]),
                self.check_crc_line(alone_crc, os.stat(alone).st_size)), None),
            ("peer", self.checked("sum -r", self.tool(["sum", "-r", sparse]),
                                  check_sum), None)]))
        work = "N: a sparse file of %d MiB holding 4 MiB" % self.sparse_mib
        self.table.ratio(g, work, "quelm", "peer", "sum -r", "≤ 1.0", 1.0)
        self.table.ratio(g, work + ", against N of the data alone", "quelm",
                         "alone", "QUELM's N of the 4 MiB", "≤ 1.2", 1.2)

    def sparse_v(self):
        files = self.holes_files()
        if not files:
            return
        d, sparse, alone, size = files
        body = view_body(b"\0".join(self.holes_data))
        crc, length = zlib.crc32(body), len(body)
        kept = b"".join(self.holes_data).translate(None, V_DROPS)
        tcrc, tlength = zlib.crc32(kept), len(kept)

        def view(name):
            return self.checked("V", self.quelm(
                d, "C=" + d, ["-z", name], [(None, b"v")], check_from=V_MARK),
                lambda w, r: check_body(w, r, crc, length))

        g = self.measure(Group("sparse V", [
            ("quelm", view("DISK.IMG"), None),
            ("alone", view("DATA.BIN"), None),
            ("peer", self.checked(
                "tr -d", self.tool(["tr", "-d", TR_SET], stdin_path=sparse),
                lambda w, r: check_whole(w, r, tcrc, tlength)), None)]))
        work = ("V: a sparse file of %d MiB holding 4 MiB of random data, "
                "with -z" % self.sparse_mib)
        self.table.ratio(g, work, "quelm", "peer", "tr -d (what V drops)",
                         "≤ 1.0", 1.0)
        self.table.ratio(g, work + ", against V of the data alone", "quelm",
                         "alone", "QUELM's V of the 4 MiB", "≤ 1.2", 1.2)

    def sparse_h(self):
        """H shows every line of a hole's zeros, some five bytes of text
        for each byte of the file, so a file of gigabytes would be a dump
        of tens of gigabytes: a file of the inspect files' size holding a
        sixteenth of it in data (4 MiB at the full size), against xxd,
        which reads the zeros."""
        d = self.path("holes-h")
        sparse = os.path.join(d, "disk.img")
        size = self.inspect_mib * MIB
        regions = [(i * (size // 4), size // 64) for i in range(4)]   # a sixteenth
        held = sum(n for _, n in regions)
        if "holes-h" not in self.made:
            os.makedirs(d)
            make_sparse_file(sparse, size, regions)
            self.made.add("holes-h")
        if os.stat(sparse).st_blocks * 512 > 2 * held:
            print("sparse H: this file system keeps no holes", file=sys.stderr)
            return
        g = self.hex_dump_group("sparse H", d, "DISK.IMG", sparse)
        held_text = ("%d MiB" % (held // MIB) if held % MIB == 0
                     else "%d KiB" % (held // 1024))
        self.table.ratio(g, "H: a sparse file of %d MiB holding %s"
                         % (self.inspect_mib, held_text), "quelm", "peer",
                         "xxd", "≤ 0.4", 0.4)

    # ---- M and E on many files
    def many_files(self, name, count, size):
        """count files of size random bytes, named f000.dat on, made once;
        their paths."""
        d = self.path(name)
        if d not in self.made:
            print("making %d files of %d bytes" % (count, size),
                  file=sys.stderr)
            os.makedirs(d)
            rng = random.Random(4)
            for i in range(count):
                with open(os.path.join(d, "f%03d.dat" % i), "wb") as f:
                    for _ in range(max(1, size // MIB)):
                        f.write(rng.randbytes(min(size, MIB)))
            self.made.add(d)
        return d, [os.path.join(d, n) for n in sorted(os.listdir(d))]

    @staticmethod
    def tag_all(then):
        """W *.* (every file tagged), then the steps of then."""
        return [(None, b"w"), (b"->", b"*.*\r")] + then

    def mass_copy_group(self, title, src, files, dst, settle):
        """W *.* and M of every file of src into dst against cp of the same
        files; dst is emptied before each run, and left alone for settle
        seconds after that."""
        def clear():
            for entry in os.listdir(dst):
                os.unlink(os.path.join(dst, entry))
            if settle:
                time.sleep(settle)

        def copies(what):
            for f in files:
                check_copy(what, f, os.path.join(dst, os.path.basename(f)))
            if len(os.listdir(dst)) != len(files):
                raise BenchError("%s: the destination holds other files"
                                 % what)

        def quelm_check(what, r):
            check_status(what, r)
            if r.text().count("  Done") != len(files):
                fail(what, r, "did not report every copy done")
            copies(what)

        def tool_check(what, r):
            check_status(what, r)
            copies(what)

        os.makedirs(dst, exist_ok=True)
        g = self.measure(Group(title, [
            ("quelm", self.checked("W + M", self.quelm(
                src, "C=%s;D=%s" % (src, dst), [],
                self.tag_all([(None, b"m"), (b"to -> ", b"D:\\\r")])),
                quelm_check), clear),
            ("peer", self.checked("cp", self.tool(
                ["cp", "--preserve=timestamps"] + files + [dst]), tool_check),
             clear)]))
        clear()
        return g

    def mass_copy(self):
        src, files = self.many_files("many-small", MAX_ENTRIES,
                                     self.small_size)
        dst = self.path("many-small-to")
        for settle, label in ((0, "emptied just before"),
                              (1.2, "last changed over a second ago")):
            g = self.mass_copy_group("W + M %s" % ("settled" if settle
                                                   else "fresh"),
                                     src, files, dst, settle)
            self.table.ratio(g, "W `*.*` + M: %d files of %d KiB into a "
                             "directory %s" % (len(files),
                                               self.small_size // 1024,
                                               label),
                             "quelm", "peer", "cp --preserve=timestamps",
                             "≤ 2.0", 2.0)

    def mass_copy_big(self):
        src, files = self.many_files("many-big", 20, self.big_mib * MIB)
        g = self.mass_copy_group("W + M big", src, files,
                                 self.path("many-big-to"), 0)
        self.table.ratio(g, "W `*.*` + M: 20 files of %d MiB" % self.big_mib,
                         "quelm", "peer", "cp --preserve=timestamps",
                         "≤ 1.0", 1.0)

    def erase(self):
        src, files = self.many_files("many-small", MAX_ENTRIES,
                                     self.small_size)
        d = self.path("erase")
        names = [os.path.basename(f) for f in files]
        doomed = [os.path.join(d, n) for n in names]

        def refill():
            # The same files each time, made just before the run, for
            # both sides alike.
            os.makedirs(d, exist_ok=True)
            for f, n in zip(files, names):
                shutil.copy2(f, os.path.join(d, n))

        def gone(what):
            if os.listdir(d):
                raise BenchError("%s: %d files are still there"
                                 % (what, len(os.listdir(d))))

        def quelm_check(what, r):
            check_status(what, r)
            if r.text().count(" -- Deleted") != len(names):
                fail(what, r, "did not report every file deleted")
            gone(what)

        def tool_check(what, r):
            check_status(what, r)
            gone(what)

        g = self.measure(Group("E", [
            ("quelm", self.checked("W + E", self.quelm(
                d, "C=" + d, [], self.tag_all([
                    (None, b"e"), (b"files --> ", b"t"),
                    (b"delete --> ", b"n")])), quelm_check), refill),
            ("peer", self.checked("rm -f", self.tool(["rm", "-f"] + doomed),
                                  tool_check), refill)]))
        self.table.ratio(g, "W `*.*` + E without questions: %d files of %d "
                         "KiB" % (len(names), self.small_size // 1024),
                         "quelm", "peer", "rm -f", "≤ 1.2", 1.2)


FIGURES = ["start", "memory", "c", "cv", "sparse_c", "v", "n", "h",
           "small_c", "rename_all", "sparse_cv", "million_start",
           "million_memory", "n_floor", "sparse_n", "sparse_v", "sparse_h",
           "mass_copy", "mass_copy_big", "erase"]


def machine_line(opts, runs, load_before):
    cpu = "unknown CPU"
    with open("/proc/cpuinfo") as f:
        for line in f:
            if line.startswith("model name"):
                cpu = line.split(":", 1)[1].strip()
                break
    return ("%s, %d CPUs (nproc), %s %s, %s; load average %.2f before, "
            "%.2f after; %d runs after a warm-up; `%s`"
            % (cpu, len(os.sched_getaffinity(0)), platform.system(),
               platform.release(), time.strftime("%Y-%m-%d"), load_before,
               os.getloadavg()[0], runs, opts.command))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--binary", required=True)
    parser.add_argument("--reference", required=True)
    parser.add_argument("--command", default="bench/run")
    parser.add_argument("--quick", action="store_true",
                        help="3 runs on small files, to try the bench out")
    parser.add_argument("--runs", type=int, help="rounds after the warm-up")
    parser.add_argument("--only", help="some of: " + ",".join(FIGURES))
    opts = parser.parse_args()
    figures = opts.only.split(",") if opts.only else FIGURES
    for f in figures:
        if f not in FIGURES:
            parser.error("no figure %s" % f)

    root = tempfile.mkdtemp(prefix="quelm-bench-")
    load_before = os.getloadavg()[0]
    try:
        bench = Bench(opts, root)
        for f in FIGURES:
            if f in figures:
                getattr(bench, f)()
        print(machine_line(opts, bench.runs, load_before))
        print()
        bench.table.print()
    finally:
        shutil.rmtree(root, ignore_errors=True)


if __name__ == "__main__":
    try:
        main()
    except BenchError as e:
        print("bench: %s" % e, file=sys.stderr)
        sys.exit(1)
