"""End-to-end scenario of a project file opened while another program has it open: the program that
opens it says so in its status bar, read through AT-SPI as a screen reader reads it; once the other
program has ended, cleanly or killed, the file opens without it.
"""

import json
import os

from accessibility_scenario import accessible_tree, start_accessibility_buses, status_texts
from e2e_session import APP_NAME, IMAGE_SIZE, expect, send_delete_window, solid_png, wait_for


def also_open_notice(title):
    return f"\"{title}\" is also open in another {APP_NAME} window."


def texts(s, program):
    """The texts of `program`'s status bar cells, none while it is not on the accessibility bus."""
    tree = accessible_tree(s, program)
    return (status_texts(tree) if tree else None) or []


def lists(program, path):
    """Whether `program`'s list of open project files names `path`."""
    try:
        with open(os.path.join(program.run, "open-projects"), "rb") as f:
            files = json.load(f)["files"]
    except (OSError, ValueError, KeyError):
        return False
    return any(entry.get("path") == path for entry in files)


def also_open(s):
    image = solid_png(s.file("red.png"))
    path = s.make_project(s.file("plan.olvarent"), "Stored", image,
                          (0, 0, IMAGE_SIZE[0], IMAGE_SIZE[1]))
    notice = also_open_notice("plan")
    start_accessibility_buses(s)
    s.env["QT_LINUX_ACCESSIBILITY_ALWAYS_ON"] = "1"

    first = s.start(path)
    s.wait_title(f"plan - {APP_NAME}")
    wait_for("the first program's list of open projects", lambda: lists(first, path))

    second = s.start(path)
    s.wait_title(f"plan - {APP_NAME}")
    wait_for(f"{notice!r} in the second program's status bar",
             lambda: notice in texts(s, second))
    s.screenshot("also-open")

    # The first program ends cleanly and takes its run's folder with it; the second is killed and
    # leaves its list of open files behind a lock that no live process holds.
    s.use(first)
    send_delete_window(s.server.display, first.main)
    expect(s.wait_exit() == 0, f"the first program ended with status {s.app.returncode}")
    s.use(second)
    s.kill()
    expect(lists(second, path), "the killed program left no list of its open projects")

    # The third program's lookup runs before its own list is written, on the same thread: once the
    # list names the file, and the status bar has been read after that, the notice would be seen.
    third = s.start(path)
    s.wait_title(f"plan - {APP_NAME}")
    seen = []

    def settled():
        written = lists(third, path)
        shown = texts(s, third)
        seen.extend(shown)
        return written and shown
    wait_for("the third program's list of open projects and its status bar", settled)
    s.screenshot("opened-alone")
    expect(notice not in seen, f"the status bar said {notice!r} with no other program running")


SCENARIOS = {"also_open": also_open}
