"""The sessions shown in README.md, played on the real binary.

The short session builds a small directory (five files with fixed dates,
and a subdirectory BACKUP), starts quelm there, steps, tags two files,
mass-copies them into BACKUP with verification, views a file and exits.
First steps starts quelm without its menu on a directory of letters, with
a second drive D, tags two files, mass-copies them to D: with verification
and exits.  Each key is sent only once the program waits for it.  The
output is rendered as a terminal shows it (CR, backspace, tabs) and
compared with the README's transcript block of the session, the
free-space figures aside, since they belong to the machine.

  readme_session.py BINARY README            compare; exit 1 on a difference
  readme_session.py BINARY README --print    print the rendered sessions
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
FIRST_KEYS = [(PROMPT, "t"), (PROMPT, "t"), (PROMPT, "m"), (b"-> ", "D::V\r")]
FIRST_BEGIN = "<!-- session first-steps: tests/package/readme_session.py -->"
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


def make_letters(root):
    os.mkdir(os.path.join(root, "stick"))
    letters = os.path.join(root, "letters")
    os.mkdir(letters)
    files = [
        ("letter-to-ann.txt", b"Dear Ann,\r\nthank you for the photos.\r\n",
         "2026-12-14 19:20"),
        ("shopping.txt", b"bread\nmilk\ncoffee\n", "2026-12-19 08:10"),
        ("sums.xls", bytes(range(256)) * 24, "2026-11-30 16:45"),
    ]
    for name, data, when in files:
        path = os.path.join(letters, name)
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


# Each session: its transcript's marker, how its directory is made, where
# quelm starts, its drives, arguments and keys, and the directory whose
# files the mass copy must leave (relative to the scratch root).
SESSIONS = [
    {"begin": BEGIN, "make": make_directory, "cwd": ".", "drives": "C=.",
     "args": [], "keys": KEYS, "copies_in": "backup",
     "copies": ["longfilename.text", "notes.txt"]},
    {"begin": FIRST_BEGIN, "make": make_letters, "cwd": "letters",
     "drives": "C=letters;D=stick", "args": ["-/"], "keys": FIRST_KEYS,
     "copies_in": "stick", "copies": ["letter-to-ann.txt", "shopping.txt"]},
]


def play(binary, session):
    with tempfile.TemporaryDirectory() as root:
        session["make"](root)
        drives = ";".join(letter + "=" + os.path.normpath(os.path.join(root, place))
                          for letter, place in (d.split("=") for d in session["drives"].split(";")))
        s = Session(binary, session["args"],
                    cwd=os.path.join(root, session["cwd"]), timeout=30,
                    env={"QUELM_PRINTER": os.devnull,
                         "QUELM_DRIVES": drives},
                    keep=True)
        for wait, keys in session["keys"]:
            s.wait_for(wait)
            s.send(keys)
        s.wait_for(PROMPT)
        status = s.finish()
        copies = sorted(os.listdir(os.path.join(root, session["copies_in"])))
    return status, render(bytes(s.transcript)), copies


def mask(text):
    return re.sub(r"-?\d+ bytes free \(-?\d+K\)", "N bytes free (NK)", text)


def check(binary, text, session):
    status, screen, copies = play(binary, session)
    name = session["begin"]
    if status != 0:
        print("%s: quelm ended with status %d" % (name, status))
        return 1
    if copies != session["copies"]:
        print("%s: %s holds %s after the mass copy" % (name, session["copies_in"], copies))
        return 1
    try:
        block = text.split(session["begin"], 1)[1].split(END, 1)[0]
        block = block.split("```", 2)[1].split("\n", 1)[1]
    except IndexError:
        print("README.md has no block %s" % name)
        return 1
    if mask(block) != mask(screen):
        print("README.md's session %s differs from the program's output:" % name)
        import difflib
        sys.stdout.writelines(difflib.unified_diff(
            mask(block).splitlines(True), mask(screen).splitlines(True),
            "README.md", "quelm"))
        return 1
    return 0


def main():
    binary, readme = os.path.abspath(sys.argv[1]), sys.argv[2]
    if len(sys.argv) > 3 and sys.argv[3] == "--print":
        for session in SESSIONS:
            sys.stdout.write(session["begin"] + "\n" + play(binary, session)[1])
        return 0
    with open(readme, encoding="utf-8") as f:
        text = f.read()
    failed = 0
    for session in SESSIONS:
        failed |= check(binary, text, session)
    if failed:
        return 1
    print("README.md's sessions are the program's own")
    return 0


if __name__ == "__main__":
    sys.exit(main())
