"""End-to-end scenario of one project file open in two programs at once: each launch is a process
of its own, so the second program's save must not be lost to the first program's later one.
"""

import os
import re

from e2e_session import (
    APP_NAME,
    IMAGE_SIZE,
    MESSAGE_BOX,
    expect,
    solid_png,
    wait_for,
)
from recovery_scenarios import modified

# The save dialog, as the save scenario finds it.
SAVE_DIALOG = re.compile(r"(?!.* - Olvarent$).*[Ss]ave.*")


def stamp(path):
    info = os.stat(path)
    return info.st_ino, info.st_size, info.st_mtime_ns


def read(path):
    with open(path, "rb") as f:
        return f.read()


def nudge_and_save(s, title, key):
    """Moves the project's one image by one press of `key` and saves with Ctrl+S."""
    s.xdotool("windowraise", str(s.main))
    s.click(s.status_bar_point())
    s.key("ctrl+a", key)
    s.wait_title(modified(title))
    s.key("ctrl+s")


def ask(s):
    """Waits for the question about the changed file, over the program that saved."""
    box = s.wait_window(MESSAGE_BOX)
    expect(s.xdotool("getwindowpid", str(box)) == str(s.app.pid),
           "the question does not belong to the program that saved")
    s.screenshot("changed-question")
    s.focus(box)
    return box


def save_over_another_programs_save(s):
    image = solid_png(s.file("red.png"))
    path = s.make_project(s.file("plan.olvarent"), "Stored", image,
                          (0, 0, IMAGE_SIZE[0], IMAGE_SIZE[1]))
    first = s.start(path)
    s.wait_title(f"plan - {APP_NAME}")
    second = s.start(path)
    s.wait_title(f"plan - {APP_NAME}")

    # The second program saves an edit: nothing asks, since the file is as it opened it.
    before = stamp(path)
    nudge_and_save(s, "plan", "shift+Right")
    wait_for("the second program's save", lambda: stamp(path) != before)
    s.wait_title(f"plan - {APP_NAME}")
    theirs = read(path)
    expect(s.dump_project(path)["items"][0]["x"] == 10, "the second program's edit is not saved")

    # The first program saves its own edit over it: asked, and Escape and Enter both keep the
    # second program's file byte for byte and the first's project modified.
    s.use(first)
    nudge_and_save(s, "plan", "shift+Down")
    for keys in (("Escape",), ("Return",)):
        if keys[0] == "Return":
            s.key("ctrl+s")
        ask(s)
        s.key(*keys)
        s.wait_no_window(MESSAGE_BOX)
        s.wait_title(modified("plan"))
        expect(read(path) == theirs, f"{keys[0]} at the question replaced the other save")
    expect(second.process.poll() is None and first.process.poll() is None, "a program ended")

    # Replace: the first program's project is written. The buttons past Cancel are Replace and
    # Save As..., in the order of the platform's button layout; Save As... shows the save dialog,
    # which is cancelled, and leaves Replace for the next press.
    for presses in (2, 1):
        s.key("ctrl+s")
        ask(s)
        s.key(*(["Tab"] * presses), "space")

        def outcome():
            if read(path) != theirs:
                return "replaced"
            return next((window for window, name in s.windows() if SAVE_DIALOG.fullmatch(name)),
                        None)
        dialog = wait_for("the file replaced or the save dialog", outcome)
        if dialog == "replaced":
            break
        s.focus(dialog)
        s.key("Escape")
        s.wait_no_window(SAVE_DIALOG)
        s.wait_title(modified("plan"))
        expect(read(path) == theirs, "a cancelled Save As replaced the other save")
    s.wait_title(f"plan - {APP_NAME}")
    item = s.dump_project(path)["items"][0]
    expect((item["x"], item["y"]) == (0, 10), f"the file holds the item at {item['x']}, {item['y']}")


SCENARIOS = {
    "save_over_another_programs_save": save_over_another_programs_save,
}
