#!/usr/bin/env python3
"""End-to-end scenarios: the real olvarent binary under its own X server, driven as a user drives it.

Each scenario starts a private Xvfb display and a private HOME (so the settings store and the
dialogs start empty), works the program through the command line, keyboard, mouse, clipboard and
dialogs with xdotool and xclip, and checks what a user could see: window titles, pixels of
screenshots, files on disk and the clipboard. Screenshots of every step are kept in the output
folder. Every wait polls a condition with a deadline; no step relies on a fixed sleep alone.

    olvarent_e2e.py --app BIN --tool PROJECT_TOOL --drag-source BIN --portal BIN --out DIR
                    [--build DIR] SCENARIO

Other programs play the rest of the desktop where a scenario needs it: a drag source that drops
files or image data through the X drag-and-drop protocol, and a settings portal on a private
session bus (dbus-daemon) that states the desktop's colour scheme.
"""

import argparse
import ctypes
import hashlib
import json
import os
import re
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import time
import zlib

TIMEOUT = 30.0
SCREEN = (1600, 1000)
APP_NAME = "Olvarent"
BOARD_LIGHT = (0xE4, 0xE4, 0xE4)
BOARD_DARK = (0x3C, 0x3C, 0x3C)
IMAGE_COLOUR = (0xC0, 0x30, 0x20)
IMAGE_SIZE = (400, 300)
# Distances inside the main window: the tab and tool bar on top, the status bar at the bottom, and
# the theme button's centre from the window's top-right corner.
TOP_BAR = 32
STATUS_BAR = 24
THEME_BUTTON_FROM_RIGHT = (50, 14)

# The palette entries that the hover scenario sees, light and dark.
PALETTE = {
    "light": {"--tab": 0xE9E9E9, "--tab-hover": 0xF2F2F2, "--tabbar": 0xE9E9E9,
              "--hover": 0xDEDEDE, "--line": 0xD0D0D0, "--menu": 0xFFFFFF,
              "--menu-hover": 0xE1F2EB},
    "dark": {"--tab": 0x1B1B1B, "--tab-hover": 0x252525, "--tabbar": 0x1B1B1B,
             "--hover": 0x333333, "--line": 0x333333, "--menu": 0x2B2B2B,
             "--menu-hover": 0x3A4A44},
}


def rgb(value):
    return (value >> 16) & 0xFF, (value >> 8) & 0xFF, value & 0xFF


class Failure(Exception):
    pass


def wait_for(what, condition, timeout=TIMEOUT, interval=0.1):
    """Polls `condition` until it returns a true value, which is returned; fails after `timeout`."""
    deadline = time.monotonic() + timeout
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() > deadline:
            raise Failure(f"timed out after {timeout:.0f} s waiting for {what}")
        time.sleep(interval)


# --- images ------------------------------------------------------------------------------------

def png_bytes(width, height, rgb_rows):
    """An 8-bit RGB PNG of `rgb_rows` (a list of `height` rows of width*3 bytes)."""
    raw = b"".join(b"\x00" + bytes(row) for row in rgb_rows)

    def chunk(kind, data):
        return (struct.pack(">I", len(data)) + kind + data
                + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))

    header = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw))
            + chunk(b"IEND", b""))


def solid_png(path, size=IMAGE_SIZE, colour=IMAGE_COLOUR):
    row = bytes(colour) * size[0]
    with open(path, "wb") as f:
        f.write(png_bytes(size[0], size[1], [row] * size[1]))
    return path


def png_size(data):
    if data[:8] != b"\x89PNG\r\n\x1a\n" or data[12:16] != b"IHDR":
        raise Failure("the clipboard does not hold a PNG")
    return struct.unpack(">II", data[16:24])


class Shot:
    """A screenshot of the whole display: RGB pixels read from ImageMagick's PPM output."""

    def __init__(self, ppm):
        match = re.match(rb"P6\s+(\d+)\s+(\d+)\s+(\d+)\s", ppm)
        if not match:
            raise Failure("the screenshot is not a PPM image")
        if match.group(3) != b"255":
            raise Failure("the screenshot does not have 8-bit channels")
        self.width, self.height = int(match.group(1)), int(match.group(2))
        self.pixels = ppm[match.end():]

    def pixel(self, x, y):
        i = (y * self.width + x) * 3
        return tuple(self.pixels[i:i + 3])

    def save_png(self, path):
        stride = self.width * 3
        rows = [self.pixels[y * stride:(y + 1) * stride] for y in range(self.height)]
        with open(path, "wb") as f:
            f.write(png_bytes(self.width, self.height, rows))


