"""The scenario of assistive technology: the program's accessible tree read through AT-SPI, as a
screen reader on the free desktops reads it.
"""

import json
import os
import re

from e2e_session import APP_NAME, Failure, expect, wait_for

AT_SPI_BUS_LAUNCHER = "/usr/libexec/at-spi-bus-launcher"
# pyatspi is Debian's package for Debian's own python3, whichever python3 runs the scenarios.
DEBIAN_PYTHON = "/usr/bin/python3"
ATSPI_TREE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "atspi_tree.py")

# Every toolbar button by its accessible name, with a part of its description (the tooltip).
TOOLBAR = {
    "Open project or images": "Ctrl+O",
    "Save": "Ctrl+S",
    "Zoom out": "Ctrl+-",
    "Zoom 100%": "Ctrl+1",
    "Zoom in": "Ctrl++",
    "Fit all": "Ctrl+0",
    "Theme: System": "click to change",
    "About Olvarent": "F1",
}


def start_accessibility_buses(s):
    """A private session bus (dbus-launch) and the AT-SPI bus announced on it, as a desktop starts
    them; the programs started from now on use both. Both end, with all they start, when the
    session closes."""
    launch, log = s.helper("dbus-launch", ["dbus-launch", "--sh-syntax"], own_session=True)
    s.wait_said(launch, log, "DBUS_SESSION_BUS_PID=")
    said = open(log).read()
    address = re.search(r"DBUS_SESSION_BUS_ADDRESS='([^']+)'", said)
    daemon = re.search(r"DBUS_SESSION_BUS_PID=(\d+)", said)
    if not address or not daemon:
        raise Failure(f"dbus-launch said: {said.strip()}")
    # The bus daemon leaves dbus-launch for a process session of its own, named by its id.
    s.process_sessions.add(int(daemon.group(1)))
    s.env["DBUS_SESSION_BUS_ADDRESS"] = address.group(1)
    s.helper("at-spi-bus-launcher", [AT_SPI_BUS_LAUNCHER, "--launch-immediately"],
             own_session=True)
    wait_for("the accessibility bus on the session bus", lambda: s.run(
        "dbus-send", "--session", "--print-reply", "--dest=org.a11y.Bus", "/org/a11y/bus",
        "org.a11y.Bus.GetAddress", check=False).returncode == 0)


def accessible_tree(s, program=None):
    """The program's accessible objects as assistive technology reads them (see atspi_tree.py), or
    None while the program is not on the accessibility bus; with several programs on the bus, those
    of `program`."""
    pid = [str(program.process.pid)] if program else []
    result = s.run(DEBIAN_PYTHON, ATSPI_TREE, APP_NAME, *pid, check=False)
    if result.returncode != 0:
        return None
    return json.loads(result.stdout)


def of_role(tree, role):
    return [node for node in tree if node["role"] == role]


def children(tree, parent):
    """The objects right below `parent`, an object of `tree`."""
    start = tree.index(parent)
    found = []
    for node in tree[start + 1:]:
        if node["depth"] <= parent["depth"]:
            break
        if node["depth"] == parent["depth"] + 1:
            found.append(node)
    return found


def tabs(tree):
    """(name, selected) of each page tab of the page tab list, in order."""
    lists = of_role(tree, "page tab list")
    if len(lists) != 1:
        return None
    return [(node["name"], "selected" in node["states"])
            for node in children(tree, lists[0]) if node["role"] == "page tab"]


def status_texts(tree):
    bars = of_role(tree, "status bar")
    if len(bars) != 1:
        return None
    return [node["name"] for node in children(tree, bars[0])]


def buttons(tree):
    return {node["name"]: node for node in of_role(tree, "push button")}


def accessibility(s):
    start_accessibility_buses(s)
    s.env["QT_LINUX_ACCESSIBILITY_ALWAYS_ON"] = "1"
    s.start()

    def shell_read():
        tree = accessible_tree(s)
        return tree if tree and tabs(tree) and status_texts(tree) else None
    tree = wait_for(f"{APP_NAME}'s tabs and status bar on the accessibility bus", shell_read)

    found = buttons(tree)
    for name, shortcut in TOOLBAR.items():
        expect(name in found, f"no push button named {name!r}; the buttons: {sorted(found)}")
        expect(shortcut in found[name]["description"],
               f"{name!r} is described as {found[name]['description']!r}")
    for name in ("New project", "Close Project 1"):
        expect(name in found, f"no push button named {name!r}; the buttons: {sorted(found)}")
    expect(tabs(tree) == [("Project 1", True)], f"the tabs read {tabs(tree)}")
    texts = status_texts(tree)
    for text in ("Unsaved project", "Zoom: 100%", "Saved"):
        expect(text in texts, f"the status texts read {texts}")

    s.click(s.status_bar_point())
    s.key("ctrl+t")
    wait_for("a second tab, the active one, in the accessible tree",
             lambda: tabs(accessible_tree(s) or []) == [("Project 1", False),
                                                           ("Project 2", True)])
    tree = accessible_tree(s)
    expect("Close Project 2" in buttons(tree), "the new tab's close button has no name")


SCENARIOS = {"accessibility": accessibility}
