"""Click-through on X11, with a system tray and without one.

The tray is the scenario's own stand-in on a private session bus (tray_standin.cpp), where Qt
finds a tray host and shows the program's icon; it clicks the icon and chooses from its menu as a
user would. Under the program's window lies another X client, xev, that reports each press it
gets: while click-through is on, a click on the board is xev's, and the board stays in view.
Under a window manager too, where the board is also always on top. Without a tray the entry is
greyed out and its tooltip, read through AT-SPI, says why.
"""

import re
import subprocess

from accessibility_scenario import accessible_tree, start_accessibility_buses
from e2e_session import (
    BOARD_LIGHT,
    IMAGE_COLOUR,
    MODIFIED,
    PALETTE,
    STATUS_BAR,
    TOP_BAR,
    Failure,
    close_to,
    expect,
    rgb,
    solid_png,
    wait_for,
)
from window_scenarios import (
    choose_always_on_top,
    client_geometry,
    start_window_manager,
    wait_states,
)

# The centre of the menu's "Click-through" from the menu's corner: below a 4-px margin, the three
# entries of the board (about 28 px each), a 9-px separator, "Pick colour" and the four modes
# before it.
CLICK_THROUGH_FROM_MENU = (150, 252)
MENU = rgb(PALETTE["light"]["--menu"])
MENU_HOVER = rgb(PALETTE["light"]["--menu-hover"])
END = "End click-through"
NO_TRAY = "Needs a system tray: its icon is the way to end click-through"
# xev's window: across the bottom edge of the program's window, so that part of it is uncovered.
UNDER = (100, 300)


class Tray:
    def __init__(self, s):
        if "DBUS_SESSION_BUS_ADDRESS" not in s.env:
            s.start_session_bus()
        self.s = s
        self.process, self.log = s.helper("tray", [s.options.tray], stdin=subprocess.PIPE)
        s.wait_said(self.process, self.log, "ready")

    def wait_icons(self, count):
        wait_for(f"{count} icons in the tray", lambda: self.said().count("registered ") >= count)

    def said(self):
        return open(self.log, errors="replace").read()

    def command(self, line):
        before = self.said().count(f"\ndone {line}\n")
        self.process.stdin.write(f"{line}\n".encode())
        self.process.stdin.flush()

        def answered():
            said = self.said()
            failed = re.search(r"^failed " + re.escape(line) + ": (.*)$", said, re.M)
            if failed:
                raise Failure(f"the tray could not {line}: {failed.group(1)}")
            return said.count(f"\ndone {line}\n") > before
        wait_for(f"the tray to {line}", answered)