def close_to(colour, expected, tolerance=12):
    return all(abs(a - b) <= tolerance for a, b in zip(colour, expected))


# --- the X server ------------------------------------------------------------------------------

class XServer:
    def __init__(self):
        read_fd, write_fd = os.pipe()
        self.process = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_fd), "-screen", "0",
             f"{SCREEN[0]}x{SCREEN[1]}x24", "-nolisten", "tcp", "-noreset"],
            pass_fds=(write_fd,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_fd)
        with os.fdopen(read_fd) as pipe:
            number = pipe.readline().strip()
        if not number:
            raise Failure("Xvfb did not start")
        self.display = f":{number}"

    def stop(self):
        self.process.terminate()
        self.process.wait(10)


def send_delete_window(display, window):
    """Asks a window to close the way a window manager's close button does (WM_DELETE_WINDOW)."""
    x11 = ctypes.CDLL("libX11.so.6")
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XInternAtom.restype = ctypes.c_ulong
    x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    x11.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long,
                               ctypes.c_void_p]
    x11.XFlush.argtypes = [ctypes.c_void_p]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]

    class ClientMessage(ctypes.Structure):
        _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong),
                    ("send_event", ctypes.c_int), ("display", ctypes.c_void_p),
                    ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                    ("format", ctypes.c_int), ("data", ctypes.c_long * 5)]

    class Event(ctypes.Union):
        _fields_ = [("client", ClientMessage), ("pad", ctypes.c_long * 24)]

    connection = x11.XOpenDisplay(display.encode())
    if not connection:
        raise Failure(f"cannot open display {display}")
    event = Event()
    event.client.type = 33  # ClientMessage
    event.client.window = window
    event.client.message_type = x11.XInternAtom(connection, b"WM_PROTOCOLS", 0)
    event.client.format = 32
    event.client.data[0] = x11.XInternAtom(connection, b"WM_DELETE_WINDOW", 0)
    event.client.data[1] = 0  # CurrentTime
    x11.XSendEvent(connection, window, 0, 0, ctypes.byref(event))
    x11.XFlush(connection)
    x11.XCloseDisplay(connection)


# --- the program -------------------------------------------------------------------------------

