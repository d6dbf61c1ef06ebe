"""Writes small tracker modules byte by byte.

Every module plays the same tune: a C major scale on channel 1 (a note every
8 rows) over two bass notes on channel 2, one 64-row pattern at speed 2 and
125 BPM, so 64 * 2 * 0.02 s = 2.56 s. The order list holds that one pattern
and nothing jumps, so the song ends after one pass.

The instrument is one looped 8-bit sine, 32 samples a period, 8 periods.
"""

import math
import struct

ROWS = 64
SPEED = 2
TEMPO = 125
CHANNELS = 4
SAMPLE_RATE = 8363  # C2SPD / C5Speed: the rate at each format's "middle C"

# (row, channel, semitones from middle C)
TUNE = [(row, 0, semis) for row, semis in
        zip(range(0, 64, 8), [0, 2, 4, 5, 7, 9, 11, 12])] + [(0, 1, -12), (32, 1, -5)]

# ProTracker periods for the octave the tune uses (C-3 in OpenMPT's naming).
MOD_PERIODS = {-12: 856, -5: 570, 0: 428, 2: 381, 4: 339, 5: 320, 7: 285, 9: 254, 11: 226, 12: 214}


def sine_sample(periods=8, length=32, amplitude=100):
    """Signed 8-bit values as a list of ints."""
    return [int(round(amplitude * math.sin(2 * math.pi * i / length))) for i in range(length * periods)]


def signed_bytes(values):
    return bytes(v & 0xFF for v in values)


def unsigned_bytes(values):
    return bytes((v + 128) & 0xFF for v in values)


def fixed(text, size):
    data = text.encode("ascii")[:size]
    return data + b"\0" * (size - len(data))


def tune_grid():
    """{(row, channel): semitones}"""
    return {(row, ch): semis for row, ch, semis in TUNE}


def pad16(data):
    return data + b"\0" * (-len(data) % 16)


# --- ProTracker MOD (M.K.) ---------------------------------------------------

