"""End-to-end scenarios of the recovery copies: a program with modified projects is killed with
SIGKILL, as a crash or a power cut would end it, and started again in the same home, where the
question that offers the copies back is answered each way a user can answer it.

A copy is waited for on disk through the program's own record reader (the project tool), never by
time: a scenario kills a program only once its copy holds the last change.
"""

import os
import subprocess

from e2e_session import (
    APP_NAME,
    IMAGE_COLOUR,
    IMAGE_SIZE,
    MESSAGE_BOX,
    MODIFIED,
    UNTITLED,
    close_to,
    expect,
    send_delete_window,
    solid_png,
    transient_for,
    wait_for,
)

# Three presses of Shift+Right, 10 px each at the zoom a new project starts with.
NUDGE = 30


def modified(title):
    return f"\u25cf {title} - {APP_NAME}"


def image_span(shot, point):
    """The first and last x of the run of image pixels through `point`, None when the point is
    not on the image."""
    x, y = point
    if not close_to(shot.pixel(x, y), IMAGE_COLOUR):
        return None
    left, right = x, x
    while left > 0 and close_to(shot.pixel(left - 1, y), IMAGE_COLOUR):
        left -= 1
    while right < shot.width - 1 and close_to(shot.pixel(right + 1, y), IMAGE_COLOUR):
        right += 1
    return left, right


def wait_image(s, label, point, condition):
    """Waits for a screenshot in which the run of image pixels through `point` is one for which
    `condition(left, right)` holds; returns that screenshot."""
    def shot():
        taken = s.screenshot(label)
        span = image_span(taken, point)
        return taken if span and condition(*span) else None
    return wait_for(f"{label}: the image in place", shot, interval=0.3)


