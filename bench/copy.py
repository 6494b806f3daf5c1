"""Times QUELM's C and C:V against the same work done by standard tools,
side by side in one run.

  C    against  cp --preserve=timestamps SRC DST
  C:V  against  cp --preserve=timestamps SRC DST; sync -d DST/big.dat;
                sum -r SRC; sum -r DST/big.dat

Each figure is measured BENCH_RUNS times after one warm-up round, QUELM and
its peer alternating, with the destination emptied before every run so that
C asks no question.  QUELM is timed from the Enter that ends the typed
destination to the prompt after the copy; a peer from its start to its exit.
Prints the medians and their ratios, and for reference dd with QUELM's
block size against cp: the floor of a copy through a 20480-byte buffer.  BENCH_COPY_MIB (256) sets the size,
BENCH_DIR the directory to work in (a fresh one under /tmp by default).
"""

import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from quelm_keys import PROMPT, QuelmError, Session  # noqa: E402

MIB = 1 << 20


def run_quelm(binary, src, dst, destination, printer):
    env = {"QUELM_DRIVES": "C=%s;D=%s" % (src, dst), "QUELM_PRINTER": printer}
    s = Session(binary, ["BIG.DAT"], cwd=src, env=env, keep=True)
    s.wait_for(PROMPT)
    s.send("c")
    s.wait_for(b"to drive -> ")
    s.send(destination)
    t0 = s.send("\r")
    t1 = s.wait_for(PROMPT)
    if s.finish() != 0:
        raise QuelmError("quelm did not end cleanly")
    text = bytes(s.transcript)
    if b"  Done" not in text:
        raise QuelmError("the copy did not report Done:\n"
                         + text.decode("latin-1")[-400:])
    return t1 - t0


def run_peer(argv):
    t0 = time.perf_counter()
    subprocess.run(argv, check=True, stdout=subprocess.DEVNULL)
    return time.perf_counter() - t0


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--binary", required=True)
    opts = parser.parse_args()
    binary = os.path.abspath(opts.binary)
    mib = int(os.environ.get("BENCH_COPY_MIB") or 256)
    runs = int(os.environ.get("BENCH_RUNS") or 5)
    own_dir = not os.environ.get("BENCH_DIR")
    root = os.environ.get("BENCH_DIR") or tempfile.mkdtemp(prefix="quelm_copy_bench_")
    src = os.path.join(root, "src")
    dst = os.path.join(root, "dst")
    os.makedirs(src, exist_ok=True)
    os.makedirs(dst, exist_ok=True)
    big = os.path.join(src, "big.dat")
    copied = os.path.join(dst, "big.dat")
    printer = os.path.join(root, "printer.prn")
    try:
        with open(big, "wb") as f:
            for _ in range(mib):
                f.write(os.urandom(MIB))

        def clear():
            for name in os.listdir(dst):
                os.unlink(os.path.join(dst, name))

        def check():
            a, b = os.stat(big), os.stat(copied)
            if a.st_size != b.st_size or abs(a.st_mtime - b.st_mtime) >= 2:
                raise QuelmError("the copy differs in size or time")

        cp = ["cp", "--preserve=timestamps", big, dst]
        cases = [
            ("C", "D:\\", cp),
            ("C:V", "D:\\:V",
             ["sh", "-c", 'cp --preserve=timestamps "$0" "$1" && sync -d "$2" '
              '&& sum -r "$0" && sum -r "$2"', big, dst, copied]),
        ]
        rows = []
        # The floor of any copy that moves 20480-byte blocks through user
        # space, as QUELM's does: dd with that block size, against cp.
        floor = []
        for i in range(runs + 1):
            clear()
            td = run_peer(["dd", "if=" + big, "of=" + copied, "bs=20480", "status=none"])
            clear()
            tp = run_peer(cp)
            if i > 0:
                floor.append((td, tp))
        for label, destination, peer in cases:
            qs, ps = [], []
            for i in range(runs + 1):
                clear()
                tq = run_quelm(binary, src, dst, destination, printer)
                check()
                clear()
                tp = run_peer(peer)
                check()
                print("  %-4s run %d: quelm %.3f s, peer %.3f s" % (label, i, tq, tp),
                      file=sys.stderr)
                if i > 0:
                    qs.append(tq)
                    ps.append(tp)
            rows.append((label, statistics.median(qs), statistics.median(ps)))
        clear()
        print("| %d MiB | QUELM | standard tools | ratio |" % mib)
        print("|---|---|---|---|")
        for label, q, p in rows:
            print("| %s | %.3f s | %.3f s | %.2f |" % (label, q, p, q / p))
        d = statistics.median(t for t, _ in floor)
        c = statistics.median(t for _, t in floor)
        print("| (dd bs=20480, for reference) | %.3f s | %.3f s | %.2f |" % (d, c, d / c))
    finally:
        if own_dir:
            shutil.rmtree(root, ignore_errors=True)


if __name__ == "__main__":
    main()