def build_mod(title="Quavix MOD tune"):
    sample = sine_sample()
    out = bytearray(fixed(title, 20))
    out += fixed("sine", 22) + struct.pack(">HbBHH", len(sample) // 2, 0, 64, 0, len(sample) // 2)
    for _ in range(30):
        out += b"\0" * 22 + struct.pack(">HbBHH", 0, 0, 0, 0, 1)
    orders = [0] * 128
    out += bytes([1, 127]) + bytes(orders) + b"M.K."
    grid = tune_grid()
    for row in range(ROWS):
        for ch in range(CHANNELS):
            period, instr, effect, param = 0, 0, 0, 0
            if (row, ch) in grid:
                period, instr = MOD_PERIODS[grid[(row, ch)]], 1
            if row == 0 and ch == 0:
                effect, param = 0xF, SPEED  # MOD has no speed in its header
            out += bytes([(instr & 0xF0) | (period >> 8), period & 0xFF,
                          ((instr & 0x0F) << 4) | effect, param])
    out += signed_bytes(sample)
    return bytes(out)


# --- Scream Tracker 3 (S3M) --------------------------------------------------

def _s3m_pattern():
    grid = tune_grid()
    data = bytearray()
    for row in range(ROWS):
        for ch in range(CHANNELS):
            if (row, ch) in grid:
                note = 4 * 12 + grid[(row, ch)]  # C-4 plays at C2SPD
                data += bytes([0x20 | ch, ((note // 12) << 4) | (note % 12), 1])
        data += b"\0"
    return struct.pack("<H", len(data) + 2) + data


def build_s3m(title="Quavix S3M tune"):
    sample = sine_sample()
    orders = bytes([0, 0xFF])
    header = bytearray(fixed(title, 28))
    header += bytes([0x1A, 16, 0, 0])
    header += struct.pack("<HHHHHH", len(orders), 1, 1, 0, 0x1320, 2)
    header += b"SCRM"
    header += bytes([64, SPEED, TEMPO, 0x80 | 48, 16, 0]) + b"\0" * 8 + struct.pack("<H", 0)
    header += bytes([0, 8, 1, 9] + [0xFF] * 28)  # L1 R1 L2 R2, rest unused
    header += orders
    instr_pos = len(header) + 4
    instr_pos += -instr_pos % 16
    pattern_pos = instr_pos + 0x50
    pattern = _s3m_pattern()
    sample_pos = pattern_pos + len(pattern)
    sample_pos += -sample_pos % 16
    header += struct.pack("<HH", instr_pos // 16, pattern_pos // 16)
    header = pad16(header)
    assert len(header) == instr_pos

    seg = sample_pos // 16
    instr = bytearray([1]) + fixed("SINE.SMP", 12) + bytes([seg >> 16]) + struct.pack("<H", seg & 0xFFFF)
    instr += struct.pack("<IIIBBBBI", len(sample), 0, len(sample), 64, 0, 0, 1, SAMPLE_RATE)
    instr += b"\0" * 12 + fixed("sine", 28) + b"SCRS"
    assert len(instr) == 0x50
    out = pad16(bytes(header + instr + pattern))
    assert len(out) == sample_pos
    return out + unsigned_bytes(sample)  # Ffi 2: unsigned samples


# --- FastTracker 2 (XM 0x0104) -----------------------------------------------

def _xm_pattern():
    grid = tune_grid()
    data = bytearray()
    for row in range(ROWS):
        for ch in range(CHANNELS):
            if (row, ch) in grid:
                data += bytes([0x80 | 0x01 | 0x02, 49 + grid[(row, ch)], 1])  # 49 = C-4
            else:
                data += b"\x80"
    return struct.pack("<IBHH", 9, 0, ROWS, len(data)) + data


def build_xm(title="Quavix XM tune"):
    sample = sine_sample()
    out = bytearray(b"Extended Module: " + fixed(title, 20) + b"\x1A" + fixed("Quavix make-fixtures", 20))
    out += struct.pack("<H", 0x0104)
    orders = bytes([0]) + b"\0" * 255
    out += struct.pack("<IHHHHHHHH", 276, 1, 0, CHANNELS, 1, 1, 1, SPEED, TEMPO) + orders
    out += _xm_pattern()

    instr = bytearray(fixed("sine", 22)) + struct.pack("<BH", 0, 1)
    instr += struct.pack("<I", 40) + b"\0" * 96  # every note uses sample 0
    instr += b"\0" * 48 + b"\0" * 48  # no envelope points
    instr += bytes([0, 0, 0, 0, 0, 0, 0, 0, 0, 0])  # counts, sustain/loop points, types
    instr += bytes([0, 0, 0, 0]) + struct.pack("<H", 0) + b"\0" * 22
    instr = struct.pack("<I", len(instr) + 4) + instr
    assert len(instr) == 263
    out += instr
    # length, loop start, loop length, volume, finetune, type (forward loop),
    # panning, relative note, reserved, name
    out += struct.pack("<IIIBbBBbB", len(sample), 0, len(sample), 64, 0, 1, 128, 0, 0) + fixed("sine", 22)
    previous, deltas = 0, []
    for v in sample:
        deltas.append(v - previous)
        previous = v
    out += signed_bytes(deltas)
    return bytes(out)


# --- Impulse Tracker (IT, cmwt 0x0214, sample mode) --------------------------

def _it_pattern():
    grid = tune_grid()
    data = bytearray()
    for row in range(ROWS):
        for ch in range(CHANNELS):
            if (row, ch) in grid:
                # channel marker with a mask byte following; mask: note + instrument
                data += bytes([(ch + 1) | 0x80, 0x01 | 0x02, 60 + grid[(row, ch)], 1])  # 60 = C-5
        data += b"\0"
    return struct.pack("<HHI", len(data), ROWS, 0) + data


def build_it(title="Quavix IT tune"):
    sample = sine_sample()
    orders = bytes([0, 0xFF])
    header = bytearray(b"IMPM" + fixed(title, 26))
    header += struct.pack("<HHHHHHHHH", 0x1004, len(orders), 0, 1, 1, 0x0214, 0x0214, 0x0009, 0)
    header += bytes([128, 48, SPEED, TEMPO, 128, 0]) + struct.pack("<HII", 0, 0, 0)
    header += bytes([32] * CHANNELS + [32 | 128] * (64 - CHANNELS))  # centre; unused channels off
    header += bytes([64] * 64)
    assert len(header) == 0xC0
    header += orders
    sample_hdr_pos = len(header) + 4 + 4
    pattern_pos = sample_hdr_pos + 0x50
    pattern = _it_pattern()
    sample_pos = pattern_pos + len(pattern)
    header += struct.pack("<II", sample_hdr_pos, pattern_pos)

    smp = bytearray(b"IMPS" + fixed("SINE.SMP", 12))
    smp += bytes([0, 64, 0x01 | 0x10, 64])  # sample present + looped, full volumes
    smp += fixed("sine", 26) + bytes([0x01, 0])  # signed samples, no default pan
    smp += struct.pack("<IIIIIII", len(sample), 0, len(sample), SAMPLE_RATE, 0, 0, sample_pos)
    smp += bytes([0, 0, 0, 0])  # no auto-vibrato
    assert len(smp) == 0x50
    out = bytes(header + smp + pattern)
    assert len(out) == sample_pos
    return out + signed_bytes(sample)


# --- MultiTracker (MTM) ------------------------------------------------------

def _mtm_track(channel):
    grid = tune_grid()
    data = bytearray()
    for row in range(ROWS):
        note, instr, effect, param = 0, 0, 0, 0
        if (row, channel) in grid:
            note, instr = 24 + grid[(row, channel)], 1  # 24 = the octave played at C2SPD
        if row == 0 and channel == 0:
            effect, param = 0xF, SPEED  # no speed in the header either
        data += bytes([(note << 2) | (instr >> 4), ((instr & 0x0F) << 4) | effect, param])
    return bytes(data)


def build_mtm(title="Quavix MTM tune"):
    sample = sine_sample()
    tracks = [_mtm_track(0), _mtm_track(1)]
    out = bytearray(b"MTM\x10" + fixed(title, 20))
    out += struct.pack("<HBBHBBBB", len(tracks), 0, 0, 0, 1, 0, ROWS, CHANNELS)
    out += bytes([3, 12, 3, 12] + [7] * 28)
    out += fixed("sine", 22) + struct.pack("<IIIbBB", len(sample), 0, len(sample), 0, 64, 0)
    out += bytes([0]) + b"\0" * 127  # order list
    for t in tracks:
        out += t
    sequence = [1, 2] + [0] * 30  # track per channel; 0 is the implied empty track
    out += struct.pack("<32H", *sequence)
    out += unsigned_bytes(sample)
    return bytes(out)


# --- Unreal music package (UMX) ----------------------------------------------

def compact_index(value):
    """Unreal's variable-length signed integer."""
    sign = 0x80 if value < 0 else 0
    value = abs(value)
    first = sign | (value & 0x3F)
    value >>= 6
    if value:
        first |= 0x40
    out = bytearray([first])
    while value:
        b = value & 0x7F
        value >>= 7
        if value:
            b |= 0x80
        out.append(b)
    return bytes(out)


def build_umx(inner, inner_type="s3m", object_name="QuavixTune"):
    """Wraps a module in a minimal Unreal Tournament package (version 69):
    one exported object of the imported class Engine.Music."""
    version = 69
    names = [object_name, "None", "Core", "Engine", "Class", "Package", "Music", inner_type]
    idx = {n: i for i, n in enumerate(names)}
    name_table = bytearray()
    for n in names:
        raw = n.encode("ascii") + b"\0"
        name_table += compact_index(len(raw)) + raw + struct.pack("<I", 0x04070010)

    imports = bytearray()
    # 0: Class Engine.Music
    imports += compact_index(idx["Core"]) + compact_index(idx["Class"]) + struct.pack("<i", -2)
    imports += compact_index(idx["Music"])
    # 1: Package Engine
    imports += compact_index(idx["Core"]) + compact_index(idx["Package"]) + struct.pack("<i", 0)
    imports += compact_index(idx["Engine"])

    header_size = 36 + 16 + 4 + 8  # base header, GUID, one generation
    name_pos = header_size
    object_pos = name_pos + len(name_table)

    def object_data(end):
        body = compact_index(idx["None"])  # empty property list
        body += compact_index(idx[inner_type]) + struct.pack("<I", end)
        return body + compact_index(len(inner)) + inner

    # The object stores the file offset just past itself; its length does not
    # depend on that value's size, so two passes settle it.
    obj = object_data(0)
    obj = object_data(object_pos + len(obj))
    import_pos = object_pos + len(obj)
    export_pos = import_pos + len(imports)
    exports = compact_index(-1) + compact_index(0) + struct.pack("<i", 0)
    exports += compact_index(idx[object_name]) + struct.pack("<I", 0x00070004)
    exports += compact_index(len(obj)) + compact_index(object_pos)

    header = struct.pack("<IHHIIIIIII", 0x9E2A83C1, version, 0, 0x0001, len(names), name_pos,
                         1, export_pos, 2, import_pos)
    header += bytes(range(1, 17))  # package GUID
    header += struct.pack("<III", 1, 1, len(names))
    assert len(header) == header_size
    return bytes(header + name_table + obj + imports + exports)


ALL = {
    "tune.mod": build_mod,
    "tune.s3m": build_s3m,
    "tune.xm": build_xm,
    "tune.it": build_it,
    "tune.mtm": build_mtm,
    "tune.umx": lambda: build_umx(build_s3m("Quavix UMX tune")),
}


def write_all(folder):
    import os
    written = []
    for name, build in ALL.items():
        path = os.path.join(folder, name)
        with open(path, "wb") as f:
            f.write(build())
        written.append(path)
    return written
