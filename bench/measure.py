"""Times QUELM's commands against the usual Linux tools, side by side.

Each figure is measured BENCH_RUNS times (after one warm-up run of each, so
that both sides read from the page cache), alternating QUELM and its peer,
and the medians are printed with their ratio.  QUELM is timed from the key
that starts the command to the prompt that follows it; a peer from its start
to its exit.  Both write into a pipe that is read the same way.

Sizes (environment): BENCH_INSPECT_MIB (64) for N, V and H, BENCH_COPY_MIB
(256) for C, BENCH_FILES (100000) and BENCH_CATALOGUED (384) for the start,
BENCH_RUNS (5), BENCH_DIR (a fresh directory under /tmp, removed at the end).
"""

import argparse
import os
import platform
import random
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from quelm_keys import PROMPT, QuelmError, Session, drain  # noqa: E402

MIB = 1 << 20


def env_int(name, default):
    text = os.environ.get(name, "")
    return int(text) if text else default


def make_text_file(path, size):
    """Printable ASCII lines of random length: nothing the viewer drops and
    no ctrl/Z, so that V shows the whole file."""
    rng = random.Random(1)
    alphabet = bytes(range(0x20, 0x7F))
    block = bytearray()
    while len(block) < MIB:
        n = rng.randrange(0, 100)
        block += bytes(rng.choice(alphabet) for _ in range(n)) + b"\n"
    block = bytes(block[:MIB])
    with open(path, "wb") as f:
        for i in range(size // MIB):
            # Vary each MiB a little so that no two blocks are equal.
            f.write(block[i % 97:] + block[:i % 97])


def make_random_file(path, size):
    with open(path, "wb") as f:
        for _ in range(size // MIB):
            f.write(os.urandom(MIB))


def make_many_files(path, total, catalogued):
    os.makedirs(path)
    for i in range(total):
        name = "m%05d.c" % i if i < catalogued else "f%06d.dat" % i
        with open(os.path.join(path, name), "wb"):
            pass


class Bench:
    def __init__(self, binary, root, runs):
        self.binary = binary
        self.root = root
        self.runs = runs
        self.rows = []
        self.last_output_bytes = 0

    def quelm(self, cwd, args, env, steps, keep=False):
        """Starts quelm, waits for its first prompt, performs steps (a list
        of (text to wait for, keys to send)), the last of which is timed up
        to the next prompt; answers (seconds, transcript)."""
        full_env = {"QUELM_PRINTER": os.path.join(self.root, "printer.prn")}
        full_env.update(env)
        s = Session(self.binary, args, cwd=cwd, env=full_env, keep=keep)
        s.wait_for(PROMPT)
        for wait, keys in steps[:-1]:
            if wait:
                s.wait_for(wait)
            s.send(keys)
        wait, keys = steps[-1]
        if wait:
            s.wait_for(wait)
        t0 = s.send(keys)
        t1 = s.wait_for(PROMPT)
        status = s.finish()
        if status != 0:
            raise QuelmError("quelm ended with status %d" % status)
        self.last_output_bytes = s.bytes_read
        return t1 - t0, bytes(s.transcript or b"")

    def figure(self, label, peer_label, run_quelm, run_peer, check=None,
               reset=None):
        q_times, p_times = [], []
        for i in range(self.runs + 1):
            if reset:
                reset()
            tq, transcript = run_quelm()
            if check:
                check(transcript)
            if reset:
                reset()
            tp = run_peer()
            if i > 0:                   # the first round warms the caches
                q_times.append(tq)
                p_times.append(tp)
            print("  %-28s run %d: quelm %.3f s, peer %.3f s"
                  % (label, i, tq, tp), file=sys.stderr)
        q, p = statistics.median(q_times), statistics.median(p_times)
        self.rows.append((label, q, peer_label, p))


def seconds(t):
    return "%.3f s" % t


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--binary", required=True)
    parser.add_argument("--command", default="bench/run")
    opts = parser.parse_args()
    binary = os.path.abspath(opts.binary)

    inspect_mib = env_int("BENCH_INSPECT_MIB", 64)
    copy_mib = env_int("BENCH_COPY_MIB", 256)
    files = env_int("BENCH_FILES", 100000)
    catalogued = env_int("BENCH_CATALOGUED", 384)
    runs = env_int("BENCH_RUNS", 5)

    own_root = not os.environ.get("BENCH_DIR")
    root = os.environ.get("BENCH_DIR") or tempfile.mkdtemp(prefix="quelm-bench-")
    os.makedirs(root, exist_ok=True)
    try:
        inspect_dir = os.path.join(root, "inspect")
        copy_src = os.path.join(root, "copy-from")
        copy_dst = os.path.join(root, "copy-to")
        many_dir = os.path.join(root, "many")
        for d in (inspect_dir, copy_src, copy_dst):
            os.makedirs(d, exist_ok=True)
        text = os.path.join(inspect_dir, "text.dat")
        big = os.path.join(copy_src, "big.dat")
        print("preparing %d MiB text, %d MiB data, %d files in %s"
              % (inspect_mib, copy_mib, files, root), file=sys.stderr)
        if not os.path.exists(text):
            make_text_file(text, inspect_mib * MIB)
        if not os.path.exists(big):
            make_random_file(big, copy_mib * MIB)
        if not os.path.exists(many_dir):
            make_many_files(many_dir, files, catalogued)

        b = Bench(binary, root, runs)
        inspect_env = {"QUELM_DRIVES": "C=" + inspect_dir}
        copy_env = {"QUELM_DRIVES": "C=%s;D=%s" % (copy_src, copy_dst)}
        copied = os.path.join(copy_dst, "big.dat")

        def clear_copy():
            for name in os.listdir(copy_dst):
                os.unlink(os.path.join(copy_dst, name))

        def check_copy(transcript):
            if b"Done" not in transcript:
                raise QuelmError("copy did not report Done:\n"
                                 + transcript.decode("latin-1")[-400:])
            st, sc = os.stat(big), os.stat(copied)
            # DOS keeps the time to two seconds.
            if st.st_size != sc.st_size or abs(st.st_mtime - sc.st_mtime) >= 2:
                raise QuelmError("copy differs in size or time")

        def check_crc(transcript):
            if b" chars" not in transcript:
                raise QuelmError("N printed no CRC line:\n"
                                 + transcript.decode("latin-1")[-400:])

        b.figure("N: CRC of %d MiB" % inspect_mib, "sum -r",
                 lambda: b.quelm(inspect_dir, ["TEXT.DAT"], inspect_env,
                                 [(None, "n")], keep=True),
                 lambda: drain(["sum", "-r", text]), check=check_crc)
        def check_output(least):
            def check(_transcript):
                if b.last_output_bytes < least:
                    raise QuelmError("quelm printed only %d bytes"
                                     % b.last_output_bytes)
            return check

        b.figure("V: view %d MiB" % inspect_mib, "tr -d (control bytes)",
                 lambda: b.quelm(inspect_dir, ["TEXT.DAT"], inspect_env,
                                 [(None, "v")]),
                 lambda: drain(["sh", "-c", "tr -d '\\000-\\010\\013\\014"
                                "\\016-\\037\\177-\\377' < \"$0\"", text]),
                 check=check_output(inspect_mib * MIB))
        b.figure("H: hex dump %d MiB" % inspect_mib, "xxd",
                 lambda: b.quelm(inspect_dir, ["TEXT.DAT"], inspect_env,
                                 [(None, "h")]),
                 lambda: drain(["xxd", text]),
                 check=check_output(4 * inspect_mib * MIB))
        b.figure("C: copy %d MiB" % copy_mib, "cp --preserve=timestamps",
                 lambda: b.quelm(copy_src, ["BIG.DAT"], copy_env,
                                 [(None, "c"), (b"-> ", "D:\\"), (None, "\r")],
                                 keep=True),
                 lambda: drain(["cp", "--preserve=timestamps", big, copy_dst]),
                 check=check_copy, reset=clear_copy)
        b.figure("C:V: copy %d MiB, verified" % copy_mib,
                 "cp, sync -d, sum -r of both",
                 lambda: b.quelm(copy_src, ["BIG.DAT"], copy_env,
                                 [(None, "c"), (b"-> ", "D:\\:V"),
                                  (None, "\r")], keep=True),
                 # QUELM commits the copy to the disk before it reads it
                 # back, so the peer writes it out too.
                 lambda: drain(["sh", "-c", "cp --preserve=timestamps \"$0\" "
                                "\"$1\" && sync -d \"$1\"/big.dat && "
                                "sum -r \"$0\" \"$1\"/big.dat",
                                big, copy_dst]),
                 check=check_copy, reset=clear_copy)

        def first_prompt():
            env = {"QUELM_DRIVES": "C=" + many_dir,
                   "QUELM_PRINTER": os.path.join(root, "printer.prn")}
            s = Session(binary, ["*.C"], cwd=many_dir, env=env, keep=True)
            t1 = s.wait_for(PROMPT)
            t = t1 - s.started
            s.finish()
            head = bytes(s.transcript)
            if b"%d files" % catalogued not in head:
                raise QuelmError("start-up did not catalogue %d files:\n%s"
                                 % (catalogued, head.decode("latin-1")[:600]))
            return t, head

        b.figure("first prompt, %d files (%d catalogued)" % (files, catalogued),
                 "ls -f", first_prompt, lambda: drain(["ls", "-f", many_dir]))
        clear_copy()

        cpu = "unknown CPU"
        with open("/proc/cpuinfo") as f:
            for line in f:
                if line.startswith("model name"):
                    cpu = line.split(":", 1)[1].strip()
                    break
        print("Measured on %s, %d CPUs (nproc), %s, %s; medians of %d runs; "
              "`%s`" % (cpu, len(os.sched_getaffinity(0)), platform.system(),
                        time.strftime("%Y-%m-%d"), runs, opts.command))
        print()
        print("| figure | QUELM | peer | peer time | QUELM / peer |")
        print("|---|---:|---|---:|---:|")
        for label, q, peer, p in b.rows:
            print("| %s | %s | `%s` | %s | %.2f |"
                  % (label, seconds(q), peer, seconds(p), q / p if p else 0.0))
    finally:
        if own_root:
            shutil.rmtree(root, ignore_errors=True)


if __name__ == "__main__":
    try:
        main()
    except QuelmError as e:
        print("bench: %s" % e, file=sys.stderr)
        sys.exit(1)
