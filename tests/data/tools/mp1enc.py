"""A small MPEG-1 Layer I encoder, enough to make test fixtures.

No Debian package encodes Layer I, so the fixture is made here. The encoder
is plain and slow (pure Python, no psychoacoustic model):

- 32-band cosine-modulated (pseudo-QMF) analysis filterbank with the same
  structure the decoder's synthesis expects: 512-tap window, fold to 64,
  matrix with cos((2k+1)(i-16)pi/64). The prototype lowpass is our own
  Kaiser-windowed sinc, tuned so adjacent bands are power complementary;
  it is not the table from the standard, so reconstruction is near-perfect
  rather than bit-identical, which is plenty for a test tone.
- Scalefactor per band and channel from the peak of its 12 samples.
- Greedy bit allocation: give bits to whichever band has the highest
  remaining quantisation noise until the frame is full.

Output is stereo mode (no joint stereo), no CRC, 384 samples per frame.
"""

import math
import struct
import wave

SAMPLES_PER_FRAME = 384
BITRATES = [0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448]
RATES = {44100: 0, 48000: 1, 32000: 2}
# Scalefactor i is 2 * 2^(-i/3); index 63 is reserved.
SCALEFACTORS = [2.0 * 2.0 ** (-i / 3.0) for i in range(63)]
MAX_BITS = 15  # allocation code 14 -> 15 bits per sample; code 15 is forbidden


def _bessel_i0(x):
    total, term, k = 1.0, 1.0, 1
    while term > 1e-20 * total:
        term *= (x / (2.0 * k)) ** 2
        total += term
        k += 1
    return total


def _prototype(cutoff, beta=9.0):
    """511-tap lowpass centred on tap 256 (tap 0 is zero), DC gain 1."""
    taps = [0.0] * 512
    norm = _bessel_i0(beta)
    for n in range(1, 512):
        m = n - 256
        sinc = cutoff / math.pi if m == 0 else math.sin(cutoff * m) / (math.pi * m)
        r = m / 256.0
        taps[n] = sinc * _bessel_i0(beta * math.sqrt(max(0.0, 1.0 - r * r))) / norm
    total = sum(taps)
    return [t / total for t in taps]


def _gain_at(taps, omega):
    re = sum(t * math.cos(omega * (n - 256)) for n, t in enumerate(taps))
    return abs(re)