class EventTester:
    """xev under the program's board, raised above it only where the program's window ends."""

    def __init__(self, s):
        x, y, width, height = s.geometry
        self.rect = (x + UNDER[0], y + height - UNDER[1] // 2, UNDER[0] * 3, UNDER[1])
        self.process, self.log = s.helper("xev", [
            "xev", "-event", "button", "-geometry",
            f"{self.rect[2]}x{self.rect[3]}+{self.rect[0]}+{self.rect[1]}"])
        s.wait_window(re.compile("Event Tester"))
        s.xdotool("windowraise", str(s.main))
        # On the board, under the program; and below the program's window, xev's own.
        self.covered = (self.rect[0] + 50, y + height - STATUS_BAR - 40)
        self.uncovered = (self.rect[0] + 50, y + height + UNDER[1] // 4)

    def presses(self):
        """The screen point of each press xev got, in order."""
        return [(int(x), int(y)) for x, y in re.findall(
            r"ButtonPress event.*\n.*\(-?\d+,-?\d+\), root:\((-?\d+),(-?\d+)\)",
            open(self.log, errors="replace").read())]


def open_menu(s):
    x, y, _, _ = s.geometry
    corner = (x + 40, y + TOP_BAR + 40)
    s.click(corner, button=3)
    return corner[0] + CLICK_THROUGH_FROM_MENU[0], corner[1] + CLICK_THROUGH_FROM_MENU[1]


def choose_click_through(s, label):
    """Chooses "Click-through" from the board's background menu once the pointer shows it as an
    entry that can be chosen."""
    entry = open_menu(s)
    s.move(entry)
    s.wait_pixel(label, entry, MENU_HOVER, tolerance=2)
    s.click(entry)


def wait_passes(s, xev):
    """Clicks the board until xev gets the click; the board stays in view meanwhile."""
    def passed():
        s.click(xev.covered)
        return xev.covered in xev.presses()
    wait_for("a click on the board to reach the window below", passed, interval=0.3)
    shot = s.screenshot("click-through")
    expect(close_to(s.board_colour(shot, xev.covered), BOARD_LIGHT, 2),
           "the board is not in view while clicks pass through it")
    expect(close_to(shot.pixel(*s.board_centre()), IMAGE_COLOUR),
           "the image is not in view while clicks pass through the board")


def wait_board_takes(s, xev, label):
    """Waits until a click on the board opens its menu, then shows that xev gets no click on the
    board: a click on xev's own part comes after one on the board, and xev has that one alone."""
    def menu_opens():
        s.key("Escape")
        s.click(xev.covered, button=3)
        # The menu stands above the point, so near the board's bottom edge.
        inside = (xev.covered[0] + 100, xev.covered[1] - 60)
        return close_to(s.board_colour(s.screenshot(label), inside), MENU, 2)
    wait_for("a click on the board to reach the board again", menu_opens, interval=0.3)
    s.key("Escape")
    before = len(xev.presses())
    s.click(xev.covered)
    s.click(xev.uncovered)
    wait_for("xev to get the click on its own part", lambda: len(xev.presses()) > before)
    expect(xev.presses()[before:] == [xev.uncovered],
           f"after click-through, xev got the presses {xev.presses()[before:]}")


def click_through(s):
    tray = Tray(s)
    s.start(solid_png(s.file("red.png")))
    s.wait_title(MODIFIED)
    s.wait_pixel("image", s.board_centre(), IMAGE_COLOUR)
    xev = EventTester(s)

    # From the board's menu; the tray's menu ends it.
    choose_click_through(s, "menu-click-through")
    tray.wait_icons(1)
    wait_passes(s, xev)
    tray.command(f"menu {END}")
    wait_board_takes(s, xev, "ended-from-menu")

    # Again; a click on the icon ends it too.
    choose_click_through(s, "menu-click-through-again")
    tray.wait_icons(2)
    wait_passes(s, xev)
    tray.command("activate")
    wait_board_takes(s, xev, "ended-from-icon")
    expect(s.app.poll() is None, "the program ended")





def click_through_without_tray(s):
    # No tray: neither a watcher on the session bus nor an X tray's selection.
    start_accessibility_buses(s)
    s.env["QT_LINUX_ACCESSIBILITY_ALWAYS_ON"] = "1"
    s.start()
    entry = open_menu(s)
    # The pointer leaves "Always on top", four entries higher, for "Click-through": the repaint
    # that takes the hover from the one would give it to the other, were it enabled.
    on_top = (entry[0], entry[1] - 4 * 28)
    s.move(on_top)
    s.wait_pixel("always-on-top-hovered", on_top, MENU_HOVER, tolerance=2)
    s.move(entry)
    s.wait_pixel("click-through-hovered", on_top, MENU, tolerance=2)
    expect(close_to(s.board_colour(s.screenshot("click-through-hovered"), entry), MENU, 2),
           "Click-through is offered without a tray")

    def tooltip():
        tips = [node["name"] for node in accessible_tree(s) or [] if node["role"] == "tool tip"]
        return tips[0] if tips else None
    shown = wait_for("the tooltip of the disabled entry", tooltip)
    s.screenshot("tooltip")
    expect(shown == NO_TRAY, f"the tooltip says {shown!r}")


def click_through_window_manager(s):
    # Under a window manager the window that gets a click is raised: the board stays in view over
    # it only while it is always on top too.
    start_window_manager(s)
    tray = Tray(s)
    s.start(solid_png(s.file("red.png")))
    s.wait_title(MODIFIED)
    s.geometry = client_geometry(s)
    xev = EventTester(s)
    choose_always_on_top(s, "menu-always-on-top")
    wait_states(s, "always on top", lambda found: "_NET_WM_STATE_ABOVE" in found)
    choose_click_through(s, "menu-click-through")
    tray.wait_icons(1)
    wait_passes(s, xev)
    tray.command(f"menu {END}")
    wait_board_takes(s, xev, "ended-from-menu")


SCENARIOS = {
    "click_through": click_through,
    "click_through_window_manager": click_through_window_manager,
    "click_through_without_tray": click_through_without_tray,
}
