"""Prints a MIDI file's resolution and its notes as mido reads them.

Line 1: the ticks per quarter note. Then one line per finished note, in the
order the notes end: track start end channel key velocity. A note ends at a
Note Off, a Note On of velocity 0, or All Sound Off / All Notes Off on its
channel (in key order).
"""
import sys

import mido


def main(path):
    midi = mido.MidiFile(path)
    print(midi.ticks_per_beat)
    for index, track in enumerate(midi.tracks):
        tick = 0
        sounding = {}

        def finish(channel, key):
            start, velocity = sounding.pop((channel, key))
            print(index, start, tick, channel, key, velocity)

        for message in track:
            tick += message.time
            if message.type == "note_on" and message.velocity > 0:
                sounding[(message.channel, message.note)] = (tick, message.velocity)
            elif message.type in ("note_on", "note_off"):
                if (message.channel, message.note) in sounding:
                    finish(message.channel, message.note)
            elif message.type == "control_change" and message.control in (120, 123):
                for channel, key in sorted(k for k in sounding if k[0] == message.channel):
                    finish(channel, key)


if __name__ == "__main__":
    main(sys.argv[1])