class Session:
    """One X server, one private home and the processes started in them."""

    def __init__(self, options, name):
        self.options = options
        self.name = name
        self.out = os.path.join(options.out, name)
        shutil.rmtree(self.out, ignore_errors=True)
        os.makedirs(self.out)
        self.root = tempfile.mkdtemp(prefix=f"olvarent-e2e-{name}-")
        self.home = os.path.join(self.root, "home")
        self.files = os.path.join(self.root, "files")
        runtime = os.path.join(self.root, "runtime")
        for folder in (self.home, self.files, runtime):
            os.makedirs(folder, mode=0o700)
        self.server = XServer()
        self.env = {
            "PATH": os.environ.get("PATH", "/usr/bin:/bin"),
            "HOME": self.home,
            "XDG_CONFIG_HOME": os.path.join(self.home, ".config"),
            "XDG_DATA_HOME": os.path.join(self.home, ".local", "share"),
            "XDG_CACHE_HOME": os.path.join(self.home, ".cache"),
            "XDG_RUNTIME_DIR": runtime,
            "DISPLAY": self.server.display,
            "QT_QPA_PLATFORM": "xcb",
            "LANG": "C.UTF-8",
        }
        self.app = None
        self.helpers = []
        self.shots = 0
        self.last_label = None

    def close(self):
        for process in ([self.app] if self.app else []) + self.helpers[::-1]:
            if process.poll() is None:
                process.kill()
                process.wait(10)
        self.server.stop()
        shutil.rmtree(self.root, ignore_errors=True)

    def run(self, *args, data=None, check=True):
        result = subprocess.run(list(args), env=self.env, input=data, capture_output=True,
                                timeout=TIMEOUT)
        if check and result.returncode != 0:
            raise Failure(f"{args[0]} failed: {result.stderr.decode(errors='replace').strip()}")
        return result

    def xdotool(self, *args, check=True):
        return self.run("xdotool", *args, check=check).stdout.decode().strip()

    # The program.

    def start(self, *args, command=None):
        log = open(os.path.join(self.out, "olvarent.log"), "ab")
        self.app = subprocess.Popen(command or [self.options.app, *args], env=self.env,
                                    stdout=log, stderr=subprocess.STDOUT)
        self.main = self.wait_window(re.compile(r".* - " + APP_NAME + "$"))
        self.geometry = self.window_geometry(self.main)
        return self.main

    def wait_exit(self, timeout=TIMEOUT):
        try:
            return self.app.wait(timeout)
        except subprocess.TimeoutExpired:
            raise Failure("the program did not end")

    def windows(self):
        """(id, name) of every mapped window of the display that has a name."""
        ids = self.xdotool("search", "--onlyvisible", "--name", ".", check=False).split()
        found = []
        for window in ids:
            name = self.run("xdotool", "getwindowname", window, check=False)
            if name.returncode == 0:
                found.append((int(window), name.stdout.decode().rstrip("\n")))
        return found

    def wait_window(self, pattern, timeout=TIMEOUT):
        def match():
            if self.app and self.app.poll() is not None:
                raise Failure(f"the program ended with status {self.app.returncode}")
            for window, name in self.windows():
                if pattern.fullmatch(name):
                    return window
            return None
        return wait_for(f"a window named like {pattern.pattern!r}", match, timeout)

    def wait_no_window(self, pattern):
        wait_for(f"no window named like {pattern.pattern!r}",
                 lambda: not any(pattern.fullmatch(name) for _, name in self.windows()))

    def window_geometry(self, window):
        text = self.xdotool("getwindowgeometry", "--shell", str(window))
        values = dict(line.split("=", 1) for line in text.splitlines() if "=" in line)
        return tuple(int(values[key]) for key in ("X", "Y", "WIDTH", "HEIGHT"))

    def title(self):
        return self.xdotool("getwindowname", str(self.main))

    def wait_title(self, expected):
        wait_for(f"the title {expected!r} (it is {self.title()!r})",
                 lambda: self.title() == expected)

    # Points of the main window in screen coordinates.

    def board_centre(self):
        x, y, width, height = self.geometry
        return x + width // 2, y + TOP_BAR + (height - TOP_BAR - STATUS_BAR) // 2

    def board_corner(self):
        """A board point far from the centre, where nothing is placed in these scenarios."""
        x, y, _, _ = self.geometry
        return x + 40, y + TOP_BAR + 40

    def status_bar_point(self):
        x, y, width, height = self.geometry
        return x + width // 2 + 60, y + height - STATUS_BAR // 2

    def theme_button(self):
        x, y, width, _ = self.geometry
        return x + width - THEME_BUTTON_FROM_RIGHT[0], y + THEME_BUTTON_FROM_RIGHT[1]

    # Input.

    def move(self, point):
        """Moves the pointer to `point` and waits until it is there. xdotool's --sync waits for a
        move, which never comes when the pointer is there already."""
        where = dict(pair.split(":") for pair in self.xdotool("getmouselocation").split())
        if (int(where["x"]), int(where["y"])) != tuple(point):
            self.xdotool("mousemove", "--sync", str(point[0]), str(point[1]))

    def click(self, point, button=1):
        self.move(point)
        self.xdotool("click", str(button))

    def focus(self, window):
        self.xdotool("windowfocus", "--sync", str(window))

    def key(self, *keys):
        self.xdotool("key", "--delay", "40", *keys)

    def type_text(self, text):
        self.xdotool("type", "--delay", "20", text)

    # Screens.

    def screenshot(self, label):
        shot = Shot(self.run("import", "-window", "root", "-depth", "8", "ppm:-").stdout)
        # Polling takes the same picture again and again: only the latest of a run is kept.
        if label != self.last_label:
            self.shots += 1
            self.last_label = label
        shot.save_png(os.path.join(self.out, f"{self.shots:02d}-{label}.png"))
        return shot

    def wait_pixel(self, label, point, expected, tolerance=12):
        last = []

        def check():
            last[:] = [self.screenshot(label).pixel(*point)]
            return close_to(last[0], expected, tolerance)
        try:
            wait_for(f"{label}: colour {expected} at {point}", check, interval=0.3)
        except Failure as failure:
            raise Failure(f"{failure} (last seen {last[0] if last else None})")

    def board_colour(self, shot, point):
        """The board colour around `point`: the most common colour of a 9 x 9 square, so that a grid
        dot under the point does not decide it."""
        counts = {}
        for dy in range(-4, 5):
            for dx in range(-4, 5):
                colour = shot.pixel(point[0] + dx, point[1] + dy)
                counts[colour] = counts.get(colour, 0) + 1
        return max(counts, key=counts.get)

    # The clipboard, as another program sees it.

    def put_clipboard_png(self, path):
        process = subprocess.Popen(["xclip", "-selection", "clipboard", "-t", "image/png", "-i",
                                    path], env=self.env, stdout=subprocess.DEVNULL,
                                   stderr=subprocess.DEVNULL)
        self.helpers.append(process)
        wait_for("xclip to own the clipboard", lambda: "image/png" in self.clipboard_targets())

    def clipboard_targets(self):
        result = self.run("xclip", "-selection", "clipboard", "-o", "-t", "TARGETS", check=False)
        return result.stdout.decode(errors="replace").split() if result.returncode == 0 else []

    def clipboard(self, target):
        return self.run("xclip", "-selection", "clipboard", "-o", "-t", target).stdout

    # Other programs of the desktop. Each writes what it says to a log that is polled.

    def helper(self, name, command, stdin=None):
        log = os.path.join(self.out, f"{name}.log")
        process = subprocess.Popen(command, env=self.env, stdin=stdin,
                                   stdout=open(log, "wb"), stderr=subprocess.STDOUT)
        self.helpers.append(process)
        return process, log

    def wait_said(self, process, log, text):
        def said():
            if text in open(log, errors="replace").read():
                return True
            if process.poll() is not None:
                raise Failure(f"{process.args[0]} ended with status {process.returncode}: "
                              f"{open(log, errors='replace').read().strip()}")
            return False
        wait_for(f"{os.path.basename(process.args[0])} to say {text!r}", said)

    def start_session_bus(self):
        """A private session bus; the programs started from now on use it."""
        daemon, log = self.helper("dbus-daemon", ["dbus-daemon", "--session", "--nofork",
                                                  "--print-address"])
        self.wait_said(daemon, log, "\n")
        self.env["DBUS_SESSION_BUS_ADDRESS"] = open(log).readline().strip()

    def start_portal(self, colour_scheme):
        self.portal, self.portal_log = self.helper(
            "portal", [self.options.portal, str(colour_scheme)], stdin=subprocess.PIPE)
        self.wait_said(self.portal, self.portal_log, "ready")

    def announce_colour_scheme(self, colour_scheme):
        self.portal.stdin.write(f"{colour_scheme}\n".encode())
        self.portal.stdin.flush()
        self.wait_said(self.portal, self.portal_log, f"announced {colour_scheme}")

    def drag_onto(self, source_args, point, label):
        """Drags from another program onto `point` through the X drag-and-drop protocol: a press
        on the drag source, moves onto the point until the program accepts the drop, a release."""
        source, log = self.helper(label, [self.options.drag_source, *source_args])
        self.wait_window(re.compile("Drag source"))
        self.move((80, 60))
        self.xdotool("mousedown", "1")
        # The drag starts on the press; each move announces the position to the program, which
        # answers whether it takes the data there. The pointer rests on the point between polls,
        # so the position last announced is at most a pixel off it.
        nudge = [0]

        def accepted():
            nudge[0] ^= 1
            self.xdotool("mousemove", str(point[0] + nudge[0]), str(point[1]))
            self.xdotool("mousemove", str(point[0]), str(point[1]))
            return "accepted" in open(log).read()
        wait_for("the program to accept the drag", accepted, interval=0.2)
        self.xdotool("mouseup", "1")
        self.wait_said(source, log, "done copy")

    # Project files, through the program's own reader and writer.

    def make_project(self, path, title, image, rect):
        subprocess.run([self.options.tool, "make", path, title, image, *map(str, rect)],
                       check=True, timeout=TIMEOUT)
        return path

    def dump_project(self, path):
        result = subprocess.run([self.options.tool, "dump", path], capture_output=True,
                                timeout=TIMEOUT)
        if result.returncode != 0:
            raise Failure(f"the saved project does not read back: {result.stderr.decode()}")
        return json.loads(result.stdout)

    def file(self, name):
        return os.path.join(self.files, name)