def analysis_window():
    """The C[] window: prototype scaled for unit passband gain of a band,
    with the sign flip every 64 taps that folding to 64 needs."""
    edge = math.pi / 64.0
    lo, hi = edge * 0.9, edge * 1.2
    # Power complementary at the band edge: |H(pi/64)| = 1/sqrt(2).
    for _ in range(40):
        mid = 0.5 * (lo + hi)
        if _gain_at(_prototype(mid), edge) < math.sqrt(0.5):
            lo = mid
        else:
            hi = mid
    taps = _prototype(0.5 * (lo + hi))
    # A band's filter is 2*h*cos(...), so a sine centred in a band comes out
    # of the analysis at its input amplitude.
    return [2.0 * t * (-1.0 if (n // 64) % 2 else 1.0) for n, t in enumerate(taps)]


class BitWriter:
    def __init__(self):
        self.bits = []

    def put(self, value, count):
        for i in range(count - 1, -1, -1):
            self.bits.append((value >> i) & 1)

    def to_bytes(self, length):
        bits = self.bits + [0] * (length * 8 - len(self.bits))
        if len(bits) > length * 8:
            raise ValueError("frame overflow")
        out = bytearray(length)
        for i, b in enumerate(bits):
            out[i >> 3] |= b << (7 - (i & 7))
        return bytes(out)


class Filterbank:
    def __init__(self, window):
        self.window = window
        self.history = [0.0] * 512  # history[0] is the newest sample
        self.matrix = [[math.cos((2 * k + 1) * (i - 16) * math.pi / 64.0) for i in range(64)]
                       for k in range(32)]

    def run(self, block):
        """32 new input samples (oldest first) -> 32 subband samples."""
        self.history = block[::-1] + self.history[:480]
        z = [c * x for c, x in zip(self.window, self.history)]
        y = [sum(z[i + 64 * j] for j in range(8)) for i in range(64)]
        return [sum(m * v for m, v in zip(row, y)) for row in self.matrix]


def _scalefactor_index(peak):
    for i in range(62, -1, -1):
        if SCALEFACTORS[i] >= peak:
            return i
    return 0


def _allocate(scf, budget):
    """scf[ch][sb] indices -> bits[ch][sb]; budget is in bits."""
    channels = len(scf)
    bits = [[0] * 32 for _ in range(channels)]
    while True:
        best, best_noise = None, None
        for ch in range(channels):
            for sb in range(32):
                b = bits[ch][sb]
                if b >= MAX_BITS:
                    continue
                cost = 12 * (2 if b == 0 else 1) + (6 if b == 0 else 0)
                if cost > budget:
                    continue
                level = 20.0 * math.log10(SCALEFACTORS[scf[ch][sb]])
                if level < -110.0:
                    continue  # nothing audible in this band
                noise = level - 6.02 * b
                if best_noise is None or noise > best_noise:
                    best, best_noise = (ch, sb, cost), noise
        if best is None:
            return bits
        ch, sb, cost = best
        bits[ch][sb] = 2 if bits[ch][sb] == 0 else bits[ch][sb] + 1
        budget -= cost


def _quantise(x, nb):
    levels = (1 << nb) - 2
    v = int(math.floor((x * ((1 << nb) - 1) + levels) / 2.0 + 0.5))
    return min(max(v, 0), levels)


def encode(channels_pcm, rate, bitrate_kbps):
    """channels_pcm: list of per-channel float lists in -1..1, equal length.
    Returns the Layer I stream as bytes; the input is padded with silence to
    whole frames."""
    channels = len(channels_pcm)
    if channels not in (1, 2):
        raise ValueError("mono or stereo only")
    frames = -(-len(channels_pcm[0]) // SAMPLES_PER_FRAME)
    window = analysis_window()
    banks = [Filterbank(window) for _ in range(channels)]
    br_index = BITRATES.index(bitrate_kbps)
    per_frame = 12 * bitrate_kbps * 1000
    slots, remainder = divmod(per_frame, rate)
    rest = 0
    mode = 0 if channels == 2 else 3
    out = bytearray()
    for f in range(frames):
        # subband[ch][s][sb]
        subband = []
        for ch in range(channels):
            pcm = channels_pcm[ch]
            rows = []
            for s in range(12):
                start = f * SAMPLES_PER_FRAME + s * 32
                block = pcm[start:start + 32]
                block = block + [0.0] * (32 - len(block))
                rows.append(banks[ch].run(block))
            subband.append(rows)
        rest += remainder
        padding = 1 if rest >= rate else 0
        if padding:
            rest -= rate
        length = (slots + padding) * 4
        scf = [[_scalefactor_index(max(abs(subband[ch][s][sb]) for s in range(12)))
                for sb in range(32)] for ch in range(channels)]
        budget = length * 8 - 32 - 32 * channels * 4
        bits = _allocate(scf, budget)

        w = BitWriter()
        w.put(0xFFF, 12)
        w.put(1, 1)  # MPEG-1
        w.put(3, 2)  # Layer I
        w.put(1, 1)  # no CRC
        w.put(br_index, 4)
        w.put(RATES[rate], 2)
        w.put(padding, 1)
        w.put(0, 1)  # private
        w.put(mode, 2)
        w.put(0, 2)  # mode extension
        w.put(0, 1)  # copyright
        w.put(1, 1)  # original
        w.put(0, 2)  # emphasis
        for sb in range(32):
            for ch in range(channels):
                nb = bits[ch][sb]
                w.put(nb - 1 if nb else 0, 4)
        for sb in range(32):
            for ch in range(channels):
                if bits[ch][sb]:
                    w.put(scf[ch][sb], 6)
        for s in range(12):
            for sb in range(32):
                for ch in range(channels):
                    nb = bits[ch][sb]
                    if nb:
                        x = subband[ch][s][sb] / SCALEFACTORS[scf[ch][sb]]
                        w.put(_quantise(x, nb), nb)
        out += w.to_bytes(length)
    return bytes(out)


def read_wav(path):
    """16-bit PCM WAV -> (list of per-channel float lists, rate)."""
    with wave.open(path, "rb") as wf:
        if wf.getsampwidth() != 2:
            raise ValueError("16-bit WAV only")
        channels, rate = wf.getnchannels(), wf.getframerate()
        raw = wf.readframes(wf.getnframes())
    values = struct.unpack("<%dh" % (len(raw) // 2), raw)
    return [[v / 32768.0 for v in values[c::channels]] for c in range(channels)], rate


def encode_wav(wav_path, out_path, bitrate_kbps=192):
    pcm, rate = read_wav(wav_path)
    data = encode(pcm, rate, bitrate_kbps)
    with open(out_path, "wb") as f:
        f.write(data)
    return len(data)


if __name__ == "__main__":
    import sys
    if len(sys.argv) not in (3, 4):
        sys.exit("usage: mp1enc.py in.wav out.mp1 [kbit/s]")
    encode_wav(sys.argv[1], sys.argv[2], int(sys.argv[3]) if len(sys.argv) == 4 else 192)
