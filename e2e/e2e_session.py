"""What the end-to-end scenarios stand on: a private X server per scenario, the program under it,
input through xdotool and xclip, screenshots, and waits that poll a condition against a deadline.
"""

import ctypes
import json
import os
import re
import shutil
import signal
import struct
import subprocess
import tempfile
import time
import zlib

from process_sessions import end_process_sessions

TIMEOUT = 30.0
SCREEN = (1600, 1000)
APP_NAME = "Olvarent"
UNTITLED = f"Project 1 - {APP_NAME}"
MODIFIED = f"\u25cf Project 1 - {APP_NAME}"
# The program's message boxes are captioned with its name alone.
MESSAGE_BOX = re.compile(APP_NAME)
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


class Skip(Exception):
    """The scenario cannot run here; the reason is printed and the test counts as skipped."""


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

    def differing(self, other, rect, tolerance=2):
        """How many pixels of `rect` (x, y, width, height) differ from `other` by more than
        `tolerance` in a channel."""
        x, y, width, height = rect
        count = 0
        for row in range(y, y + height):
            start = (row * self.width + x) * 3
            mine = self.pixels[start:start + width * 3]
            theirs = other.pixels[start:start + width * 3]
            if mine == theirs:
                continue
            count += sum(1 for i in range(0, width * 3, 3)
                         if not close_to(mine[i:i + 3], theirs[i:i + 3], tolerance))
        return count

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


def xlib():
    """Xlib, with the types of the calls made here."""
    x11 = ctypes.CDLL("libX11.so.6")
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XInternAtom.restype = ctypes.c_ulong
    x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    x11.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long,
                               ctypes.c_void_p]
    x11.XGetTransientForHint.argtypes = [ctypes.c_void_p, ctypes.c_ulong,
                                         ctypes.POINTER(ctypes.c_ulong)]
    x11.XFlush.argtypes = [ctypes.c_void_p]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
    return x11


def transient_for(display, window):
    """The window that `window` belongs to as a dialog (WM_TRANSIENT_FOR), 0 when none."""
    x11 = xlib()
    connection = x11.XOpenDisplay(display.encode())
    if not connection:
        raise Failure(f"cannot open display {display}")
    owner = ctypes.c_ulong(0)
    found = x11.XGetTransientForHint(connection, window, ctypes.byref(owner))
    x11.XCloseDisplay(connection)
    return owner.value if found else 0


def send_delete_window(display, window):
    """Asks a window to close the way a window manager's close button does (WM_DELETE_WINDOW)."""
    x11 = xlib()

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

class Program:
    """One run of the program: its process, its main window and its folder of recovery copies
    (None when it keeps none)."""

    def __init__(self, process, main, geometry, run):
        self.process = process
        self.main = main
        self.geometry = geometry
        self.run = run