def expect(condition, message):
    if not condition:
        raise Failure(message)


UNTITLED = f"Project 1 - {APP_NAME}"
MODIFIED = f"\u25cf Project 1 - {APP_NAME}"
MESSAGE_BOX = re.compile(APP_NAME)


# --- scenarios ---------------------------------------------------------------------------------

def started_with_image(s):
    image = solid_png(s.file("red.png"))
    s.start(image)
    s.wait_title(MODIFIED)
    s.wait_pixel("image-at-centre", s.board_centre(), IMAGE_COLOUR)


def started_with_project(s):
    # Installed as a user would install it; the file manager starts the desktop entry's command
    # with the project's path.
    prefix = os.path.join(s.root, "prefix")
    subprocess.run(["cmake", "--install", s.options.build, "--prefix", prefix], check=True,
                   capture_output=True, timeout=120)
    entry = os.path.join(prefix, "share", "applications", "com.olvarent.desktop.desktop")
    s.run("desktop-file-validate", entry)
    globs = open(os.path.join(prefix, "share", "mime", "globs2")).read()
    expect("application/x-olvarent:*.olvarent" in globs,
           "the installed MIME database does not map *.olvarent to application/x-olvarent")
    fields = dict(line.split("=", 1) for line in open(entry).read().splitlines() if "=" in line)
    expect("application/x-olvarent" in fields.get("MimeType", "").split(";"),
           "the desktop entry does not open application/x-olvarent")

    image = solid_png(s.file("red.png"))
    project = s.make_project(s.file("Moodboard.olvarent"), "Stored title", image,
                             (-2000, -2000, 4000, 4000))
    command = [project if part in ("%f", "%F", "%u", "%U") else part
               for part in fields["Exec"].split()]
    command[0] = os.path.join(prefix, "bin", command[0])
    s.start(command=command)
    s.wait_title(f"Moodboard - {APP_NAME}")
    s.wait_pixel("project-image", s.board_centre(), IMAGE_COLOUR)


