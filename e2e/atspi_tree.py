"""Prints the accessible tree of one program as assistive technology sees it through AT-SPI, as
JSON: each object's depth, role, name, description and states, in document order. Run with
Debian's own python3, which holds pyatspi; the session bus is the one in the environment. With a
process id, only the application of that process is read: several programs of one name may be on
the bus.

usage: atspi_tree.py APPLICATION_NAME [PID]
"""

import json
import sys

import pyatspi

# A tree deeper or larger than this is not the program's: it is cut there.
MAX_DEPTH = 40
MAX_OBJECTS = 5000


def walk(node, depth, out):
    if node is None or depth > MAX_DEPTH or len(out) >= MAX_OBJECTS:
        return
    states = node.getState()
    out.append({
        "depth": depth,
        "role": node.getRoleName(),
        "name": node.name or "",
        "description": node.description or "",
        "states": sorted(pyatspi.stateToString(s) for s in states.getStates()),
    })
    for index in range(node.childCount):
        walk(node.getChildAtIndex(index), depth + 1, out)


def main():
    wanted = sys.argv[1].lower()
    pid = int(sys.argv[2]) if len(sys.argv) > 2 else None
    desktop = pyatspi.Registry.getDesktop(0)
    for index in range(desktop.childCount):
        app = desktop.getChildAtIndex(index)
        if app is None or (app.name or "").lower() != wanted:
            continue
        if pid is None or app.get_process_id() == pid:
            out = []
            walk(app, 0, out)
            json.dump(out, sys.stdout)
            return 0
    print(f"no application named {sys.argv[1]!r}" + (f" of process {pid}" if pid else "") +
          " on the accessibility bus", file=sys.stderr)
    return 1


if __name__ == "__main__":
    sys.exit(main())
