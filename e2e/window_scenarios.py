"""The window's modes under a real window manager (openbox on the scenario's Xvfb): always on top,
full screen and opacity, read back from the window's properties with xprop as any other program
of the desktop reads them.
"""

import re
import shutil

from e2e_session import PALETTE, SCREEN, TOP_BAR, Failure, expect, rgb, wait_for

# Where the board's background menu is opened, from the board's top-left corner: nothing is placed
# there in this scenario.
MENU_FROM_BOARD = (40, 40)
# The centre of the menu's "Always on top" from the menu's corner: below a 4-px margin, the three
# entries of the board (about 28 px each), a 9-px separator and "Pick colour".
ALWAYS_ON_TOP_FROM_MENU = (150, 140)
OPAQUE = 0xFFFFFFFF


def start_window_manager(s):
    if not shutil.which("openbox"):
        raise Failure("openbox is not installed (scripts/install-deps installs it)")
    s.helper("openbox", ["openbox", "--sm-disable"])
    wait_for("the window manager to take the screen",
             lambda: "window id" in s.run("xprop", "-root", "_NET_SUPPORTING_WM_CHECK",
                                          check=False).stdout.decode())


def prop(s, window, name):
    return s.run("xprop", "-id", str(window), name, check=False).stdout.decode()


def states(s):
    text = prop(s, s.main, "_NET_WM_STATE")
    return set(re.findall(r"_NET_WM_STATE_\w+", text))


def opacity(s, window):
    """_NET_WM_WINDOW_OPACITY of the window, or None when it has none (fully opaque)."""
    found = re.search(r"= (\d+)", prop(s, window, "_NET_WM_WINDOW_OPACITY"))
    return int(found.group(1)) if found else None


def frame_of(s, window):
    """The top-level window that holds `window`: the manager's frame around it."""
    while True:
        tree = s.run("xwininfo", "-children", "-id", str(window)).stdout.decode()
        root = int(re.search(r"Root window id: (0x[0-9a-f]+)", tree).group(1), 16)
        parent = int(re.search(r"Parent window id: (0x[0-9a-f]+)", tree).group(1), 16)
        if parent == root:
            return window
        window = parent


def wait_states(s, what, condition):
    wait_for(f"{what} (the window's states: {sorted(states(s))})", lambda: condition(states(s)))


def client_geometry(s):
    """The main window's place and size on the screen, inside the manager's frame (xdotool adds
    the frame's offset a second time under a reparenting manager)."""
    info = s.run("xwininfo", "-id", str(s.main)).stdout.decode()
    values = [int(re.search(label + r":\s+(-?\d+)", info).group(1))
              for label in ("Absolute upper-left X", "Absolute upper-left Y", "Width", "Height")]
    return tuple(values)


def choose_always_on_top(s, label):
    """Opens the board's background menu with a secondary click on the empty board and chooses
    "Always on top" once the pointer shows it as an entry that can be chosen."""
    x, y, _, _ = client_geometry(s)
    corner = (x + MENU_FROM_BOARD[0], y + TOP_BAR + MENU_FROM_BOARD[1])
    s.click(corner, button=3)
    entry = (corner[0] + ALWAYS_ON_TOP_FROM_MENU[0], corner[1] + ALWAYS_ON_TOP_FROM_MENU[1])
    s.move(entry)
    s.wait_pixel(label, entry, rgb(PALETTE["light"]["--menu-hover"]), tolerance=2)
    s.click(entry)


def window_modes(s):
    start_window_manager(s)
    s.start()
    s.focus(s.main)
    normal = client_geometry(s)

    # Full screen: F11 on and off; Escape clears the selection and leaves it on.
    s.key("F11")
    wait_states(s, "full screen", lambda found: "_NET_WM_STATE_FULLSCREEN" in found)
    wait_for("the window to fill the screen",
             lambda: client_geometry(s) == (0, 0, *SCREEN))
    s.screenshot("full-screen")
    s.key("Escape")
    s.key("F11")
    wait_states(s, "full screen to end", lambda found: "_NET_WM_STATE_FULLSCREEN" not in found)
    wait_for("the window's size from before",
             lambda: client_geometry(s) == normal)

    # Opacity: two steps more transparent, one back; the manager's frame carries it too.
    frame = frame_of(s, s.main)
    expect(opacity(s, s.main) in (None, OPAQUE), "the window starts see-through")
    s.key("F9", "F9")
    eighty = round(0.8 * OPAQUE)
    wait_for("80% opacity on the window", lambda: opacity(s, s.main) == eighty)
    wait_for("80% opacity on the frame", lambda: opacity(s, frame) == eighty)
    s.key("F10")
    wait_for("90% opacity", lambda: opacity(s, s.main) == round(0.9 * OPAQUE))

    # Always on top, from the board's background menu, on and off again.
    choose_always_on_top(s, "menu-always-on-top")
    wait_states(s, "always on top", lambda found: "_NET_WM_STATE_ABOVE" in found)
    choose_always_on_top(s, "menu-always-on-top-checked")
    wait_states(s, "always on top to end", lambda found: "_NET_WM_STATE_ABOVE" not in found)
    expect(s.app.poll() is None, "the program ended")


SCENARIOS = {"window_modes": window_modes}
