"""The short session shown in README.md, played on the real binary.

It builds a small directory (five files with fixed dates, and a
subdirectory BACKUP), starts quelm there, steps, tags two files, mass-copies
them into BACKUP with verification, views a file and exits, each key sent
only once the program waits for it.  The output is rendered as a terminal
shows it (CR, backspace, tabs) and compared with the transcript block of the
README, the free-space figures aside, since they belong to the machine.

  readme_session.py BINARY README            compare; exit 1 on a difference
  readme_session.py BINARY README --print    print the rendered session
"""

import os
import re
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "bench"))
from quelm_keys import PROMPT, Session  # noqa: E402

KEYS = [(PROMPT, " "), (PROMPT, "t"), (PROMPT, "t"), (PROMPT, "m"),
        (b"-> ", "BACKUP:V\r"), (PROMPT, "v")]
BEGIN = "<!-- session: tests/package/readme_session.py -->"
END = "<!-- /session -->"


def stamp(path, when):
    t = time.mktime(time.strptime(when, "%Y-%m-%d %H:%M"))
    os.utime(path, (t, t))


def make_directory(root):
    os.mkdir(os.path.join(root, "backup"))
    files = [
        ("notes.txt", b"Shopping list\r\n- bread\r\n- milk\r\n- coffee\r\n",
         "2026-12-01 09:30"),
        ("budget.xls", bytes(range(256)) * 19 + bytes(136), "2026-11-15 14:05"),
        ("report.doc", b"\x00\x01" * 6000, "2026-12-18 17:45"),
        ("readme", b"QUELM demo directory.\n", "2026-10-02 08:00"),
        ("longfilename.text", b"x" * 3000, "2026-10-02 08:00"),
    ]
    for name, data, when in files:
        path = os.path.join(root, name)
        with open(path, "wb") as f:
            f.write(data)
        stamp(path, when)


def render(data):
    """The screen of a teletype: CR to column 0, BS one column left, LF one
    line down in the same column, TAB to the next multiple of 8."""
    lines, line, col = [], [], 0
    for byte in data:
        c = chr(byte)
        if c == "\r":
            col = 0
        elif c == "\b":
            col = max(0, col - 1)
        elif c == "\n":
            lines.append("".join(line).rstrip())
            line = [" "] * col
        elif c == "\t":
            col = (col // 8 + 1) * 8
        elif c == "\a":
            pass
        else:
            while len(line) <= col:
                line.append(" ")
            line[col] = c
            col += 1
    if line:
        lines.append("".join(line).rstrip())
    return "\n".join(lines).strip("\n") + "\n"


def play(binary):
    with tempfile.TemporaryDirectory() as root:
        make_directory(root)
        s = Session(binary, [], cwd=root, timeout=30,
                    env={"QUELM_PRINTER": os.devnull,
                         "QUELM_DRIVES": "C=" + root},
                    keep=True)
        for wait, keys in KEYS:
            s.wait_for(wait)
            s.send(keys)
        s.wait_for(PROMPT)
        status = s.finish()
        copies = sorted(os.listdir(os.path.join(root, "backup")))
    return status, render(bytes(s.transcript)), copies


def mask(text):
    return re.sub(r"-?\d+ bytes free \(-?\d+K\)", "N bytes free (NK)", text)


def main():
    binary, readme = os.path.abspath(sys.argv[1]), sys.argv[2]
    status, screen, copies = play(binary)
    if len(sys.argv) > 3 and sys.argv[3] == "--print":
        sys.stdout.write(screen)
        return 0
    if status != 0:
        print("quelm ended with status %d" % status)
        return 1
    if copies != ["longfilename.text", "notes.txt"]:
        print("BACKUP holds %s after the mass copy" % copies)
        return 1
    with open(readme, encoding="utf-8") as f:
        text = f.read()
    try:
        block = text.split(BEGIN, 1)[1].split(END, 1)[0]
        block = block.split("```", 2)[1].split("\n", 1)[1]
    except IndexError:
        print("README.md has no session block")
        return 1
    if mask(block) != mask(screen):
        print("README.md's session differs from the program's output:")
        import difflib
        sys.stdout.writelines(difflib.unified_diff(
            mask(block).splitlines(True), mask(screen).splitlines(True),
            "README.md", "quelm"))
        return 1
    print("README.md's session is the program's own")
    return 0


if __name__ == "__main__":
    sys.exit(main())
