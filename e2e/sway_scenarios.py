"""The program on Wayland driven as a user drives it: under a headless sway (sway_desktop.py), on
Qt's wayland platform, a pasted image shown and saved, a selected image copied and read back by
another program, files and image data dropped by another program's drag, a colour picked, an
animation paused and played, and the window's modes.
"""

import hashlib
import os
import re
import subprocess
import time

from accessibility_scenario import accessible_tree, start_accessibility_buses
from animation_scenario import DELAY_CS, FIRST, SECOND, animated_gif
from e2e_session import (
    APP_NAME,
    IMAGE_COLOUR,
    IMAGE_SIZE,
    MODIFIED,
    STATUS_BAR,
    TOP_BAR,
    UNTITLED,
    Failure,
    Program,
    close_to,
    expect,
    png_size,
    solid_png,
    wait_for,
)
from sway_desktop import BTN_LEFT, BTN_RIGHT, DRAG_SOURCE, SwayDesktop
from tray_scenarios import CLICK_THROUGH_FROM_MENU, MENU, Tray
from window_scenarios import ALWAYS_ON_TOP_FROM_MENU

GREEN = (0x20, 0x90, 0x40)
# A point of the output outside every window.
AWAY = (1590, 10)
NOT_ON_TOP = "Wayland does not let a program keep its window on top"
NOT_SEE_THROUGH = "Wayland does not let a program make its window see-through"
NO_CLICK_THROUGH = "On Wayland this program cannot let clicks pass through its window"