def started_with_damaged_project(s):
    damaged = s.file("Broken.olvarent")
    with open(damaged, "wb") as f:
        f.write(b"OLVARENT" + struct.pack("<II", 1, 4000) + b"{\"title\": ")
    s.start(damaged)
    box = s.wait_window(MESSAGE_BOX)
    s.screenshot("error-box")
    s.focus(box)
    s.key("Return")
    s.wait_no_window(MESSAGE_BOX)
    s.wait_title(UNTITLED)
    expect(s.app.poll() is None, "the program ended after the error")


def paste(s):
    image = solid_png(s.file("red.png"))
    s.start()
    s.put_clipboard_png(image)
    s.click(s.status_bar_point())
    s.key("ctrl+v")
    s.wait_title(MODIFIED)
    s.wait_pixel("pasted-image", s.board_centre(), IMAGE_COLOUR)


def save(s):
    image = solid_png(s.file("red.png"))
    s.start(image)
    s.wait_title(MODIFIED)
    s.click(s.status_bar_point())
    s.key("ctrl+s")
    dialog = s.wait_window(re.compile(r"(?!.* - Olvarent$).*[Ss]ave.*"))
    s.screenshot("save-dialog")
    s.focus(dialog)
    s.key("ctrl+a")
    s.type_text(s.file("moodboard"))
    s.key("Return")
    saved = s.file("moodboard.olvarent")
    wait_for("the saved file", lambda: os.path.exists(saved))
    s.wait_title(f"moodboard - {APP_NAME}")
    content = s.dump_project(saved)
    # The file keeps the title the project had while it was written.
    expect(content["title"] == "Project 1", f"stored title {content['title']!r}")
    expect(len(content["items"]) == 1 and len(content["images"]) == 1,
           f"saved {len(content['items'])} items and {len(content['images'])} images")
    item, stored = content["items"][0], content["images"][0]
    expect((item["w"], item["h"]) == IMAGE_SIZE, f"saved item size {item['w']} x {item['h']}")
    expect(item["assetId"] == stored["id"], "the item does not show the stored image")
    with open(image, "rb") as f:
        expect(stored["sha256"] == hashlib.sha256(f.read()).hexdigest(),
               "the stored image bytes differ from the file that was opened")


