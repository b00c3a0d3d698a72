#!/usr/bin/env python3
"""Fails unless every text in the code has a finished English translation.

    check_translations.py LUPDATE TS_FILE SOURCES_LIST WORK_DIR [LUPDATE_OPTION...]

Runs lupdate over the sources named in SOURCES_LIST into a copy of TS_FILE:
a text the code shows but the .ts lacks comes out unfinished there, a text the
code no longer has comes out vanished. Also checks the .ts as committed, that
each translation keeps the %1, %2, ... of its source text, and that no tr()
sits in a class without Q_OBJECT.
"""
import re
import shutil
import subprocess
import sys
import xml.etree.ElementTree as ET
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent.parent.parent / "tools"))
from fault_report import report  # noqa: E402


def messages(ts_path):
    for context in ET.parse(ts_path).getroot().iter("context"):
        name = context.findtext("name")
        for message in context.iter("message"):
            translation = message.find("translation")
            yield name, message.findtext("source") or "", translation


def problems(ts_path):
    found = []
    for context, source, translation in messages(ts_path):
        kind = translation.get("type") if translation is not None else "missing"
        text = translation.text if translation is not None else None
        where = f"{context}: {source!r}"
        if kind in ("vanished", "obsolete"):
            found.append(f"no longer in the code (run the update_translations target): {where}")
        elif kind == "unfinished" or kind == "missing" or not text:
            found.append(f"no finished English translation: {where}")
        elif sorted(re.findall(r"%\d", source)) != sorted(re.findall(r"%\d", text)):
            found.append(f"placeholders differ from the source text: {where} -> {text!r}")
    return found


def main():
    lupdate, ts_file, sources, work = sys.argv[1:5]
    options = sys.argv[5:]
    work_dir = Path(work)
    work_dir.mkdir(parents=True, exist_ok=True)

    committed = problems(ts_file)
    copy = work_dir / Path(ts_file).name
    shutil.copyfile(ts_file, copy)
    run = subprocess.run([lupdate, *options, f"@{sources}", "-ts", str(copy)],
                         capture_output=True, text=True)
    if run.returncode != 0:
        print(run.stdout + run.stderr)
        print("lupdate failed")
        return 1
    updated = problems(copy)
    # tr() of a class without Q_OBJECT looks in the context "QObject" at run
    # time (the program is built without moc), so its text is never translated.
    no_moc = [f"tr() in a class without Q_OBJECT, use TrQ: {line.strip()}"
              for line in (run.stdout + run.stderr).splitlines()
              if "lacks Q_OBJECT macro" in line]

    found = sorted(set(committed) | set(updated) | set(no_moc))
    return report(found, f"{len(found)} problem(s) in {ts_file}",
                  "every text has its English translation")


if __name__ == "__main__":
    sys.exit(main())
