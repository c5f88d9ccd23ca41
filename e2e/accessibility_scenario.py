"""The scenario of assistive technology: the program's accessible tree read through AT-SPI, as a
screen reader on the free desktops reads it.
"""

from e2e_session import APP_NAME, expect, wait_for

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
    s.start_accessibility_buses()
    s.env["QT_LINUX_ACCESSIBILITY_ALWAYS_ON"] = "1"
    s.start()

    def shell_read():
        tree = s.accessible_tree()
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
             lambda: tabs(s.accessible_tree() or []) == [("Project 1", False),
                                                           ("Project 2", True)])
    tree = s.accessible_tree()
    expect("Close Project 2" in buttons(tree), "the new tab's close button has no name")


SCENARIOS = {"accessibility": accessibility}