def copy(s):
    image = solid_png(s.file("red.png"), size=(320, 200))
    s.start(image)
    s.wait_pixel("image", s.board_centre(), IMAGE_COLOUR)
    s.click(s.board_centre())
    s.key("ctrl+c")
    wait_for("image/png on the clipboard", lambda: "image/png" in s.clipboard_targets())
    data = s.clipboard("image/png")
    expect(png_size(data) == (320, 200), f"the copied PNG is {png_size(data)}")


def keys(s):
    s.start()
    s.click(s.status_bar_point())
    s.key("ctrl+t")
    s.wait_title(f"Project 2 - {APP_NAME}")
    s.key("ctrl+t")
    s.wait_title(f"Project 3 - {APP_NAME}")
    s.key("ctrl+Tab")
    s.wait_title(UNTITLED)
    s.key("ctrl+w")
    s.wait_title(f"Project 2 - {APP_NAME}")
    # Two tabs are left: cycling goes to the other one and back.
    s.key("ctrl+Tab")
    s.wait_title(f"Project 3 - {APP_NAME}")
    s.key("ctrl+Tab")
    s.wait_title(f"Project 2 - {APP_NAME}")

    centre = s.board_centre()
    board = s.screenshot("before-about").pixel(*centre)
    s.key("F1")
    wait_for("the About dialog over the board",
             lambda: not close_to(s.screenshot("about").pixel(*centre), board, 4), interval=0.3)
    s.key("Escape")
    s.wait_pixel("about-closed", centre, board, tolerance=0)


def theme(s):
    s.start()
    s.click(s.theme_button())
    settings = os.path.join(s.home, ".config", APP_NAME, f"{APP_NAME}.conf")

    def stored_mode():
        if not os.path.exists(settings):
            return None
        match = re.search(r"^olvarent\.theme=(\w+)$", open(settings).read(), re.M)
        return match.group(1) if match else None
    wait_for("the theme mode in the settings store", stored_mode)
    send_delete_window(s.server.display, s.main)
    expect(s.wait_exit() == 0, "the program did not end cleanly")
    s.wait_no_window(re.compile(r".* - " + APP_NAME))

    s.start()
    expect(stored_mode() == "light", f"the stored theme mode is {stored_mode()!r}")
    corner = s.board_corner()
    wait_for("the light board colour", lambda: close_to(
        s.board_colour(s.screenshot("light-board"), corner), BOARD_LIGHT, 2), interval=0.3)


def portal_scheme(s):
    # In mode "system" the desktop's colour scheme, as its settings portal states it, decides.
    settings = os.path.join(s.home, ".config", APP_NAME)
    os.makedirs(settings)
    with open(os.path.join(settings, f"{APP_NAME}.conf"), "w") as f:
        f.write("[General]\nolvarent.theme=system\n")
    s.start_session_bus()
    s.start_portal(1)
    s.start()
    corner = s.board_corner()

    def board(label, colour):
        wait_for(f"the board colour {colour}", lambda: close_to(
            s.board_colour(s.screenshot(label), corner), colour, 2), interval=0.3)
    board("portal-prefers-dark", BOARD_DARK)
    s.announce_colour_scheme(2)
    board("portal-prefers-light", BOARD_LIGHT)
    # No preference: light is taken only when the desktop prefers it.
    s.announce_colour_scheme(0)
    board("portal-states-no-preference", BOARD_DARK)


