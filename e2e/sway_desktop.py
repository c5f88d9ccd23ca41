"""A Wayland desktop that takes input from a test: a headless sway of the scenario's own, with no X
server and no XWayland. The keyboard is wtype's virtual keyboard, the pointer the scenario's own
virtual pointer (virtual_pointer.py), the clipboard wl-copy and wl-paste through the compositor's
data control, the screen grim through its screencopy, and windows are found in sway's tree.

sway will not run as root: there it runs as the unprivileged user "nobody", with a folder of its
own for its sockets; the programs that talk to it run as the scenario's user and reach its socket
by its full path.
"""

import json
import os
import pwd
import re
import shutil
import subprocess
import sys

from e2e_session import TIMEOUT, Failure, Shot, Skip, close_to, wait_for

APP_ID = "com.olvarent.desktop"
QT_WAYLAND_PLUGIN = "/usr/lib/x86_64-linux-gnu/qt6/plugins/platforms/libqwayland-generic.so"
POINTER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "virtual_pointer.py")
BTN_LEFT = 272
BTN_RIGHT = 273
SEAT_POINTER = 1
SEAT_KEYBOARD = 2
# Where the drag source's window stands: beside the program's, which keeps its own size at the
# output's top-left corner (tiled, it would change size after it has placed what it opened).
DRAG_SOURCE = (1420, 860)
CONFIG = """\
xwayland disable
output HEADLESS-1 resolution {width}x{height} position 0 0
default_border none
default_floating_border none
focus_follows_mouse no
for_window [app_id="^com\\.olvarent\\.desktop$"] floating enable, move position 0 0
for_window [title="^Drag source$"] floating enable, move position {source_x} {source_y}
"""


