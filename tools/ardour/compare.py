#!/usr/bin/env python3
"""Compares an export with the stem tool's stem with swells, channel by channel (a mono reference
stands for every channel): the largest difference where they line up as they are, and the offset
at which they line up best (in samples, within the range given), so that a host's latency
compensation can be read off.
Usage: compare.py EXPORT.wav TOOL.wav [SEARCH_SAMPLES]
"""
import struct
import sys


def read_wav(path):
    data = open(path, 'rb').read()
    assert data[:4] == b'RIFF' and data[8:12] == b'WAVE', path + ' is not a WAV file'
    at, fmt, samples = 12, None, None
    while at + 8 <= len(data):
        chunk, size = data[at:at + 4], struct.unpack_from('<I', data, at + 4)[0]
        body = data[at + 8:at + 8 + size]
        if chunk == b'fmt ':
            tag, channels, rate = struct.unpack_from('<HHI', body, 0)
            bits = struct.unpack_from('<H', body, 14)[0]
            if tag == 0xFFFE:
                tag = struct.unpack_from('<H', body, 24)[0]
            fmt = (tag, channels, rate, bits)
        elif chunk == b'data':
            samples = body
        at += 8 + size + (size & 1)
    tag, channels, rate, bits = fmt
    width = bits // 8
    count = len(samples) // width
    if tag == 3:
        values = struct.unpack('<%df' % count, samples[:count * 4])
    elif width == 3:
        values = [int.from_bytes(samples[i:i + 3], 'little', signed=True) / 8388608.0 for i in range(0, count * 3, 3)]
    elif width == 2:
        values = [v / 32768.0 for v in struct.unpack('<%dh' % count, samples[:count * 2])]
    else:
        values = [v / 2147483648.0 for v in struct.unpack('<%di' % count, samples[:count * 4])]
    return rate, [list(values[c::channels]) for c in range(channels)]


def largest_difference(a, b, lag, length, first=0):
    worst = 0.0
    for i in range(first, min(len(b), first + length)):
        j = i + lag
        x = a[j] if 0 <= j < len(a) else 0.0
        worst = max(worst, abs(x - b[i]))
    return worst


def best_lag(a, b, search):
    # Envelopes in 64-sample steps first, then the exact offset near the best step.
    step = 64
    env = lambda s: [sum(abs(v) for v in s[i:i + step]) for i in range(0, len(s), step)]
    ea, eb = env(a), env(b)
    def score(lag_steps):
        return sum(ea[i + lag_steps] * eb[i] for i in range(len(eb)) if 0 <= i + lag_steps < len(ea))
    coarse = max(range(-search // step, search // step + 1), key=score) * step
    # The exact offset, judged around the reference's loudest sample.
    peak = max(range(len(b)), key=lambda i: abs(b[i]))
    first = max(0, peak - 4096)
    return min(range(coarse - step, coarse + step + 1), key=lambda lag: largest_difference(a, b, lag, 8192, first))


def main():
    export_rate, exported = read_wav(sys.argv[1])
    tool_rate, tool = read_wav(sys.argv[2])
    search = int(sys.argv[3]) if len(sys.argv) > 3 else 48000 * 8
    assert export_rate == tool_rate, 'the rates differ'
    length = len(tool[0])
    lag = best_lag(exported[0], tool[0], search)
    print('export: %d channels, %d samples; stem tool: %d channels, %d samples at %d Hz'
          % (len(exported), len(exported[0]), len(tool), length, tool_rate))
    print('best offset: %d samples (%.3f s)' % (lag, lag / tool_rate))
    worst = 0.0
    for c, channel in enumerate(exported):
        reference = tool[min(c, len(tool) - 1)]
        as_exported = largest_difference(channel, reference, 0, length)
        worst = max(worst, as_exported)
        print('channel %d: largest difference %.3g as exported, %.3g at the best offset'
              % (c + 1, as_exported, largest_difference(channel, reference, lag, length)))
    print('lines up with the stem tool: %s' % ('yes' if worst <= 1e-5 else 'no'))
    return 0 if worst <= 1e-5 else 1


if __name__ == '__main__':
    sys.exit(main())