def expect_pixels(shot, checks, what):
    """Fails unless each (point, colour, wanted) holds: the pixel is close to the colour when
    wanted is true, far from it when false."""
    for point, colour, wanted in checks:
        seen = shot.pixel(*point)
        expect(close_to(seen, colour, 8) == wanted,
               f"{what}: at {point} {seen} is {'not ' if wanted else ''}close to {colour}")


def drop_files(s):
    # A file manager drops two files: one row, centred on the drop point, the first file left.
    left = solid_png(s.file("left.png"), size=(200, 150), colour=IMAGE_COLOUR)
    right = solid_png(s.file("right.png"), size=(200, 150), colour=(0x20, 0x90, 0x40))
    s.start()
    x, y = s.board_corner()
    point = (x + 300, y + 250)
    s.drag_onto(["files", left, right], point, "drag-files")
    s.wait_title(MODIFIED)
    # The row is 200 + 16 + 200 wide: the gap lies on the point.
    s.wait_pixel("dropped-files", (point[0] - 100, point[1]), IMAGE_COLOUR)
    s.wait_pixel("dropped-files", (point[0] + 100, point[1]), (0x20, 0x90, 0x40))
    px, py = point
    expect_pixels(s.screenshot("dropped-files"), [
        ((px - 204, py), IMAGE_COLOUR, True), ((px - 12, py), IMAGE_COLOUR, True),
        ((px - 100, py - 71), IMAGE_COLOUR, True), ((px - 100, py + 71), IMAGE_COLOUR, True),
        ((px + 12, py), (0x20, 0x90, 0x40), True), ((px + 204, py), (0x20, 0x90, 0x40), True),
        ((px - 214, py), IMAGE_COLOUR, False), ((px, py), IMAGE_COLOUR, False),
        ((px, py), (0x20, 0x90, 0x40), False), ((px + 214, py), (0x20, 0x90, 0x40), False),
        ((px - 100, py - 81), IMAGE_COLOUR, False), ((px - 100, py + 81), IMAGE_COLOUR, False),
    ], "the dropped files")


def drop_png(s):
    # A browser drops image data alone, no file: the image is centred on the drop point.
    colour = (0x20, 0x90, 0x40)
    image = solid_png(s.file("data.png"), size=(240, 160), colour=colour)
    s.start()
    x, y = s.board_corner()
    point = (x + 700, y + 200)
    s.drag_onto(["png", image], point, "drag-png")
    s.wait_title(MODIFIED)
    s.wait_pixel("dropped-png", point, colour)
    px, py = point
    expect_pixels(s.screenshot("dropped-png"), [
        ((px - 116, py), colour, True), ((px + 116, py), colour, True),
        ((px, py - 76), colour, True), ((px, py + 76), colour, True),
        ((px - 126, py), colour, False), ((px + 126, py), colour, False),
        ((px, py - 86), colour, False), ((px, py + 86), colour, False),
    ], "the dropped image")