class SwayDesktop:
    def __init__(self, s, size=(1600, 1000)):
        for program in ("sway", "swaymsg", "wtype", "grim", "wl-copy", "wl-paste"):
            if not shutil.which(program):
                raise Skip(f"{program} is not installed (scripts/install-deps installs sway, "
                           "wtype, grim and wl-clipboard)")
        if not os.path.exists(QT_WAYLAND_PLUGIN):
            raise Skip("Qt's wayland platform is not installed (package qt6-wayland)")
        self.s = s
        self.size = size
        # The scenario's own pictures, the one taken when it fails included, are grim's.
        s.screenshot = self.screenshot
        folder = os.path.join(s.root, "sway")
        os.makedirs(folder, mode=0o700)
        command = ["sway", "--config", os.path.join(folder, "config")]
        if os.geteuid() == 0:
            if not shutil.which("setpriv"):
                raise Skip("sway does not run as root, and setpriv (util-linux) is missing")
            nobody = pwd.getpwnam("nobody")
            os.chmod(s.root, 0o711)
            os.chown(folder, nobody.pw_uid, nobody.pw_gid)
            command = ["setpriv", f"--reuid={nobody.pw_uid}", f"--regid={nobody.pw_gid}",
                       "--clear-groups", *command]
        with open(os.path.join(folder, "config"), "w") as f:
            f.write(CONFIG.format(width=size[0], height=size[1], source_x=DRAG_SOURCE[0],
                                  source_y=DRAG_SOURCE[1]))
        env = {"PATH": s.env["PATH"], "HOME": folder, "XDG_RUNTIME_DIR": folder,
               "WLR_BACKENDS": "headless", "WLR_LIBINPUT_NO_DEVICES": "1",
               "WLR_RENDERER": "pixman", "LANG": "C.UTF-8"}
        log = os.path.join(s.out, "sway.log")
        self.sway = subprocess.Popen(command, env=env, stdout=open(log, "wb"),
                                     stderr=subprocess.STDOUT, start_new_session=True)
        s.helpers.append(self.sway)
        s.process_sessions.add(self.sway.pid)

        def sockets():
            if self.sway.poll() is not None:
                raise Skip(f"sway did not start: {open(log, errors='replace').read()[-600:]}")
            names = os.listdir(folder)
            ipc = [name for name in names if name.startswith("sway-ipc.")]
            display = [name for name in names if re.fullmatch(r"wayland-\d+", name)]
            return (ipc[0], display[0]) if ipc and display else None
        ipc, display = wait_for("sway's sockets", sockets)
        s.env.update({"WAYLAND_DISPLAY": os.path.join(folder, display),
                      "SWAYSOCK": os.path.join(folder, ipc), "QT_QPA_PLATFORM": "wayland"})
        wait_for("sway to answer", lambda: self.swaymsg("-t", "get_outputs", check=False))

        # Each wtype brings a keyboard of its own and takes it away again. A seat without one has
        # no keyboard at all, and a program that gets one back may miss the first keys sent with
        # it: a wtype that only waits keeps the seat's keyboard for the whole scenario.
        s.helper("keyboard", ["wtype", "-s", str(3600 * 1000)])
        wait_for("the seat's keyboard", lambda: self.capabilities() & SEAT_KEYBOARD)
        self.pointer, self.pointer_log = s.helper(
            "virtual-pointer", [sys.executable, POINTER, *map(str, size)], stdin=subprocess.PIPE)
        self.commands = 0
        self.wait_pointer("ready")
        wait_for("the seat's pointer", lambda: self.capabilities() & SEAT_POINTER)

    # The compositor.

    def swaymsg(self, *args, check=True):
        result = subprocess.run(["swaymsg", "--raw", *args], env=self.s.env, capture_output=True,
                                timeout=TIMEOUT)
        if result.returncode != 0:
            if check:
                raise Failure(f"swaymsg {' '.join(args)} failed: "
                              f"{result.stderr.decode(errors='replace').strip()}")
            return None
        return json.loads(result.stdout)

    def capabilities(self):
        seats = self.swaymsg("-t", "get_seats")
        return seats[0]["capabilities"] if seats else 0

    def windows(self):
        """(title, app_id, rect, focused) of every window in sway's tree."""
        found = []

        def walk(node):
            if node.get("type") in ("con", "floating_con") and node.get("pid"):
                rect = node["rect"]
                found.append((node.get("name") or "", node.get("app_id") or "",
                              (rect["x"], rect["y"], rect["width"], rect["height"]),
                              node.get("focused", False)))
            for child in node.get("nodes", []) + node.get("floating_nodes", []):
                walk(child)
        walk(self.swaymsg("-t", "get_tree"))
        return found

    def wait_window(self, title, app_id=APP_ID):
        """The rectangle of the window whose title matches `title` (a compiled pattern), of the
        program `app_id` or, when that is None, of any."""
        def shown():
            if self.s.app and self.s.app.poll() is not None:
                raise Failure(f"the program ended with status {self.s.app.returncode}")
            return next((rect for name, owner, rect, _ in self.windows()
                         if app_id in (None, owner) and title.fullmatch(name)), None)
        return wait_for(f"a window titled like {title.pattern!r} of {app_id}", shown)

    def wait_focused(self, title):
        """Waits until the window whose title matches `title` (a compiled pattern) has the
        keyboard."""
        def focused():
            return any(title.fullmatch(name) and has for name, _, _, has in self.windows())
        wait_for(f"a window titled like {title.pattern!r} to have the keyboard", focused)

    def screenshot(self, label):
        self.s.shots += 1
        path = os.path.join(self.s.out, f"{self.s.shots:02d}-{label}.png")
        subprocess.run(["grim", path], env=self.s.env, check=True, capture_output=True,
                       timeout=TIMEOUT)
        ppm = subprocess.run(["convert", path, "-depth", "8", "ppm:-"], check=True,
                             capture_output=True, timeout=TIMEOUT).stdout
        return Shot(ppm)

    def wait_pixel(self, label, point, expected, tolerance=12):
        seen = []

        def holds():
            seen[:] = [self.screenshot(label).pixel(*point)]
            return close_to(seen[0], expected, tolerance)
        try:
            wait_for(f"{label}: colour {expected} at {point}", holds, interval=0.3)
        except Failure as failure:
            raise Failure(f"{failure} (last seen {seen[0] if seen else None})")

    # Input.

    def wait_pointer(self, text):
        self.s.wait_said(self.pointer, self.pointer_log, text)

    def pointer_command(self, line):
        self.pointer.stdin.write(f"{line}\n".encode())
        self.pointer.stdin.flush()
        self.commands += 1
        self.wait_pointer(f"done {self.commands}\n")

    def move(self, point):
        self.pointer_command(f"move {point[0]} {point[1]}")

    def click(self, point, button=BTN_LEFT):
        self.move(point)
        self.pointer_command(f"press {button}")
        self.pointer_command(f"release {button}")

    def wtype(self, *args):
        result = subprocess.run(["wtype", *args], env=self.s.env, capture_output=True,
                                timeout=TIMEOUT)
        if result.returncode != 0:
            raise Failure(f"wtype failed: {result.stderr.decode(errors='replace').strip()}")

    def key(self, key, modifier=None):
        """One key by its keysym name, with a modifier (ctrl, shift, ...) held around it."""
        if modifier:
            self.wtype("-M", modifier, "-k", key, "-m", modifier)
        else:
            self.wtype("-k", key)

    def type_text(self, text):
        self.wtype("-d", "10", text)

    # The clipboard, as another program of the desktop sees it.

    def put_clipboard(self, path, mime):
        # In the foreground, so that it ends with the scenario rather than serving on after it.
        with open(path, "rb") as data:
            self.s.helpers.append(subprocess.Popen(
                ["wl-copy", "--foreground", "--type", mime], env=self.s.env, stdin=data,
                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
        wait_for(f"{mime} on the clipboard", lambda: mime in self.clipboard_types())

    def clipboard_types(self):
        result = subprocess.run(["wl-paste", "--list-types"], env=self.s.env,
                                capture_output=True, timeout=TIMEOUT)
        return result.stdout.decode(errors="replace").split() if result.returncode == 0 else []

    def clipboard(self, mime):
        return subprocess.run(["wl-paste", "--no-newline", "--type", mime], env=self.s.env,
                              check=True, capture_output=True, timeout=TIMEOUT).stdout
