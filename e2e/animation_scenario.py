"""An animated GIF opened from the start-up path plays on the board, and P pauses it at its first
frame and plays it again.
"""

import struct
import time

from e2e_session import IMAGE_SIZE, MODIFIED, close_to, expect

FIRST = (0xC0, 0x30, 0x20)
SECOND = (0x20, 0x40, 0xC0)
# Each frame's delay in hundredths of a second: long enough for a screenshot of each.
DELAY_CS = 100


def animated_gif(path, size=IMAGE_SIZE, colours=(FIRST, SECOND), delay_cs=DELAY_CS):
    """Writes a GIF89a that loops for ever through frames of one colour each. Its LZW codes stay
    9 bits wide: a clear code before every 250 pixels keeps the table from growing."""
    width, height = size
    table = b"".join(bytes(c) for c in colours) + b"\0" * 3 * (256 - len(colours))
    out = bytearray(b"GIF89a" + struct.pack("<HHBBB", width, height, 0xF7, 0, 0) + table)
    out += b"\x21\xff\x0bNETSCAPE2.0\x03\x01\x00\x00\x00"
    for index in range(len(colours)):
        out += b"\x21\xf9\x04\x04" + struct.pack("<H", delay_cs) + b"\0\0"
        out += b"\x2c" + struct.pack("<HHHHB", 0, 0, width, height, 0) + b"\x08"
        codes = []
        for n in range(width * height):
            if n % 250 == 0:
                codes.append(256)
            codes.append(index)
        codes.append(257)
        bits = 0
        held = 0
        data = bytearray()
        for code in codes:
            bits |= code << held
            held += 9
            while held >= 8:
                data.append(bits & 0xFF)
                bits >>= 8
                held -= 8
        if held:
            data.append(bits & 0xFF)
        for at in range(0, len(data), 255):
            block = data[at:at + 255]
            out += bytes([len(block)]) + block
        out += b"\0"
    out += b"\x3b"
    with open(path, "wb") as f:
        f.write(out)
    return path


def animated_image(s):
    s.start(animated_gif(s.file("moving.gif")))
    s.wait_title(MODIFIED)
    centre = s.board_centre()
    s.wait_pixel("first-frame", centre, FIRST)
    s.wait_pixel("second-frame", centre, SECOND)
    s.wait_pixel("first-frame-again", centre, FIRST)

    s.click(s.status_bar_point())
    s.key("p")
    s.wait_pixel("paused", centre, FIRST)
    # Over more than two frames' time, every screenshot shows the first frame.
    until = time.monotonic() + 2.5 * DELAY_CS / 100
    while time.monotonic() < until:
        seen = s.screenshot("still-paused").pixel(*centre)
        expect(close_to(seen, FIRST), f"paused, the board shows {seen} instead of the first frame")

    s.key("p")
    s.wait_pixel("playing-again", centre, SECOND)


SCENARIOS = {"animated_image": animated_image}