def hover(s):
    """The hover looks of a tab, a tab's close button, a toolbar button and a menu entry, in the
    light and the dark palette, as the pointer moves over them."""
    s.start()
    s.click(s.status_bar_point())
    s.key("ctrl+t")
    s.wait_title(f"Project 2 - {APP_NAME}")
    x, y, _, _ = s.geometry
    for mode in ("light", "dark"):
        colours = {name: rgb(value) for name, value in PALETTE[mode].items()}
        park = s.status_bar_point()
        s.move(park)
        tab = (x + 8, y + 20)
        s.wait_pixel(f"{mode}-idle", tab, colours["--tab"], tolerance=2)
        # The first tab, now inactive, ends at its 1-px border in --line; its close button stands
        # 6 px inside that border, 18 px wide and centred in the bar.
        idle = s.screenshot(f"{mode}-idle")
        border = next((bx for bx in range(x + 60, x + 400)
                       if close_to(idle.pixel(bx, y + 4), colours["--line"], 2)), None)
        expect(border is not None, f"{mode}: no border after the first tab")
        close = (border - 14, y + TOP_BAR // 2 - 7)
        theme = s.theme_button()
        button = (theme[0] - 10, theme[1])
        expect_pixels(idle, [(close, colours["--tab"], True),
                             (button, colours["--tabbar"], True)], f"{mode}: nothing hovered")

        s.move(tab)
        s.wait_pixel(f"{mode}-tab-hovered", tab, colours["--tab-hover"], tolerance=2)
        expect_pixels(s.screenshot(f"{mode}-tab-hovered"), [(close, colours["--tab-hover"], True)],
                      f"{mode}: the close button of the hovered tab")
        s.move((close[0], close[1] + 7))
        s.wait_pixel(f"{mode}-close-hovered", close, colours["--hover"], tolerance=2)
        s.move(theme)
        s.wait_pixel(f"{mode}-button-hovered", button, colours["--hover"], tolerance=2)
        s.wait_pixel(f"{mode}-button-hovered", tab, colours["--tab"], tolerance=2)

        # The board's menu opens at the pointer: "Select all" (disabled on an empty board), then
        # "Fit all", each entry about 28 px high below a 4-px margin.
        corner = s.board_corner()
        s.click(corner, button=3)
        first = (corner[0] + 100, corner[1] + 18)
        second = (corner[0] + 100, corner[1] + 46)
        s.wait_pixel(f"{mode}-menu", second, colours["--menu"], tolerance=2)
        s.move(second)
        s.wait_pixel(f"{mode}-entry-hovered", second, colours["--menu-hover"], tolerance=2)
        expect_pixels(s.screenshot(f"{mode}-entry-hovered"), [(first, colours["--menu"], True)],
                      f"{mode}: the disabled entry")
        s.move(first)
        s.wait_pixel(f"{mode}-disabled-entry-hovered", second, colours["--menu"], tolerance=2)
        expect_pixels(s.screenshot(f"{mode}-disabled-entry-hovered"),
                      [(first, colours["--menu"], True)], f"{mode}: the hovered disabled entry")
        # A press on the background closes the menu.
        s.click((corner[0] + 400, corner[1] + 300))
        board = BOARD_LIGHT if mode == "light" else BOARD_DARK
        wait_for(f"{mode}: the menu to close", lambda: close_to(
            s.board_colour(s.screenshot(f"{mode}-menu-closed"), second), board, 2), interval=0.3)
        if mode == "light":
            # System (light under Xvfb), then light, then dark.
            s.click(theme)
            s.click(theme)


def close_guard(s):
    s.start(solid_png(s.file("red.png")))
    s.wait_title(MODIFIED)
    send_delete_window(s.server.display, s.main)
    box = s.wait_window(MESSAGE_BOX)
    s.screenshot("quit-question")
    s.focus(box)
    s.key("Escape")
    s.wait_no_window(MESSAGE_BOX)
    expect(s.app.poll() is None, "Cancel ended the program")
    s.wait_title(MODIFIED)

    send_delete_window(s.server.display, s.main)
    box = s.wait_window(MESSAGE_BOX)
    s.focus(box)
    s.key("Return")
    expect(s.wait_exit() == 0, f"the program ended with status {s.app.returncode}")


SCENARIOS = {
    "started_with_image": started_with_image,
    "started_with_project": started_with_project,
    "started_with_damaged_project": started_with_damaged_project,
    "paste": paste,
    "save": save,
    "copy": copy,
    "keys": keys,
    "theme": theme,
    "close_guard": close_guard,
    "portal_scheme": portal_scheme,
    "drop_files": drop_files,
    "drop_png": drop_png,
    "hover": hover,
}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--app", required=True)
    parser.add_argument("--tool", required=True)
    parser.add_argument("--drag-source", required=True)
    parser.add_argument("--portal", required=True)
    parser.add_argument("--out", required=True)
    parser.add_argument("--build", help="build folder that `cmake --install` installs from")
    parser.add_argument("scenario", choices=sorted(SCENARIOS))
    options = parser.parse_args()
    session = Session(options, options.scenario)
    try:
        SCENARIOS[options.scenario](session)
    except Failure as failure:
        try:
            session.screenshot("failure")
        except Exception:
            pass
        print(f"{options.scenario}: FAILED: {failure}\nscreenshots: {session.out}")
        return 1
    finally:
        session.close()
    print(f"{options.scenario}: passed ({session.shots} screenshots in {session.out})")
    return 0


if __name__ == "__main__":
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))
    sys.exit(main())