class Session:
    """One X server (none for a scenario of another display server), one private home and the
    processes started in them."""

    def __init__(self, options, name, x_server=True):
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
        self.runtime = runtime
        self.server = XServer() if x_server else None
        self.env = {
            "PATH": os.environ.get("PATH", "/usr/bin:/bin"),
            "HOME": self.home,
            "XDG_CONFIG_HOME": os.path.join(self.home, ".config"),
            "XDG_DATA_HOME": os.path.join(self.home, ".local", "share"),
            "XDG_CACHE_HOME": os.path.join(self.home, ".cache"),
            "XDG_RUNTIME_DIR": runtime,
            "QT_QPA_PLATFORM": "xcb",
            "LANG": "C.UTF-8",
        }
        if self.server:
            self.env["DISPLAY"] = self.server.display
        self.app = None
        self.program = None
        self.programs = []
        self.helpers = []
        # Process sessions whose every process ends with this session: daemons that leave their
        # parent (the buses) are found again through them.
        self.process_sessions = set()
        self.shots = 0
        self.last_label = None

    def close(self):
        for process in [program.process for program in self.programs] + self.helpers[::-1]:
            if process.poll() is None:
                process.kill()
                process.wait(10)
        end_process_sessions(self.process_sessions)
        if self.server:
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
        """Starts the program and makes it the one that input, titles and points are about; the
        programs started before go on running."""
        log = open(os.path.join(self.out, "olvarent.log"), "ab")
        before = {window for window, _ in self.windows()}
        runs = self.run_folders()
        self.app = subprocess.Popen(command or [self.options.app, *args], env=self.env,
                                    stdout=log, stderr=subprocess.STDOUT)
        main = self.wait_window(re.compile(r".* - " + APP_NAME + "$"), exclude=before)
        # The run's folder is made before the window is shown.
        run = next(iter(self.run_folders() - runs), None)
        program = Program(self.app, main, self.window_geometry(main), run)
        self.programs.append(program)
        self.use(program)
        return program

    def use(self, program):
        """Makes `program` the one that input, titles and points are about."""
        self.program = program
        self.app = program.process
        self.main = program.main
        self.geometry = program.geometry

    def kill(self):
        """Ends the program at once, as a crash, a kill -9 or a power cut does: it writes nothing
        more and its windows go with its connection to the X server."""
        main = self.main
        self.app.send_signal(signal.SIGKILL)
        self.wait_exit()
        wait_for("the killed program's window to go",
                 lambda: all(window != main for window, _ in self.windows()))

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

    def wait_window(self, pattern, timeout=TIMEOUT, exclude=()):
        def match():
            if self.app and self.app.poll() is not None:
                raise Failure(f"the program ended with status {self.app.returncode}")
            for window, name in self.windows():
                if pattern.fullmatch(name) and window not in exclude:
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

    def board_rect(self):
        """The board's rectangle (x, y, width, height) between the top bar and the status bar."""
        x, y, width, height = self.geometry
        return x, y + TOP_BAR, width, height - TOP_BAR - STATUS_BAR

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

    def wait_board_like(self, label, expected):
        """Waits until the board shows what it showed in the screenshot `expected`."""
        last = []

        def same():
            last[:] = [self.screenshot(label).differing(expected, self.board_rect())]
            return last[0] == 0
        try:
            wait_for(f"{label}: the board as it was", same, interval=0.3)
        except Failure as failure:
            raise Failure(f"{failure} ({last[0]} pixels differ)")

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

    def helper(self, name, command, stdin=None, own_session=False):
        """Starts a program of the desktop; with `own_session`, in a process session of its own
        that ends, with everything it started, when this session closes."""
        log = os.path.join(self.out, f"{name}.log")
        process = subprocess.Popen(command, env=self.env, stdin=stdin,
                                   stdout=open(log, "wb"), stderr=subprocess.STDOUT,
                                   start_new_session=own_session)
        self.helpers.append(process)
        if own_session:
            self.process_sessions.add(process.pid)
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

    # Recovery copies, where the program keeps them under the private data folder.

    def recovery_folder(self):
        return os.path.join(self.env["XDG_DATA_HOME"], APP_NAME, APP_NAME, "recovery")

    def run_folders(self):
        """The folder of each program run that keeps copies, by path. Beside them are the runs'
        lock files and, while a program takes over a gone one's lock, files of its own."""
        sessions = os.path.join(self.recovery_folder(), "sessions")
        if not os.path.isdir(sessions):
            return set()
        return {path for path in (os.path.join(sessions, name) for name in os.listdir(sessions))
                if os.path.isdir(path)}

    def records(self, folder=None):
        """{path: record} of the recovery records of one run folder, or of every run, each read by
        the program's own reader; a record that goes while it is read is left out."""
        found = {}
        for run in [folder] if folder else sorted(self.run_folders()):
            try:
                names = sorted(os.listdir(run))
            except FileNotFoundError:
                continue
            for name in names:
                if not name.endswith(".record"):
                    continue
                path = os.path.join(run, name)
                result = subprocess.run([self.options.tool, "record", path], capture_output=True,
                                        timeout=TIMEOUT)
                if result.returncode == 0:
                    found[path] = json.loads(result.stdout)
                elif os.path.exists(path):
                    raise Failure(f"the record {path} does not read back: "
                                  f"{result.stderr.decode().strip()}")
        return found

    def wait_record(self, what, condition=lambda record: True, folder=None):
        """Waits for a record on disk (in `folder`, else in any run) for which `condition` holds;
        returns (path, record)."""
        def found():
            return next(((path, record) for path, record in self.records(folder).items()
                         if condition(record)), None)
        return wait_for(f"a recovery record {what}", found, interval=0.2)

    def store_entries(self):
        images = os.path.join(self.recovery_folder(), "images")
        return sorted(os.listdir(images)) if os.path.isdir(images) else []

    def file(self, name):
        return os.path.join(self.files, name)


def expect(condition, message):
    if not condition:
        raise Failure(message)
