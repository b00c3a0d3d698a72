#!/usr/bin/env python3
"""Exports song files with orvane-song and reads the Standard MIDI Files back
with mido, a reader that shares nothing with ours. Each song's ON and OFF lines
must come back as the messages the Player sends for them (a program change
and a note on; a note on with velocity 0), on their channel's own track, at
their time within one tick (960 ticks a second). A file ends every note it
starts: an OFF that ends no strike of its note is left out, and every strike
still sounding is ended at the time of the song's last line, by note. Read
back as it is, every track ends each note on with a note off of its own and
has no note off before a note on.

usage: midi_readback.py ORVANE_SONG OUTPUT_FOLDER SONG.ovs...
Exits 77 (skipped) when mido is not installed."""

import os
import struct
import subprocess
import sys

try:
    import mido
except ImportError:
    print("SKIP: python3-mido is not installed (apt-get install python3-mido)")
    sys.exit(77)

TICKS_PER_SECOND = 960


def single(value):
    """The song's times are single precision, as the Player reads them."""
    return struct.unpack("f", struct.pack("f", value))[0]


def expected_tracks(song):
    """{channel: [(seconds, message fields), ...]} in file order. The Player
    sends the lines one after the other, so a line never sounds before the
    line above it (of any kind), nor before the start."""
    events = []
    latest = 0.0
    with open(song, encoding="ascii", newline="") as f:
        for line in f.read().split("\r\n"):
            fields = line.split("\t")
            if len(fields) < 3:
                continue
            latest = max(latest, single(float(fields[0])))
            if fields[1] not in ("ON", "OFF"):
                continue
            seconds = latest
            channel = int(fields[2])
            if fields[1] == "ON":
                program, note, velocity = map(int, fields[3:6])
                messages = [("program_change", program), ("note_on", note, velocity)]
            else:
                messages = [("note_on", int(fields[3]), 0)]
            events.append((seconds, channel, messages))
    tracks = {}
    strikes = {}  # (channel, note): note ons not yet ended
    for seconds, channel, messages in events:
        for m in messages:
            if m[0] == "note_on":
                key = (channel, m[1])
                if m[2] > 0:
                    strikes[key] = strikes.get(key, 0) + 1
                elif strikes.get(key, 0) > 0:
                    strikes[key] -= 1
                else:
                    continue
            tracks.setdefault(channel, []).append((seconds, m))
    for (channel, note), count in sorted(strikes.items()):
        tracks[channel].extend([(latest, ("note_on", note, 0))] * count)
    return tracks


def balance(messages):
    """How many note ons a track's messages start, and what is wrong with
    their note offs: offs of notes not sounding, notes left sounding."""
    sounding, started, stray = {}, 0, 0
    for _, m in messages:
        if m[0] != "note_on":
            continue
        if m[2] > 0:
            sounding[m[1]] = sounding.get(m[1], 0) + 1
            started += 1
        elif sounding.get(m[1], 0) > 0:
            sounding[m[1]] -= 1
        else:
            stray += 1
    return started, stray, sum(sounding.values())


def read_track(track):
    """The channel messages of a track with their absolute ticks, its name and
    the channels it uses."""
    tick, name, messages, channels = 0, None, [], set()
    for msg in track:
        tick += msg.time
        if msg.type == "track_name":
            name = msg.name
        elif msg.type == "program_change":
            messages.append((tick, ("program_change", msg.program)))
            channels.add(msg.channel)
        elif msg.type in ("note_on", "note_off"):
            velocity = msg.velocity if msg.type == "note_on" else 0
            messages.append((tick, ("note_on", msg.note, velocity)))
            channels.add(msg.channel)
        elif not msg.is_meta:
            messages.append((tick, (msg.type,)))
    return name, messages, channels


def check(tool, song, out):
    problems = []
    run = subprocess.run([tool, "midi", song, out], capture_output=True, text=True)
    if run.returncode != 0:
        return [f"orvane-song exited {run.returncode}: {run.stderr.strip()}"]
    midi = mido.MidiFile(out)
    if midi.type != 1 or midi.ticks_per_beat != 480:
        problems.append(f"type {midi.type}, {midi.ticks_per_beat} ticks per beat")
    tempos = [m.tempo for m in midi.tracks[0] if m.type == "set_tempo"]
    if tempos != [500000]:
        problems.append(f"tempo track holds tempos {tempos}")
    if read_track(midi.tracks[0])[1]:
        problems.append("the tempo track holds channel messages")
    expected = expected_tracks(song)
    if len(midi.tracks) != len(expected) + 1:
        problems.append(f"{len(midi.tracks)} tracks for {len(expected)} channels")
    notes = 0
    for track, channel in zip(midi.tracks[1:], sorted(expected)):
        name, got, channels = read_track(track)
        started, stray, left = balance(got)
        notes += started
        if stray or left:
            problems.append(f"channel {channel}: {stray} note offs of notes not sounding, "
                            f"{left} notes left sounding")
        want = expected[channel]
        if name != f"Channel {channel}" or channels != {channel}:
            problems.append(f"track {name!r} for channel {channel} uses channels {channels}")
        if [m for _, m in got] != [m for _, m in want]:
            problems.append(f"channel {channel}: messages {[m for _, m in got]}, "
                            f"expected {[m for _, m in want]}")
            continue
        for (tick, message), (seconds, _) in zip(got, want):
            if abs(tick - seconds * TICKS_PER_SECOND) > 1:
                problems.append(f"channel {channel}: {message} at tick {tick}, "
                                f"its time is {seconds} s")
    if not problems:
        print(f"{os.path.basename(song)}: {notes} notes on {len(midi.tracks) - 1} tracks, "
              "each ended, no note off without its note")
    return problems


def main():
    tool, folder, songs = sys.argv[1], sys.argv[2], sys.argv[3:]
    os.makedirs(folder, exist_ok=True)
    failed = 0
    for song in songs:
        out = os.path.join(folder, os.path.basename(song) + ".mid")
        problems = check(tool, song, out)
        for p in problems:
            print(f"{os.path.basename(song)}: {p}")
        failed += bool(problems)
    print(f"{len(songs) - failed} passed, {failed} failed")
    sys.exit(1 if failed else 0)


if __name__ == "__main__":
    main()
