#!/usr/bin/env python3
"""Writes the alert sound Tada.wav: a short two-note chime (16-bit PCM mono).

Usage: scripts/make-chime.py [OUTPUT]   (default: dados.template/Tada.wav)
The output depends only on this script, so running it again gives the same file.
"""
import math
import struct
import sys
import wave

RATE = 22050


def note(freq, start, length, samples):
    """Adds a sine note with a quick attack and an exponential decay."""
    first = int(start * RATE)
    for i in range(int(length * RATE)):
        t = i / RATE
        envelope = min(1.0, t / 0.005) * math.exp(-t * 5.0)
        # A little of the octave above gives the tone its bell colour.
        value = math.sin(2 * math.pi * freq * t) + 0.3 * math.sin(2 * math.pi * 2 * freq * t)
        samples[first + i] += 0.45 * envelope * value


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else "dados.template/Tada.wav"
    total = 0.9
    samples = [0.0] * int(total * RATE)
    note(784.0, 0.0, 0.6, samples)     # G5
    note(1046.5, 0.15, 0.75, samples)  # C6
    peak = max(abs(s) for s in samples)
    with wave.open(out, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(RATE)
        w.writeframes(b"".join(struct.pack("<h", int(32000 * s / peak)) for s in samples))


if __name__ == "__main__":
    main()
