#!/usr/bin/env python3
"""Makes the busy window's animation, resource 177: a looping GIF of
258 x 33 pixels (the animation control's 172 x 20 dialog units) in which a
band of three dark squares runs along a row of twelve light ones. The
background is transparent. Run by hand; the output is committed beside this
script."""
import struct

WIDTH, HEIGHT = 258, 33
SQUARES, SIDE, GAP = 12, 16, 4
LEFT = (WIDTH - (SQUARES * (SIDE + GAP) - GAP)) // 2
TOP = (HEIGHT - SIDE) // 2
BAND = 3
DELAY_CS = 10
# 0 transparent, 1 light square, 2 dark square, 3 the band's edge.
PALETTE = [(255, 255, 255), (190, 208, 232), (28, 76, 160), (96, 140, 204)]


def frame(step):
    """Colour indexes of one frame, top row first; the band's head is at
    square step - 1 and it enters and leaves the row."""
    head = step - 1
    pixels = []
    for y in range(HEIGHT):
        for x in range(WIDTH):
            index = 0
            column = x - LEFT
            if TOP <= y < TOP + SIDE and 0 <= column and column % (SIDE + GAP) < SIDE:
                square = column // (SIDE + GAP)
                if square < SQUARES:
                    distance = head - square
                    index = 2 if distance == 0 else 3 if 0 < distance < BAND else 1
            pixels.append(index)
    return pixels


def lzw(pixels, min_size):
    """GIF's variable-width LZW, packed least significant bit first."""
    clear, end = 1 << min_size, (1 << min_size) + 1
    table = {(i,): i for i in range(clear)}
    size, next_code = min_size + 1, end + 1
    out, bits, count = bytearray(), 0, 0

    def emit(code):
        nonlocal bits, count
        bits |= code << count
        count += size
        while count >= 8:
            out.append(bits & 0xFF)
            bits >>= 8
            count -= 8

    emit(clear)
    current = (pixels[0],)
    for pixel in pixels[1:]:
        longer = current + (pixel,)
        if longer in table:
            current = longer
            continue
        emit(table[current])
        if next_code < 4096:
            table[longer] = next_code
            next_code += 1
            if next_code > (1 << size) and size < 12:
                size += 1
        else:
            emit(clear)
            table = {(i,): i for i in range(clear)}
            size, next_code = min_size + 1, end + 1
        current = (pixel,)
    emit(table[current])
    emit(end)
    if count:
        out.append(bits & 0xFF)
    return bytes(out)


def blocks(data):
    return b"".join(bytes((len(data[i:i + 255]),)) + data[i:i + 255] for i in range(0, len(data), 255)) + b"\0"


def main():
    gif = bytearray(b"GIF89a")
    gif += struct.pack("<HHBBB", WIDTH, HEIGHT, 0x80 | 0x01, 0, 0)
    gif += b"".join(bytes(c) for c in PALETTE)
    gif += b"\x21\xff\x0bNETSCAPE2.0\x03\x01\x00\x00\x00"  # loop without end
    for step in range(SQUARES + BAND):
        # Disposal 2: each frame starts from the transparent background.
        gif += b"\x21\xf9\x04" + struct.pack("<BHB", (2 << 2) | 1, DELAY_CS, 0) + b"\0"
        gif += b"\x2c" + struct.pack("<HHHHB", 0, 0, WIDTH, HEIGHT, 0)
        gif += b"\x02" + blocks(lzw(frame(step), 2))
    gif += b"\x3b"
    with open("busy177.gif", "wb") as f:
        f.write(gif)


if __name__ == "__main__":
    main()
