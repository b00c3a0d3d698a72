#!/usr/bin/env python3
"""Checks the accompaniment pattern files and the instrument-name list in data/.

Every pattern line that the Composer reads must be exactly 32 step characters from
its table's alphabet; every line of every file must end with CR LF and be ASCII.
The section files (intro<n>.txt, fill<n>.txt, ending<n>.txt) hold a pattern's
lines and a bass line in one file, one bar long or, for an intro or an ending,
two (64 characters), every line as long as the first.
Exits non-zero and lists each fault when anything is wrong.

Usage: tools/check_patterns.py [DATA_DIR] [--show]
  --show  also prints each pattern as a step grid, with the notes of the C chord.
"""
import sys
from pathlib import Path

from fault_report import report

STEPS = 32
DRUM = set("!x-")
ACCENT = set("abc-")
GROUP_A = set("012345abcdef9x-")
GROUP_B = set("012abcx-")

# (file prefix, alphabets of the lines that are read, in order)
LAYOUT = {
    "d": [DRUM] * 4 + [ACCENT] * 2,
    "a": [GROUP_A] * 3,
    "b": [GROUP_B] * 3,
}
# Sections: (file name, most bars). Their lines: drums, accents, group A,
# group B, then the bass in group B's characters.
SECTIONS = [("intro", 2), ("fill", 1), ("ending", 2)]
SECTION_LAYOUT = [DRUM] * 4 + [ACCENT] * 2 + [GROUP_A] * 3 + [GROUP_B] * 4

ROW_NAMES = {
    "d": ["hi-hat", "snare", "bass drum", "crash", "hat accent", "snare accent"],
    "a": ["group A 1", "group A 2", "group A 3"],
    "b": ["group B 1", "group B 2", "group B 3"],
}
PATTERN_NAMES = ["Standard", "Funk", "Rock", "Ballad", "Metal"]

# Offsets of the chord-line characters: (chord tone index, added semitones).
CHORD_CHARS = {
    "0": (0, 60), "1": (1, 60), "2": (2, 60),
    "3": (0, 48), "4": (1, 48), "5": (2, 48),
    "a": (0, 72), "b": (1, 72), "c": (2, 72),
    "d": (0, 84), "e": (1, 84), "f": (2, 84),
    "9": (0, 74),
}
C_CHORD = (0, 4, 7)
NOTE_NAMES = ["C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"]


def split_crlf(raw, name, faults):
    """Returns the lines of raw, recording any line end that is not CR LF."""
    if not raw.endswith(b"\r\n"):
        faults.append(f"{name}: last line does not end with CR LF")
    body = raw[:-2] if raw.endswith(b"\r\n") else raw
    lines = body.split(b"\r\n")
    for number, line in enumerate(lines, 1):
        if b"\r" in line or b"\n" in line:
            faults.append(f"{name} line {number}: bare CR or LF")
        if any(byte > 127 for byte in line):
            faults.append(f"{name} line {number}: not ASCII")
    return [line.decode("ascii", "replace") for line in lines]


def check_pattern_file(path, prefix, faults, alphabets=None, max_bars=1):
    raw = path.read_bytes()
    lines = split_crlf(raw, path.name, faults)
    alphabets = alphabets or LAYOUT[prefix]
    if len(lines) < len(alphabets):
        faults.append(f"{path.name}: {len(lines)} lines, needs {len(alphabets)}")
        return []
    read = lines[: len(alphabets)]
    steps = 2 * STEPS if max_bars > 1 and len(read[0]) == 2 * STEPS else STEPS
    for number, (line, alphabet) in enumerate(zip(read, alphabets), 1):
        if len(line) != steps:
            faults.append(f"{path.name} line {number}: {len(line)} characters, not {steps}")
        stray = sorted(set(line) - alphabet)
        if stray:
            faults.append(f"{path.name} line {number}: characters {''.join(stray)!r} "
                          f"outside {''.join(sorted(alphabet))!r}")
    if len(lines) == len(alphabets):
        faults.append(f"{path.name}: no description after the pattern lines")
    return read


def check_instrument_names(path, faults):
    lines = split_crlf(path.read_bytes(), path.name, faults)
    if len(lines) != 128:
        faults.append(f"{path.name}: {len(lines)} names, not 128")
    for number, line in enumerate(lines, 1):
        if not line.strip() or line != line.strip():
            faults.append(f"{path.name} line {number}: empty or padded name {line!r}")


def note_name(note):
    return f"{NOTE_NAMES[note % 12]}{note // 12 - 1}"


def show(prefix, index, lines):
    print(f"{prefix}{index}.txt  ({PATTERN_NAMES[index]})")
    ruler = "".join("|" if s % 8 == 0 else ("." if s % 2 == 0 else " ") for s in range(STEPS))
    print(f"  {'':13} {ruler}")
    for name, line in zip(ROW_NAMES[prefix], lines):
        notes = ""
        if prefix != "d":
            struck = [(s, ch) for s, ch in enumerate(line) if ch in CHORD_CHARS]
            notes = " ".join(
                f"{s}:{note_name(C_CHORD[CHORD_CHARS[ch][0]] + CHORD_CHARS[ch][1])}"
                for s, ch in struck)
        print(f"  {name:13} {line}  {notes}")


def main(argv):
    args = [a for a in argv if not a.startswith("--")]
    data = Path(args[0]) if args else Path(__file__).resolve().parent.parent / "data"
    faults = []
    for index in range(5):
        for prefix in ("d", "a", "b"):
            path = data / f"{prefix}{index}.txt"
            if not path.is_file():
                faults.append(f"{path.name}: missing")
                continue
            lines = check_pattern_file(path, prefix, faults)
            if "--show" in argv and lines:
                show(prefix, index, lines)
    for index in range(5):
        for section, max_bars in SECTIONS:
            path = data / f"{section}{index}.txt"
            if not path.is_file():
                faults.append(f"{path.name}: missing")
                continue
            check_pattern_file(path, section, faults, SECTION_LAYOUT, max_bars)
    names = data / "ovd001.dat"
    if names.is_file():
        check_instrument_names(names, faults)
    else:
        faults.append("ovd001.dat: missing")
    files = 15 + 5 * len(SECTIONS) + 1
    summary = (f"{files - len({f.split(':')[0].split()[0] for f in faults})} files clean, "
               f"{len(faults)} faults")
    return report(faults, summary, summary)


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
