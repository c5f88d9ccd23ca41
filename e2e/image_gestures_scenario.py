"""An image turned with its turn handle and cropped by an edge in crop mode, under a window manager,
saved, closed and opened again: the board shows the same pixels, and the saved file holds the
rotation and the crop.

The edits are STEPS, run in turn; each step does its input and says what it changes of the item, so
a step is one line to add. The item is followed in screen pixels around its centre (its image is
shown at one unit a pixel).
"""

import math
import os
import re

from e2e_session import APP_NAME, MODIFIED, Failure, expect, png_bytes, send_delete_window, wait_for
from window_scenarios import client_geometry, start_window_manager

# The image, its four quarters in colours of their own so that a turn or a crop shows.
SIZE = (400, 300)
QUARTERS = ((0xC0, 0x30, 0x20), (0x20, 0x90, 0x40), (0x20, 0x40, 0xC0), (0xE0, 0xC0, 0x20))
# How far beyond its corner, along each side, the pointer takes a turn handle.
TURN_HANDLE_OFFSET = 10
# How far the crop step moves the item's own left edge inward, in pixels.
CROP_BY = 100
# The pixels of the board that may differ by more than a little after the file is opened again.
TOLERATED_PIXELS = 20


def quarters_png(path):
    width, height = SIZE
    rows = []
    for y in range(height):
        upper = y < height // 2
        left = bytes(QUARTERS[0 if upper else 2]) * (width // 2)
        right = bytes(QUARTERS[1 if upper else 3]) * (width - width // 2)
        rows.append(left + right)
    with open(path, "wb") as f:
        f.write(png_bytes(width, height, rows))
    return path


def turned(vector, degrees):
    """A vector turned clockwise on the screen (y pointing down)."""
    r = math.radians(degrees)
    x, y = vector
    return x * math.cos(r) - y * math.sin(r), x * math.sin(r) + y * math.cos(r)


def on_screen(item, local):
    """The screen point of a point in the item's own frame, (0, 0) to (w, h) upright."""
    dx, dy = turned((local[0] - item["w"] / 2, local[1] - item["h"] / 2), item["rotation"])
    return round(item["centre"][0] + dx), round(item["centre"][1] + dy)


def drag(s, path, modifiers=()):
    """Presses at the first point, moves through the others and releases at the last."""
    s.move(path[0])
    for key in modifiers:
        s.xdotool("keydown", key)
    s.xdotool("mousedown", "1")
    for point in path[1:]:
        s.xdotool("mousemove", "--sync", str(point[0]), str(point[1]))
    s.xdotool("mouseup", "1")
    for key in modifiers:
        s.xdotool("keyup", key)


def turn_by_handle(s, item):
    """Drags the turn handle beyond the north-east corner a quarter round, clockwise, with Shift
    so that the angle snaps to whole steps."""
    s.click(item["centre"])
    corner = on_screen(item, (item["w"], 0))
    centre = item["centre"]
    outward = turned((TURN_HANDLE_OFFSET, -TURN_HANDLE_OFFSET), item["rotation"])
    press = (corner[0] + outward[0], corner[1] + outward[1])
    arm = (press[0] - centre[0], press[1] - centre[1])
    path = []
    for degrees in range(0, 91, 10):
        x, y = turned(arm, degrees)
        path.append((round(centre[0] + x), round(centre[1] + y)))
    drag(s, path, modifiers=("shift",))
    item["rotation"] = (item["rotation"] + 90) % 360


def crop_left_edge(s, item):
    """Double-clicks the image into crop mode, drags the frame's own left edge inward and keeps
    the crop with Enter. The image stays where it is: the frame shrinks over it and its centre
    moves half the way."""
    s.xdotool("mousemove", "--sync", str(item["centre"][0]), str(item["centre"][1]))
    s.xdotool("click", "--repeat", "2", "--delay", "80", "1")
    edge = on_screen(item, (0, item["h"] / 2))
    inward = turned((CROP_BY, 0), item["rotation"])
    end = (round(edge[0] + inward[0]), round(edge[1] + inward[1]))
    middle = (round(edge[0] + inward[0] / 2), round(edge[1] + inward[1] / 2))
    drag(s, [edge, middle, end])
    s.screenshot("crop-mode")
    s.key("Return")
    cut = CROP_BY / SIZE[0]
    # Mirrored left to right, the frame's left edge lies over the image's right side.
    if not item["flipX"]:
        item["cropX"] += cut
    item["cropW"] -= cut
    item["w"] -= CROP_BY
    shift = turned((CROP_BY / 2, 0), item["rotation"])
    item["centre"] = (item["centre"][0] + shift[0], item["centre"][1] + shift[1])


def key_step(keys, **changes):
    """A step of keys on the board; `changes` maps a field of the item to a function of its value
    (a mirror, for instance, is key_step("h", flipX=lambda f: not f, rotation=lambda r: (360 - r) %
    360))."""
    def step(s, item):
        s.key(keys)
        for field, change in changes.items():
            item[field] = change(item[field])
    step.__name__ = f"key-{keys}"
    return step


STEPS = [
    turn_by_handle,
    key_step("h", flipX=lambda f: not f, rotation=lambda r: (360 - r) % 360),
    crop_left_edge,
    # Nothing selected, so that no outline shows: the opened project selects nothing either.
    key_step("Escape"),
]


def board_pixels(shot, rect):
    x, y, width, height = rect
    return [shot.pixels[((y + row) * shot.width + x) * 3:((y + row) * shot.width + x + width) * 3]
            for row in range(height)]


def differing(rows, others, tolerance=3):
    count = 0
    for mine, theirs in zip(rows, others):
        if mine != theirs:
            count += sum(1 for i in range(len(mine))
                         if i % 3 == 0 and any(abs(mine[i + c] - theirs[i + c]) > tolerance
                                               for c in range(3)))
    return count


def settled_board(s, label):
    """The board's pixels once two screenshots in a row agree (smooth copies of the image are
    made after the first paint)."""
    last = []

    def settled():
        rows = board_pixels(s.screenshot(label), s.board_rect())
        same = bool(last) and rows == last[0]
        last[:] = [rows]
        return same
    wait_for(f"{label}: the board to settle", settled, interval=0.3)
    return last[0]


def start_in_frame(s, *args):
    s.start(*args)
    s.focus(s.main)
    # Under a reparenting manager the client's own place on the screen.
    s.geometry = client_geometry(s)


def turn_and_crop(s):
    start_window_manager(s)
    image = quarters_png(s.file("quarters.png"))
    start_in_frame(s, image)
    s.wait_title(MODIFIED)
    item = {"centre": s.board_centre(), "w": SIZE[0], "h": SIZE[1], "rotation": 0,
            "cropX": 0.0, "cropY": 0.0, "cropW": 1.0, "cropH": 1.0, "flipX": False,
            "flipY": False}
    s.wait_pixel("opened", (item["centre"][0] - 100, item["centre"][1] - 75), QUARTERS[0])
    for step in STEPS:
        step(s, item)
        s.screenshot(step.__name__.replace("_", "-"))
    s.move(s.status_bar_point())
    before = settled_board(s, "edited")

    s.click(s.status_bar_point())
    s.key("ctrl+s")
    dialog = s.wait_window(re.compile(r"(?!.* - Olvarent$).*[Ss]ave.*"))
    s.focus(dialog)
    s.key("ctrl+a")
    s.type_text(s.file("turned"))
    s.key("Return")
    saved = s.file("turned.olvarent")
    wait_for("the saved file", lambda: os.path.exists(saved))
    s.wait_title(f"turned - {APP_NAME}")

    stored = s.dump_project(saved)["items"]
    expect(len(stored) == 1, f"saved {len(stored)} items")
    for field in ("rotation", "cropX", "cropY", "cropW", "cropH", "flipX", "flipY", "w", "h"):
        wanted, found = item[field], stored[0][field]
        close = found == wanted if isinstance(wanted, bool) else abs(found - wanted) < 1e-6
        expect(close, f"the saved {field} is {found}, not {wanted}")

    send_delete_window(s.server.display, s.main)
    expect(s.wait_exit() == 0, "the program did not end cleanly")
    start_in_frame(s, saved)
    s.wait_title(f"turned - {APP_NAME}")
    s.move(s.status_bar_point())
    after = settled_board(s, "opened-again")
    if len(after) != len(before) or len(after[0]) != len(before[0]):
        raise Failure("the board has another size in the window opened again")
    changed = differing(after, before)
    expect(changed <= TOLERATED_PIXELS, f"{changed} pixels of the board differ after opening")


SCENARIOS = {"turn_and_crop": turn_and_crop}
