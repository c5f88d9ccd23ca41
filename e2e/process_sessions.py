"""Ending daemons that leave their parent (session buses and what they start): each runs in a
process session of its own, and a process session is ended by its id, whatever became of its
members' parents.
"""

import os
import signal
import time

# How long the members of a process session have to end when asked, before they are killed.
GRACE = 5.0


def process_session_members(sessions):
    """Ids of the live processes whose process session is one of `sessions`."""
    members = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            stat = open(f"/proc/{entry}/stat").read()
        except OSError:
            continue
        # After the command's name in brackets: state, parent, group, session.
        fields = stat[stat.rindex(")") + 2:].split()
        if fields[0] != "Z" and int(fields[3]) in sessions:
            members.append(int(entry))
    return members


def end_process_sessions(sessions):
    """Ends every process of the given process sessions: asked first, killed if it stays."""
    if not sessions:
        return
    for sig in (signal.SIGTERM, signal.SIGKILL):
        for pid in process_session_members(sessions):
            try:
                os.kill(pid, sig)
            except ProcessLookupError:
                pass
        deadline = time.monotonic() + GRACE
        while process_session_members(sessions):
            if time.monotonic() > deadline:
                break
            time.sleep(0.05)
        else:
            return
