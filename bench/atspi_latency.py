# The figures of bench/atspi-latency: events per second while the Dev
# section opens on the large home, events about objects already gone, and
# the time from a key to the state change it makes reaching the bus.
import importlib.util
import os
import subprocess
import sys
import time

import pyatspi

_root = os.path.join(os.path.dirname(__file__), "..", "scripts")
_spec = importlib.util.spec_from_file_location("atspi_walk", os.path.join(_root, "atspi-walk.py"))
walk = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(walk)

events = []  # (monotonic time, type, role or None when the object was gone, name, detail1)


def on_event(event):
    now = time.monotonic()
    try:
        role = event.source.getRoleName()
        name = event.source.name or ""
    except Exception:  # the object is gone: a reader can read nothing of it
        role, name = None, ""
    events.append((now, event.type, role, name, event.detail1))


def quiet_after(start, quiet=1.0, limit=60.0):
    """Pumps until no event came for `quiet` seconds; the time of the last one."""
    last = start
    while time.monotonic() - start < limit:
        walk.pump(0.1)
        if events and events[-1][0] > last:
            last = events[-1][0]
        if time.monotonic() - last >= quiet:
            break
    return last


def latency(what, press, test, limit=30.0):
    events.clear()
    start = time.monotonic()
    walk.key(press)
    while time.monotonic() - start < limit:
        walk.pump(0.02)
        for at, kind, role, name, detail in events:
            if test(kind, role, name, detail):
                print(f"  {what}: {1000 * (at - start):.0f} ms")
                return at - start
    print(f"  {what}: not heard within {limit:.0f} s")
    return None


def tab_to(test, limit=150):
    for _ in range(limit):
        events.clear()
        walk.key("Tab")
        end = time.monotonic() + 5
        focus = []
        while not focus and time.monotonic() < end:
            walk.pump(0.05)
            focus = [e for e in events if e[1] == "object:state-changed:focused" and e[4]]
        if focus and test(focus[-1][2], focus[-1][3]):
            return focus[-1]
    return None


def main():
    pyatspi.Registry.registerEventListener(on_event, "object")
    window = walk.frame("Tidvane")
    if window is None:
        sys.exit("atspi-latency: the main window never showed")
    walk.settle(window, quiet=2.0)
    subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^Tidvane$", "windowfocus"], check=False)
    walk.find(window, ("push button", "page tab"), "Visão geral").queryComponent().grabFocus()
    walk.pump(0.5)

    print("== Opening Dev, IA & Projetos (its row's Press, as Orca does) on the large home ==")
    dev = walk.find(window, ("push button", "page tab"), "Dev, IA & Projetos")
    events.clear()
    start = time.monotonic()
    try:
        walk.act(dev, "Press")
    except Exception as error:  # the app did not answer within the bus's time limit
        print(f"  the Press action got no answer: {str(error).split('.')[0]}")
    # A reader's questions wait while the app is busy: the row answers
    # "selected" once the app is back.
    while time.monotonic() - start < 180:
        try:
            if walk.selected(dev):
                break
        except Exception:  # no answer yet
            pass
        walk.pump(0.1)
    answered = time.monotonic() - start
    print(f"  the section's row answers selected after {answered:.1f} s")
    last = quiet_after(start)
    told = list(events)
    seconds = max(last - start, 0.001)
    gone = sum(1 for e in told if e[2] is None)
    busiest = max((sum(1 for e in told if s <= e[0] - start < s + 1) for s in range(int(seconds) + 1)), default=0)
    print(f"  events until quiet: {len(told)} in {seconds:.1f} s ({len(told) / seconds:.0f} a second, "
          f"{busiest} in the busiest second); about objects already gone: {gone}")

    print("== Keys on the Dev section ==")
    chip = tab_to(lambda role, name: role == "radio button" and name == "Agentes de IA")
    if chip:
        latency("Space on the chip \"Agentes de IA\" to its checked state", "space",
                lambda k, r, n, d: k == "object:state-changed:checked" and d and n == "Agentes de IA")
    else:
        print("  the chip \"Agentes de IA\" was not reached by Tab")
    box = tab_to(lambda role, name: role == "check box" and name.startswith("Selecionar "))
    if box:
        latency(f"Space on \"{box[3]}\" to its state change", "space",
                lambda k, r, n, d: k == "object:state-changed:checked" and n == box[3])
    else:
        print("  no row's box was reached by Tab")
    latency("Down to a focus change", "Down", lambda k, r, n, d: k == "object:state-changed:focused" and d)


if __name__ == "__main__":
    main()
