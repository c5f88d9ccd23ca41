"""The program on Wayland: a headless weston of the scenario's own (a private XDG_RUNTIME_DIR and
socket, no X server at all, so no XWayland either) and the program on Qt's wayland platform.

Headless weston has no input devices and no way to inject input, so what the scenario drives is
what needs none: the first frame, a project and an image opened from the command line, the
window's title and app id as the compositor knows them (weston-debug's scene graph), what the
window shows (weston-screenshooter, which weston's --debug allows), and the theme that the
desktop's settings portal states, switched while the program runs.
"""

import glob
import os
import re
import shutil
import subprocess

from e2e_session import (
    APP_NAME,
    BOARD_DARK,
    BOARD_LIGHT,
    IMAGE_COLOUR,
    MODIFIED,
    STATUS_BAR,
    TIMEOUT,
    TOP_BAR,
    Failure,
    Program,
    Shot,
    Skip,
    close_to,
    expect,
    solid_png,
    wait_for,
)

SOCKET = "olvarent-e2e"
QT_WAYLAND_PLUGIN = "/usr/lib/x86_64-linux-gnu/qt6/plugins/platforms/libqwayland-generic.so"
APP_ID = "com.olvarent.desktop"


def start_weston(s):
    for program in ("weston", "weston-debug", "weston-screenshooter"):
        if not shutil.which(program):
            raise Skip(f"{program} is not installed (scripts/install-deps installs weston)")
    if not os.path.exists(QT_WAYLAND_PLUGIN):
        raise Skip("Qt's wayland platform is not installed (package qt6-wayland)")
    s.env.update({"WAYLAND_DISPLAY": SOCKET, "QT_QPA_PLATFORM": "wayland"})
    weston, log = s.helper("weston", [
        "weston", "--backend=headless-backend.so", f"--socket={SOCKET}", "--width=1600",
        "--height=1000", "--use-pixman", "--idle-time=0", "--no-config", "--debug"],
        own_session=True)

    def ready():
        if weston.poll() is not None:
            raise Skip(f"weston did not start: {open(log, errors='replace').read()[-600:]}")
        return "Output 0" in scene_graph(s)
    wait_for("weston to answer", ready)


def scene_graph(s):
    result = subprocess.run(["weston-debug", "scene-graph"], env=s.env, capture_output=True,
                            timeout=TIMEOUT)
    return result.stdout.decode(errors="replace") if result.returncode == 0 else ""


def toplevel(s, title):
    """The content rectangle (x, y, width, height) of the program's window titled `title` with
    the program's app id, as weston places it; None while there is none."""
    pattern = (r"top-level window '" + re.escape(title) + r"' of " + re.escape(APP_ID) +
               r", [^\n]*\n[^\n]*position[^\n]*\n\s*\[opaque: \((\d+), (\d+)\) -> \((\d+), (\d+)\)")
    found = re.search(pattern, scene_graph(s))
    if not found:
        return None
    x0, y0, x1, y1 = map(int, found.groups())
    return x0, y0, x1 - x0, y1 - y0


def screenshot(s, label):
    folder = os.path.join(s.root, "shots")
    os.makedirs(folder, exist_ok=True)
    for old in glob.glob(os.path.join(folder, "*.png")):
        os.remove(old)
    subprocess.run(["weston-screenshooter"], env=s.env, cwd=folder, check=True,
                   capture_output=True, timeout=TIMEOUT)
    taken = glob.glob(os.path.join(folder, "*.png"))
    if not taken:
        raise Failure("weston-screenshooter wrote no picture")
    shutil.copy(taken[0], os.path.join(s.out, f"{label}.png"))
    ppm = subprocess.run(["convert", taken[0], "-depth", "8", "ppm:-"], check=True,
                         capture_output=True, timeout=TIMEOUT).stdout
    return Shot(ppm)


def start(s, *args):
    log = open(os.path.join(s.out, "olvarent.log"), "ab")
    s.app = subprocess.Popen([s.options.app, *args], env=s.env, stdout=log,
                             stderr=subprocess.STDOUT)
    s.programs.append(Program(s.app, None, None, None))


def wait_window(s, title):
    def shown():
        if s.app.poll() is not None:
            raise Failure(f"the program ended with status {s.app.returncode}")
        return toplevel(s, title)
    return wait_for(f"a window {title!r} of {APP_ID}", shown)


def wait_colours(s, label, checks):
    """Polls screenshots until every (point, colour) holds."""
    seen = []

    def holds():
        shot = screenshot(s, label)
        seen[:] = [shot.pixel(*point) for point, _ in checks]
        return all(close_to(pixel, colour) for pixel, (_, colour) in zip(seen, checks))
    try:
        wait_for(f"the colours of {label}", holds, interval=0.3)
    except Failure:
        raise Failure(f"{label}: wanted {[colour for _, colour in checks]}, saw {seen}")


def wayland(s):
    start_weston(s)

    # The first frame, as the cold-start benchmark's hook reports it.
    first = subprocess.run([s.options.app], env={**s.env, "OLVARENT_EXIT_AFTER_FIRST_FRAME": "1"},
                           capture_output=True, timeout=TIMEOUT)
    expect(first.returncode == 0 and first.stdout.startswith(b"first frame "),
           f"no first frame on Wayland: {first.stdout!r} {first.stderr[-400:]!r}")

    # A project opened from the command line, in the theme the portal states.
    settings = os.path.join(s.home, ".config", APP_NAME)
    os.makedirs(settings, exist_ok=True)
    with open(os.path.join(settings, f"{APP_NAME}.conf"), "w") as f:
        f.write("[General]\nolvarent.theme=system\n")
    s.start_session_bus()
    s.start_portal(1)
    image = solid_png(s.file("red.png"))
    project = s.make_project(s.file("Moodboard.olvarent"), "Stored title", image,
                             (300, 200, 200, 150))
    start(s, project)
    x, y, width, height = wait_window(s, f"Moodboard - {APP_NAME}")
    # The stored view shows the board's origin at the board's top-left corner, at 100 %.
    inside = (x + 400, y + TOP_BAR + 275)
    corner = (x + 40, y + TOP_BAR + 40)
    wait_colours(s, "project-dark", [(inside, IMAGE_COLOUR), (corner, BOARD_DARK)])
    s.announce_colour_scheme(2)
    wait_colours(s, "project-light", [(inside, IMAGE_COLOUR), (corner, BOARD_LIGHT)])
    s.app.kill()
    s.app.wait(TIMEOUT)

    # An image opened from the command line lands on a new, modified project.
    start(s, image)
    x, y, width, height = wait_window(s, MODIFIED)
    centre = (x + width // 2, y + TOP_BAR + (height - TOP_BAR - STATUS_BAR) // 2)
    corner = (x + 40, y + TOP_BAR + 40)
    wait_colours(s, "image", [(centre, IMAGE_COLOUR), (corner, BOARD_LIGHT)])


SCENARIOS = {"wayland": wayland}
