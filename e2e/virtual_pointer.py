#!/usr/bin/env python3
"""A pointer for the Wayland scenarios: a client of the compositor's zwlr_virtual_pointer_v1 that
moves and presses as a mouse would, for compositors that take no other input (headless ones).

It speaks the Wayland wire protocol itself, so it needs nothing beyond Python.

    virtual_pointer.py WIDTH HEIGHT

WIDTH and HEIGHT are the output's size in pixels. It reads commands, one a line, from its
standard input and prints "done N" once the compositor has handled the N-th:

    move X Y        the pointer to (X, Y) of the output, in pixels
    press BUTTON    a button down (BTN_LEFT is 272, BTN_RIGHT 273)
    release BUTTON  the button up

It prints "ready" once the pointer exists, and "missing" and ends with status 3 when the
compositor offers no virtual pointers. The pointer lives as long as the program: the seat has a
pointer only while it does.
"""

import os
import socket
import struct
import sys
import time

MANAGER = "zwlr_virtual_pointer_manager_v1"
DISPLAY_ID = 1


class Connection:
    def __init__(self, path):
        self.socket = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.socket.connect(path)
        self.next_id = 2
        self.buffer = b""

    def new_id(self):
        self.next_id += 1
        return self.next_id - 1

    def send(self, obj, opcode, payload=b""):
        self.socket.sendall(struct.pack("<II", obj, (8 + len(payload)) << 16 | opcode) + payload)

    def events(self):
        """Every whole event that has arrived, waiting for at least one."""
        while len(self.buffer) < 8 or len(self.buffer) < struct.unpack_from("<I", self.buffer,
                                                                            4)[0] >> 16:
            chunk = self.socket.recv(65536)
            if not chunk:
                raise SystemExit("the compositor closed the connection")
            self.buffer += chunk
        found = []
        while len(self.buffer) >= 8:
            obj, word = struct.unpack_from("<II", self.buffer)
            size = word >> 16
            if len(self.buffer) < size:
                break
            found.append((obj, word & 0xFFFF, self.buffer[8:size]))
            self.buffer = self.buffer[size:]
        return found

    def roundtrip(self, on_event=lambda obj, opcode, body: None):
        """wl_display.sync: every request sent before has been handled once its callback fires."""
        callback = self.new_id()
        self.send(DISPLAY_ID, 0, struct.pack("<I", callback))
        while True:
            for obj, opcode, body in self.events():
                if obj == DISPLAY_ID and opcode == 0:
                    _, code, length = struct.unpack_from("<III", body)
                    message = body[12:12 + length - 1].decode(errors="replace")
                    raise SystemExit(f"protocol error {code}: {message}")
                if obj == callback:
                    return
                on_event(obj, opcode, body)


def string(text):
    data = text.encode() + b"\0"
    return struct.pack("<I", len(data)) + data + b"\0" * (-len(data) % 4)


def now_ms():
    return int(time.monotonic() * 1000) & 0xFFFFFFFF


def main():
    width, height = int(sys.argv[1]), int(sys.argv[2])
    display = os.environ.get("WAYLAND_DISPLAY", "wayland-0")
    path = display if display.startswith("/") else os.path.join(os.environ["XDG_RUNTIME_DIR"],
                                                                display)
    wire = Connection(path)
    registry = wire.new_id()
    wire.send(DISPLAY_ID, 1, struct.pack("<I", registry))
    globals_ = {}

    def on_global(obj, opcode, body):
        if obj == registry and opcode == 0:
            name, length = struct.unpack_from("<II", body)
            interface = body[8:8 + length - 1].decode()
            globals_[interface] = name

    wire.roundtrip(on_global)
    if MANAGER not in globals_:
        print("missing", flush=True)
        return 3
    manager = wire.new_id()
    wire.send(registry, 0, struct.pack("<I", globals_[MANAGER]) + string(MANAGER) +
              struct.pack("<II", 1, manager))
    pointer = wire.new_id()
    wire.send(manager, 0, struct.pack("<II", 0, pointer))
    wire.roundtrip()
    print("ready", flush=True)

    for count, line in enumerate(sys.stdin, start=1):
        words = line.split()
        if words[:1] == ["move"]:
            x, y = int(words[1]), int(words[2])
            wire.send(pointer, 1, struct.pack("<IIIII", now_ms(), x, y, width, height))
        elif words[:1] in (["press"], ["release"]):
            wire.send(pointer, 2, struct.pack("<III", now_ms(), int(words[1]),
                                              1 if words[0] == "press" else 0))
        else:
            print(f"unknown command {line.strip()!r}", flush=True)
            continue
        wire.send(pointer, 4)
        wire.roundtrip()
        print(f"done {count}", flush=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
