#!/usr/bin/env python3
"""End-to-end scenarios: the real olvarent binary under its own X server, driven as a user drives it.

Each scenario starts a private Xvfb display and a private HOME (so the settings store and the
dialogs start empty), works the program through the command line, keyboard, mouse, clipboard and
dialogs with xdotool and xclip, and checks what a user could see: window titles, pixels of
screenshots, files on disk and the clipboard. Screenshots of every step are kept in the output
folder. Every wait polls a condition with a deadline; no step relies on a fixed sleep alone.

    olvarent_e2e.py --app BIN --tool PROJECT_TOOL --drag-source BIN --portal BIN --tray BIN
                    --out DIR [--build DIR] SCENARIO

Other programs play the rest of the desktop where a scenario needs it: a drag source that drops
files or image data through the X drag-and-drop protocol, a settings portal on a private session
bus (dbus-daemon) that states the desktop's colour scheme, and a system tray there. The scenarios
of the recovery copies, where programs are killed and started again, are in recovery_scenarios.py;
those on Wayland, in wayland_scenario.py (weston) and sway_scenarios.py.
"""

import argparse
import hashlib
import os
import re
import signal
import struct
import subprocess
import sys

from e2e_session import (
    APP_NAME,
    BOARD_DARK,
    BOARD_LIGHT,
    Failure,
    IMAGE_COLOUR,
    Skip,
    IMAGE_SIZE,
    MESSAGE_BOX,
    MODIFIED,
    PALETTE,
    Session,
    TOP_BAR,
    UNTITLED,
    close_to,
    expect,
    png_size,
    rgb,
    send_delete_window,
    solid_png,
    wait_for,
)
from accessibility_scenario import SCENARIOS as ACCESSIBILITY_SCENARIOS
from also_open_scenario import SCENARIOS as ALSO_OPEN_SCENARIOS
from animation_scenario import SCENARIOS as ANIMATION_SCENARIOS
from changed_file_scenario import SCENARIOS as CHANGED_FILE_SCENARIOS
from image_gestures_scenario import SCENARIOS as IMAGE_GESTURES_SCENARIOS
from recovery_scenarios import SCENARIOS as RECOVERY_SCENARIOS
from sway_scenarios import SCENARIOS as SWAY_SCENARIOS
from tray_scenarios import SCENARIOS as TRAY_SCENARIOS
from wayland_scenario import SCENARIOS as WAYLAND_SCENARIOS
from window_scenarios import SCENARIOS as WINDOW_SCENARIOS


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


def colour_picker(s):
    # A red photo from the start-up path, and a blue one pasted left of it.
    red = solid_png(s.file("red.png"), colour=(255, 0, 0))
    blue = solid_png(s.file("blue.png"), size=(100, 100), colour=(0, 0, 255))
    s.start(red)
    centre = s.board_centre()
    s.wait_pixel("red", centre, (255, 0, 0), tolerance=0)
    s.put_clipboard_png(blue)
    left = (centre[0] - 330, centre[1])
    s.move(left)
    s.key("ctrl+v")
    s.wait_pixel("blue", left, (0, 0, 255), tolerance=0)

    for point, colour, code in ((centre, (255, 0, 0), "#ff0000"), (left, (0, 0, 255), "#0000ff")):
        s.key("i")
        s.move((point[0] + 5, point[1] + 5))
        s.move(point)
        # The loupe sits down and right of the pointer, its lens 4 px inside its frame: the
        # enlarged pixels there are the photo's.
        lens = (point[0] + 18 + 4 + 30, point[1] + 18 + 4 + 30)
        s.wait_pixel(f"loupe-{code[1:]}", lens, colour, tolerance=0)
        s.click(point)
        wait_for(f"{code} on the clipboard",
                 lambda: s.clipboard("UTF8_STRING").decode(errors="replace") == code)
        expect("text/plain" in s.clipboard_targets(), "the colour is not offered as plain text")
        s.screenshot(f"copied-{code[1:]}")
    # The clicks that picked selected nothing: the pasted photo keeps the handles of the one
    # selected image, and the red one gets none.
    shot = s.screenshot("after-picking")
    expect(close_to(shot.pixel(left[0] - 50 + 1, left[1] - 50 + 1), (255, 255, 255), 12),
           "the pasted photo lost its handles")
    expect(close_to(shot.pixel(centre[0] - 200 + 1, centre[1] - 150 + 1), (255, 0, 0), 0),
           "the red photo has handles: the pick selected it")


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

    # Enter gives the default answer, which keeps the window and the project: quitting is never
    # one key away.
    send_delete_window(s.server.display, s.main)
    box = s.wait_window(MESSAGE_BOX)
    s.focus(box)
    s.key("Return")
    s.wait_no_window(MESSAGE_BOX)
    expect(s.app.poll() is None, "Enter at the quit question ended the program")
    s.wait_title(MODIFIED)

    # Quit is the box's other button.
    send_delete_window(s.server.display, s.main)
    box = s.wait_window(MESSAGE_BOX)
    s.focus(box)
    s.key("Tab", "space")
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
    "colour_picker": colour_picker,
    **RECOVERY_SCENARIOS,
    **ACCESSIBILITY_SCENARIOS,
    **ANIMATION_SCENARIOS,
    **WINDOW_SCENARIOS,
    **TRAY_SCENARIOS,
    **WAYLAND_SCENARIOS,
    **SWAY_SCENARIOS,
    **CHANGED_FILE_SCENARIOS,
    **ALSO_OPEN_SCENARIOS,
    **IMAGE_GESTURES_SCENARIOS,
}


# The status that CTest counts as a skip (SKIP_RETURN_CODE).
SKIPPED = 77


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--app", required=True)
    parser.add_argument("--tool", required=True)
    parser.add_argument("--drag-source", required=True)
    parser.add_argument("--portal", required=True)
    parser.add_argument("--tray", required=True)
    parser.add_argument("--out", required=True)
    parser.add_argument("--build", help="build folder that `cmake --install` installs from")
    parser.add_argument("scenario", choices=sorted(SCENARIOS))
    options = parser.parse_args()
    session = Session(options, options.scenario,
                      x_server=options.scenario not in {**WAYLAND_SCENARIOS, **SWAY_SCENARIOS})
    try:
        SCENARIOS[options.scenario](session)
    except Skip as reason:
        print(f"{options.scenario}: skipped: {reason}")
        return SKIPPED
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
