"""The smallest imploded stream: shared by the archiver's test fixtures and
its fuzzing seeds."""


def implode_literals(data):
    """Method 6 with two trees and a 4K window, every byte a literal: the
    length and distance trees (64 codes of 6 bits each) and then a 1 bit
    and the byte's 8 bits for each byte."""
    tree = bytes([3, 0xF5, 0xF5, 0xF5, 0xF5])
    out = bytearray(tree * 2)
    bits = count = 0
    for b in data:
        bits |= (1 | b << 1) << count
        count += 9
        while count >= 8:
            out.append(bits & 0xFF)
            bits >>= 8
            count -= 8
    if count:
        out.append(bits & 0xFF)
    return bytes(out)