class Window:
    """The main window's points on the output, from its rectangle in sway's tree."""

    def __init__(self, rect):
        self.x, self.y, self.width, self.height = rect

    def board_centre(self):
        return (self.x + self.width // 2,
                self.y + TOP_BAR + (self.height - TOP_BAR - STATUS_BAR) // 2)

    def status_bar_point(self):
        return self.x + self.width // 2 + 60, self.y + self.height - STATUS_BAR // 2


def start(s, desktop, *args, title=UNTITLED):
    log = open(os.path.join(s.out, "olvarent.log"), "ab")
    s.app = subprocess.Popen([s.options.app, *args], env=s.env, stdout=log,
                             stderr=subprocess.STDOUT)
    s.programs.append(Program(s.app, None, None, None))
    window = Window(desktop.wait_window(re.compile(re.escape(title))))
    desktop.wait_focused(re.compile(re.escape(title)))
    return window


def wait_title(desktop, title):
    desktop.wait_window(re.compile(re.escape(title)))


def sway_paste_save(s):
    desktop = SwayDesktop(s)
    image = solid_png(s.file("red.png"))
    window = start(s, desktop)
    desktop.put_clipboard(image, "image/png")
    desktop.click(window.status_bar_point())
    desktop.key("v", "ctrl")
    wait_title(desktop, MODIFIED)
    desktop.wait_pixel("pasted-image", window.board_centre(), IMAGE_COLOUR)

    desktop.key("s", "ctrl")
    dialog = re.compile(r"(?!.* - Olvarent$).*[Ss]ave.*")
    desktop.wait_window(dialog)
    desktop.wait_focused(dialog)
    desktop.screenshot("save-dialog")
    desktop.key("a", "ctrl")
    desktop.type_text(s.file("moodboard"))
    desktop.key("Return")
    saved = s.file("moodboard.olvarent")
    wait_for("the saved file", lambda: os.path.exists(saved))
    wait_title(desktop, f"moodboard - {APP_NAME}")
    content = s.dump_project(saved)
    expect(len(content["items"]) == 1 and len(content["images"]) == 1,
           f"saved {len(content['items'])} items and {len(content['images'])} images")
    item, stored = content["items"][0], content["images"][0]
    expect((item["w"], item["h"]) == IMAGE_SIZE, f"saved item size {item['w']} x {item['h']}")
    with open(image, "rb") as f:
        expect(stored["sha256"] == hashlib.sha256(f.read()).hexdigest(),
               "the stored image bytes differ from the pasted ones")


def sway_copy(s):
    desktop = SwayDesktop(s)
    image = solid_png(s.file("red.png"), size=(320, 200))
    window = start(s, desktop, image, title=MODIFIED)
    desktop.wait_pixel("image", window.board_centre(), IMAGE_COLOUR)
    desktop.click(window.board_centre())
    desktop.key("c", "ctrl")
    wait_for("image/png on the clipboard", lambda: "image/png" in desktop.clipboard_types())
    data = desktop.clipboard("image/png")
    expect(png_size(data) == (320, 200), f"the copied PNG is {png_size(data)}")


def drag_onto(s, desktop, source_args, point, label):
    """Drags from another Wayland program onto `point`: a press on the drag source, moves onto
    the point until the program accepts the data there, a release."""
    source, log = s.helper(label, [s.options.drag_source, *source_args])
    desktop.wait_window(re.compile("Drag source"), app_id=None)
    desktop.move((DRAG_SOURCE[0] + 80, DRAG_SOURCE[1] + 60))
    # sway may drop a press that follows the move onto a window too closely: the press is made
    # again until the drag source has it.
    tries = [0]

    def pressed():
        if tries[0]:
            desktop.pointer_command(f"release {BTN_LEFT}")
        tries[0] += 1
        desktop.pointer_command(f"press {BTN_LEFT}")
        try:
            wait_for("the drag source to have the press", lambda: "pressed" in open(log).read(),
                     timeout=1)
        except Failure:
            return False
        return True
    wait_for("a press on the drag source", pressed)
    nudge = [0]

    def accepted():
        nudge[0] ^= 1
        desktop.move((point[0] + nudge[0], point[1]))
        desktop.move(point)
        if source.poll() is not None:
            raise Failure(f"the drag source ended with status {source.returncode}")
        return "accepted" in open(log).read()
    wait_for("the program to accept the drag", accepted, interval=0.2)
    desktop.pointer_command(f"release {BTN_LEFT}")
    s.wait_said(source, log, "done copy")
    # grim's pictures show the pointer: it leaves the board.
    desktop.move(AWAY)


def sway_drop(s):
    desktop = SwayDesktop(s)
    left = solid_png(s.file("left.png"), size=(200, 150), colour=IMAGE_COLOUR)
    right = solid_png(s.file("right.png"), size=(200, 150), colour=GREEN)
    window = start(s, desktop)

    # Two files, as a file manager drops them: one row centred on the drop point.
    point = (window.x + 500, window.y + TOP_BAR + 300)
    drag_onto(s, desktop, ["files", left, right], point, "drag-files")
    wait_title(desktop, MODIFIED)
    desktop.wait_pixel("dropped-files", (point[0] - 100, point[1]), IMAGE_COLOUR)
    desktop.wait_pixel("dropped-files", (point[0] + 100, point[1]), GREEN)

    # Image data alone, as a browser drops it: centred on the drop point.
    data = solid_png(s.file("data.png"), size=(240, 160), colour=GREEN)
    point = (window.x + 900, window.y + TOP_BAR + 500)
    drag_onto(s, desktop, ["png", data], point, "drag-png")
    desktop.wait_pixel("dropped-png", point, GREEN)
    shot = desktop.screenshot("dropped")
    for dx, dy, inside in ((-116, 0, True), (116, 0, True), (0, -76, True), (0, 76, True),
                           (-126, 0, False), (126, 0, False), (0, -86, False), (0, 86, False)):
        seen = shot.pixel(point[0] + dx, point[1] + dy)
        expect(close_to(seen, GREEN, 8) == inside,
               f"the dropped image at {dx}, {dy} from the drop point shows {seen}")




def sway_colour_picker(s):
    desktop = SwayDesktop(s)
    red = solid_png(s.file("red.png"), colour=(255, 0, 0))
    window = start(s, desktop, red, title=MODIFIED)
    centre = window.board_centre()
    desktop.wait_pixel("red", centre, (255, 0, 0), tolerance=0)
    desktop.key("i")
    desktop.move((centre[0] + 5, centre[1] + 5))
    desktop.click(centre)

    def copied():
        if "text/plain" not in desktop.clipboard_types():
            return None
        return desktop.clipboard("text/plain").decode(errors="replace")
    code = wait_for("a colour on the clipboard", copied)
    expect(code == "#ff0000", f"the picker copied {code!r}")


def sway_animated_image(s):
    desktop = SwayDesktop(s)
    window = start(s, desktop, animated_gif(s.file("moving.gif")), title=MODIFIED)
    centre = window.board_centre()
    desktop.wait_pixel("first-frame", centre, FIRST)
    desktop.wait_pixel("second-frame", centre, SECOND)
    desktop.click(window.status_bar_point())
    desktop.key("p")
    desktop.wait_pixel("paused", centre, FIRST)
    # Over more than two frames' time, every picture shows the first frame.
    until = time.monotonic() + 2.5 * DELAY_CS / 100
    while time.monotonic() < until:
        seen = desktop.screenshot("still-paused").pixel(*centre)
        expect(close_to(seen, FIRST), f"paused, the board shows {seen} instead of the first frame")
    desktop.key("p")
    desktop.wait_pixel("playing-again", centre, SECOND)

def sway_window_modes(s):
    """The window's modes on Wayland: full screen, and on top, see-through and click-through
    greyed out, their tooltips saying why; click-through so even where a tray is."""
    start_accessibility_buses(s)
    s.env["QT_LINUX_ACCESSIBILITY_ALWAYS_ON"] = "1"
    Tray(s)
    desktop = SwayDesktop(s)
    window = start(s, desktop)
    normal = (window.x, window.y, window.width, window.height)

    desktop.key("F11")
    wait_for("the window to fill the output", lambda: desktop.wait_window(
        re.compile(re.escape(UNTITLED))) == (0, 0, *desktop.size))
    desktop.key("F11")
    wait_for("the window's size from before", lambda: desktop.wait_window(
        re.compile(re.escape(UNTITLED))) == normal)

    corner = (window.x + 40, window.y + TOP_BAR + 40)
    for entry, reason in ((ALWAYS_ON_TOP_FROM_MENU, NOT_ON_TOP),
                          ((150, ALWAYS_ON_TOP_FROM_MENU[1] + 56), NOT_SEE_THROUGH),
                          (CLICK_THROUGH_FROM_MENU, NO_CLICK_THROUGH)):
        desktop.click(corner, button=BTN_RIGHT)
        point = (corner[0] + entry[0], corner[1] + entry[1])
        desktop.move(point)

        def tooltip():
            tips = [node["name"] for node in accessible_tree(s) or []
                    if node["role"] == "tool tip"]
            return tips[0] if tips else None
        shown = wait_for(f"the tooltip of the entry at {entry}", tooltip)
        # Above and left of the pointer, which grim's pictures show, and right of the label: an
        # entry that can be chosen would be lit there.
        lit = desktop.screenshot("disabled-entry").pixel(point[0] - 10, point[1] - 10)
        expect(close_to(lit, MENU, 2), f"the entry at {entry} is lit: {lit}")
        expect(shown == reason, f"the tooltip says {shown!r}")
        desktop.key("Escape")


SCENARIOS = {
    "sway_paste_save": sway_paste_save,
    "sway_copy": sway_copy,
    "sway_drop": sway_drop,
    "sway_colour_picker": sway_colour_picker,
    "sway_animated_image": sway_animated_image,
    "sway_window_modes": sway_window_modes,
}