def paste_and_nudge(s, image, title):
    """Pastes `image` into the active project titled `title`, waits for its copy, nudges it and
    waits until the copy holds the new place. Returns the copy's path, the record, and the board
    as it shows the nudged image, not selected."""
    s.put_clipboard_png(image)
    s.click(s.status_bar_point())
    s.key("ctrl+v")
    s.wait_title(modified(title))
    _, pasted = s.wait_record(f"of {title} with the pasted image",
                              lambda record: len(record["items"]) == 1, folder=s.program.run)
    x = pasted["items"][0]["x"]
    # Below the middle, away from the selection's handles; the selection's outline covers the
    # image's edge pixels on both sides alike, so the middle of the run is where the image's is.
    centre = s.board_centre()
    row = (centre[0], centre[1] + IMAGE_SIZE[1] // 4)
    before = image_span(wait_image(s, "pasted", row, lambda left, right: True), row)
    s.key("shift+Right", "shift+Right", "shift+Right")
    # The selection is not kept with a copy: the board is compared without its outline.
    s.key("Escape")
    path, record = s.wait_record(f"of {title} with the nudged image",
                                 lambda r: r["items"][0]["x"] == x + NUDGE, folder=s.program.run)
    board = wait_image(s, "nudged", row, lambda left, right: (
        right - left + 1 == IMAGE_SIZE[0] and left + right == sum(before) + 2 * NUDGE))
    return path, record, board


def answer_question(s, *keys):
    """Waits for the question that offers the copies of programs that no longer run, checks that
    it is the program's own box over its window, and answers it with `keys`; with none, closes it
    as a window manager's close button does."""
    box = s.wait_window(MESSAGE_BOX)
    expect(s.xdotool("getwindowpid", str(box)) == str(s.app.pid),
           "the question does not belong to the program just started")
    owner = transient_for(s.server.display, box)
    expect(owner == s.main, f"the question is not over the program's window (it is over {owner})")
    s.screenshot("question")
    if keys:
        s.focus(box)
        s.key(*keys)
    else:
        send_delete_window(s.server.display, box)
    s.wait_no_window(MESSAGE_BOX)


def expect_no_question(s, gone_run):
    """The program just started asks nothing: once it has looked for copies (it deletes the empty
    folder `gone_run` of a killed program as it looks), its window still takes keys, which a
    question would block, and no box is shown."""
    wait_for("the killed program's empty folder to go", lambda: gone_run not in s.run_folders())
    s.click(s.status_bar_point())
    s.key("ctrl+t")
    s.wait_title(f"Project 2 - {APP_NAME}")
    expect(not any(MESSAGE_BOX.fullmatch(name) for _, name in s.windows()),
           "a question was shown")


def kept_by(s, program, title, x):
    """Expects `program` to keep exactly one copy, of `title` with its item at `x`. Asked once the
    restored runs' folders are gone: the step that deletes them writes the restored copies first."""
    def one():
        found = list(s.records(program.run).values())
        return found[0] if len(found) == 1 else None
    record = wait_for(f"one copy of {title!r} kept by the new run", one)
    expect(record["title"] == title and record["items"][0]["x"] == x,
           f"the new run keeps {record['title']!r} with its item at {record['items'][0]['x']}")


# --- scenarios ---------------------------------------------------------------------------------

def recovery_restore(s):
    first = s.start()
    _, record, board = paste_and_nudge(s, solid_png(s.file("red.png")), "Project 1")
    s.kill()
    restarted = s.start()
    answer_question(s, "Return")
    s.wait_title(MODIFIED)
    s.wait_board_like("restored", board)
    wait_for("the killed run's folder to go", lambda: first.run not in s.run_folders())
    kept_by(s, restarted, "Project 1", record["items"][0]["x"])
    # The restored project's history starts empty: undo takes nothing back.
    s.click(s.status_bar_point())
    s.key("ctrl+z", "ctrl+t")
    s.wait_title(f"Project 2 - {APP_NAME}")
    s.key("ctrl+Tab")
    s.wait_title(MODIFIED)
    s.wait_board_like("after-undo", board)


def recovery_discard(s):
    first = s.start()
    paste_and_nudge(s, solid_png(s.file("red.png")), "Project 1")
    s.kill()
    second = s.start()
    # "Restore" is the default button and has the focus; Tab moves it to "Discard".
    answer_question(s, "Tab", "space")
    wait_for("the discarded copies to go", lambda: first.run not in s.run_folders())
    wait_for("the discarded copies' images to go", lambda: not s.store_entries())
    s.wait_title(UNTITLED)
    expect(not s.records(), f"records left: {sorted(s.records())}")

    s.kill()
    s.start()
    expect_no_question(s, second.run)
    expect(not s.records(), f"records left: {sorted(s.records())}")


def recovery_later(s):
    s.start()
    path, _, board = paste_and_nudge(s, solid_png(s.file("red.png")), "Project 1")
    kept = open(path, "rb").read()
    s.kill()
    # Closing the question, by the window's close button or by Escape, restores nothing and keeps
    # the copies as they were; a clean end of the program then removes only its own.
    for keys in ((), ("Escape",)):
        s.start()
        answer_question(s, *keys)
        s.wait_title(UNTITLED)
        send_delete_window(s.server.display, s.main)
        expect(s.wait_exit() == 0, f"the program ended with status {s.app.returncode}")
        expect(os.path.exists(path) and open(path, "rb").read() == kept,
               f"the copy was changed after the question was closed with {keys or 'the window'}")

    s.start()
    answer_question(s, "Return")
    s.wait_title(MODIFIED)
    s.wait_board_like("restored-later", board)


def recovery_two_programs(s):
    image = solid_png(s.file("red.png"))
    first = s.start()
    _, killed, _ = paste_and_nudge(s, image, "Project 1")
    second = s.start()
    s.click(s.status_bar_point())
    s.key("ctrl+t")
    s.wait_title(f"Project 2 - {APP_NAME}")
    live_path, live, _ = paste_and_nudge(s, image, "Project 2")
    live_bytes, live_stat = open(live_path, "rb").read(), os.stat(live_path)

    def live_copy_untouched(when):
        stat = os.stat(live_path)
        expect(open(live_path, "rb").read() == live_bytes
               and (stat.st_ino, stat.st_mtime_ns) == (live_stat.st_ino, live_stat.st_mtime_ns),
               f"the running program's copy was touched {when}")
        key = live["sources"][0]["store"]
        expect(key in s.store_entries(), f"the image of the running program's copy left {when}")

    s.use(first)
    s.kill()
    third = s.start()
    answer_question(s, "Return")
    s.wait_title(MODIFIED)
    wait_for("the killed run's folder to go", lambda: first.run not in s.run_folders())
    kept_by(s, third, "Project 1", killed["items"][0]["x"])
    # The copies' steps run one after another: once a later change is on disk, the step that
    # deleted the killed run's copies and the images only they used is over.
    s.click(s.status_bar_point())
    s.key("ctrl+a", "shift+Right")
    s.wait_record("of the restored project nudged again",
                  lambda r: r["items"][0]["x"] == killed["items"][0]["x"] + 10, folder=third.run)
    expect(second.run in s.run_folders(), "the running program's folder was deleted")
    live_copy_untouched("by the restore")

    # The second program goes on working under the third's window.
    s.use(second)
    s.xdotool("windowraise", str(second.main))
    s.click(s.status_bar_point())
    s.key("ctrl+t")
    s.wait_title(f"Project 3 - {APP_NAME}")
    live_copy_untouched("by its own new tab")


def nudged_saved_project(s, what, ready=lambda record: True):
    """Starts the program on a saved project of one image and nudges the image 10 to the right;
    the project's path and its copy's record once the nudge is in it and `ready` holds."""
    image = solid_png(s.file("red.png"))
    # The board's top-left corner shows the world's origin.
    project = s.make_project(s.file("Moodboard.olvarent"), "Stored title", image,
                             (200, 150, *IMAGE_SIZE))
    s.start(project)
    s.wait_title(f"Moodboard - {APP_NAME}")
    s.click(s.status_bar_point())
    s.key("ctrl+a", "shift+Right", "Escape")
    _, record = s.wait_record(what, lambda r: r["items"][0]["x"] == 210 and ready(r),
                              folder=s.program.run)
    return project, record


def recovery_saved_project(s):
    project, record = nudged_saved_project(s, "of the nudged project")
    expect((record["title"], record["filePath"]) == ("Moodboard", project),
           f"the copy is of {record['title']!r} at {record['filePath']!r}")
    # The image is unchanged in the saved file: the copy refers to it there.
    expect("fileOffset" in record["sources"][0] and not s.store_entries(),
           f"the saved image was copied into the store: {record['sources']}")
    x, y, _, _ = s.board_rect()
    board = wait_image(s, "nudged", (x + 400, y + 300),
                       lambda left, right: (left, right) == (x + 210, x + 609))
    s.kill()

    s.start()
    answer_question(s, "Return")
    s.wait_title(modified("Moodboard"))
    s.wait_board_like("restored", board)
    s.click(s.status_bar_point())
    s.key("ctrl+s")
    s.wait_title(f"Moodboard - {APP_NAME}")
    saved = s.dump_project(project)["items"]
    expect(len(saved) == 1 and (saved[0]["x"], saved[0]["y"]) == (210, 150),
           f"the saved items are {saved}")
    # Saved: no copy is left to offer.
    wait_for("the saved project's copy to go", lambda: not s.records())


def recovery_saved_file_changed(s):
    # The copy refers to the saved image at once, and by its digest once that is worked out.
    project, record = nudged_saved_project(s, "of the nudged project with its image's digest",
                                           lambda r: "digest" in r["sources"][0])
    expect(not s.store_entries(),
           f"the copy does not refer to the saved image: {record['sources']}")
    x, y, _, _ = s.board_rect()
    board = wait_image(s, "nudged", (x + 400, y + 300),
                       lambda left, right: (left, right) == (x + 210, x + 609))
    s.kill()

    # What a backup tool, a file manager or a sync client does to the saved file, keeping its
    # bytes: new times, other permissions, a second name, an identical copy moved over it.
    for command in (["touch", "-d", "2001-02-03 04:05:06", project], ["chmod", "a-w", project],
                    ["ln", project, project + ".link"], ["cp", project, project + ".copy"],
                    ["mv", project + ".copy", project]):
        subprocess.run(command, check=True)
    # An ended run whose record reads without end, after the real one in the folder's order.
    endless_run = os.path.join(s.recovery_folder(), "sessions", "f" * 32)
    os.makedirs(endless_run)
    os.symlink("/dev/zero", os.path.join(endless_run, "endless.record"))

    restarted = s.start()
    question = s.wait_window(MESSAGE_BOX)
    s.focus(question)
    s.key("Return")
    # The endless record is named in an error box once the real copy is restored.
    error = s.wait_window(MESSAGE_BOX, exclude=(question,))
    s.screenshot("damaged")
    s.focus(error)
    s.key("Return")
    s.wait_no_window(MESSAGE_BOX)
    s.wait_title(modified("Moodboard"))
    s.wait_board_like("restored", board)
    wait_for("the ended runs' folders to go",
             lambda: s.run_folders() == {restarted.run})
    kept_by(s, restarted, "Moodboard", 210)


SCENARIOS = {
    "recovery_restore": recovery_restore,
    "recovery_discard": recovery_discard,
    "recovery_later": recovery_later,
    "recovery_two_programs": recovery_two_programs,
    "recovery_saved_project": recovery_saved_project,
    "recovery_saved_file_changed": recovery_saved_file_changed,
}
