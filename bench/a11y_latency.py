# Listens to the running app as a screen reader does, over AT-SPI, and times
# what a reader user waits for on a large home: the events the app sends per
# second (and how many name an object that is already gone) while it starts
# and while "Dev, IA & Projetos" opens, and, for keys pressed through the
# accessibility bus (XTest, as a keyboard), the time from the key to the
# change the reader is told of. Run by bench/a11y-latency, which starts the
# app, its display and its buses.
import argparse
import ctypes
import statistics
import sys
import time

import importlib.util
import os

import pyatspi

# The walk's reading of the tree (scripts/atspi-walk.py).
_spec = importlib.util.spec_from_file_location(
    "atspi_walk", os.path.join(os.path.dirname(__file__), "..", "scripts", "atspi-walk.py"))
walk = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(walk)

# Keys and the pointer as the keyboard and mouse give them: XTest on the
# display, straight from libXtst (no other tool needed).
X11 = ctypes.CDLL("libX11.so.6")
XTST = ctypes.CDLL("libXtst.so.6")
X11.XOpenDisplay.restype = ctypes.c_void_p
X11.XOpenDisplay.argtypes = [ctypes.c_char_p]
X11.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
X11.XStringToKeysym.restype = ctypes.c_ulong
X11.XStringToKeysym.argtypes = [ctypes.c_char_p]
X11.XFlush.argtypes = [ctypes.c_void_p]
X11.XCloseDisplay.argtypes = [ctypes.c_void_p]
XTST.XTestFakeKeyEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
XTST.XTestFakeMotionEvent.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int, ctypes.c_int, ctypes.c_ulong]
X11.XDefaultRootWindow.restype = ctypes.c_ulong
X11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
X11.XQueryPointer.argtypes = [ctypes.c_void_p, ctypes.c_ulong] + [ctypes.POINTER(ctypes.c_ulong)] * 2 + \
    [ctypes.POINTER(ctypes.c_int)] * 4 + [ctypes.POINTER(ctypes.c_uint)]
X11.XSetInputFocus.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_ulong]
DISPLAY = X11.XOpenDisplay(None)


def focus_window_at(x, y):
    """Moves the pointer to (x, y) and gives the keyboard to the top-level
    window there, as a window manager would on a click: the app takes keys
    (and its shortcuts) only in its active window."""
    XTST.XTestFakeMotionEvent(DISPLAY, -1, x, y, 0)
    X11.XFlush(DISPLAY)
    time.sleep(0.2)
    root, child = ctypes.c_ulong(), ctypes.c_ulong()
    ints = [ctypes.c_int() for _ in range(4)]
    mask = ctypes.c_uint()
    X11.XQueryPointer(DISPLAY, X11.XDefaultRootWindow(DISPLAY), ctypes.byref(root), ctypes.byref(child),
                      *[ctypes.byref(i) for i in ints], ctypes.byref(mask))
    if child.value:
        X11.XSetInputFocus(DISPLAY, child.value, 2, 0)  # RevertToParent, CurrentTime
        X11.XFlush(DISPLAY)

MENU_ROLES = {"menu", "menu item", "popup menu"}
events = []  # (arrival, type, source, detail1, defunct)


def on_event(event):
    """Records the event with whether its object is already gone as it
    arrives (asked at once, as a reader asks it) and the object's role."""
    role = ""
    try:
        gone = event.source is None or event.source.getState().contains(pyatspi.STATE_DEFUNCT)
        if not gone:
            role = event.source.getRoleName()
    except Exception:  # the object is no longer on the bus
        gone = True
    events.append((time.monotonic(), event.type, event.source, event.detail1, gone, role))


def pump(seconds):
    # Finer than the walk's step: the latencies it times are tens of milliseconds.
    walk.pump(seconds, step=0.002)


def keycode(name):
    return X11.XKeysymToKeycode(DISPLAY, X11.XStringToKeysym(name.encode()))


def press(key, *held):
    """`key` (an X keysym name) with the modifiers `held` (keysym names) down;
    returns the moment it was sent."""
    for name in held:
        XTST.XTestFakeKeyEvent(DISPLAY, keycode(name), 1, 0)
    sent = time.monotonic()
    XTST.XTestFakeKeyEvent(DISPLAY, keycode(key), 1, 0)
    XTST.XTestFakeKeyEvent(DISPLAY, keycode(key), 0, 0)
    for name in reversed(held):
        XTST.XTestFakeKeyEvent(DISPLAY, keycode(name), 0, 0)
    X11.XFlush(DISPLAY)
    return sent


nodes = walk.nodes


def app():
    # The large home takes longer to show than the demo home.
    return walk.app(seconds=60, who="a11y_latency")


def window():
    for _ in range(600):
        for found in app():
            if found is not None and found.name == "Tidvane" and found.childCount:
                return found
        pump(0.1)
    sys.exit("a11y_latency: the main window never showed")


def find(root, roles, name=None, starts=None):
    for node in nodes(root):
        try:
            if node.getRoleName() not in roles:
                continue
            if (name is not None and node.name == name) or (starts is not None and node.name.startswith(starts)):
                return node
        except Exception:
            continue
    return None


def quiet_after(start, quiet=1.0, limit=120.0, trickle=3):
    """Pumps until `quiet` seconds pass with at most `trickle` events (the
    readings that change every second or so); the moment quiet began."""
    end = start + limit
    while time.monotonic() < end:
        pump(0.1)
        now = time.monotonic()
        recent = [e[0] for e in events[-(trickle + 1):] if e[0] >= max(start, now - quiet)]
        if now - start >= quiet and len(recent) <= trickle:
            return now - quiet
    return time.monotonic()


def rates(start, stop):
    """Events, events per second (mean and the busiest second) and those
    naming a gone object, between two moments."""
    window_events = [e for e in events if start <= e[0] <= stop]
    seconds = max(stop - start, 1e-3)
    per_second = {}
    for e in window_events:
        per_second[int(e[0] - start)] = per_second.get(int(e[0] - start), 0) + 1
    kinds = {}
    for e in window_events:
        kinds[e[1]] = kinds.get(e[1], 0) + 1
    top = sorted(kinds.items(), key=lambda kv: -kv[1])[:5]
    sources = {}
    for e in window_events:
        source = (e[1].replace("object:", ""), e[5] or "(gone)")
        sources[source] = sources.get(source, 0) + 1
    by_role = sorted(sources.items(), key=lambda kv: -kv[1])[:6]
    gone_kinds = {}
    for e in window_events:
        if e[4]:
            kind = f"{e[1]} {e[3]}"
            gone_kinds[kind] = gone_kinds.get(kind, 0) + 1
    return {
        "events": len(window_events),
        "seconds": round(seconds, 2),
        "mean/s": round(len(window_events) / seconds),
        "peak/s": max(per_second.values()) if per_second else 0,
        "gone": sum(1 for e in window_events if e[4]),
        "gone by kind": ", ".join(f"{k} {v}" for k, v in sorted(gone_kinds.items(), key=lambda kv: -kv[1])) or "none",
        "top": ", ".join(f"{k} {v}" for k, v in top),
        "by kind and role": ", ".join(f"{k[0]} on {k[1]} {v}" for k, v in by_role),
    }


def wait_for(since, which, limit=30.0):
    """The arrival of the first event after `since` that `which` accepts."""
    end = since + limit
    at = next((i for i in range(len(events) - 1, -1, -1) if events[i][0] < since), -1) + 1
    while time.monotonic() < end:
        pump(0.005)
        while at < len(events):
            if events[at][0] >= since and which(events[at]):
                return events[at][0]
            at += 1
    return None


def named(e, name):
    try:
        return not e[4] and e[2].name == name
    except Exception:
        return False


def starts(e, prefix):
    try:
        return not e[4] and e[2].name.startswith(prefix)
    except Exception:
        return False


GROUP_HINTS = ("Recolher o grupo", "Expandir o grupo")


def find_header(root):
    """The first header of a group of Dev: a button described by its hint."""
    for node in nodes(root):
        try:
            if node.getRoleName() == "push button" and node.description in GROUP_HINTS:
                return node
        except Exception:
            continue
    return None


def described(e):
    try:
        return not e[4] and e[2].description in GROUP_HINTS
    except Exception:
        return False


def focused(e, test):
    return e[1].startswith("object:state-changed:focused") and e[3] == 1 and test(e)


def report(title, figures):
    print(f"{title}: " + ", ".join(f"{k} {v}" for k, v in figures.items()))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--runs", type=int, default=3)
    runs = parser.parse_args().runs
    # Named one by one: Qt sends only the kinds a listener asked for by name.
    for kind in ("object:state-changed", "object:property-change", "object:children-changed",
                 "object:text-changed", "object:text-caret-moved", "object:visible-data-changed",
                 "object:selection-changed", "object:active-descendant-changed", "object:bounds-changed",
                 "window:activate", "window:deactivate", "focus:"):
        pyatspi.Registry.registerEventListener(on_event, kind)

    started = time.monotonic()
    main_window = window()
    # No window manager: the keyboard goes to the window under the pointer.
    box = main_window.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    focus_window_at(box.x + box.width // 2, box.y + box.height // 2)
    report("start-up (until 3 s with at most 3 events)", rates(started, quiet_after(started, quiet=3.0, limit=180)))

    latencies = {}

    def timed(label, key, held, which):
        sent = press(key, *held)
        arrived = wait_for(sent, which)
        latencies.setdefault(label, []).append(None if arrived is None else arrived - sent)
        return sent

    for run in range(runs):
        # Back on the overview, quiet.
        timed("Ctrl+1: focus in Visão geral", "1", ("Control_L",), lambda e: focused(e, lambda e: True))
        quiet_after(time.monotonic(), quiet=2.0)
        # Opening Dev from the keyboard, and the storm it brings.
        sent = timed("Ctrl+2: focus in Dev, IA & Projetos", "2", ("Control_L",), lambda e: focused(e, lambda e: True))
        settled = quiet_after(sent, quiet=2.0, limit=120)
        report(f"run {run + 1}, opening Dev (until 2 s with at most 3 events)", rates(sent, settled))
        # A filter chip: focus it, Space, and its checked state told.
        chip = find(main_window, ("radio button", "check box", "toggle button", "push button"), name="Projetos")
        if chip is not None:
            chip.queryComponent().grabFocus()
            pump(0.3)
            if not chip.getState().contains(pyatspi.STATE_FOCUSED):
                print("  (the chip Projetos did not take the keyboard from its Grab focus)")
            timed("Space on the chip Projetos: checked told", "space", (),
                  lambda e: e[1].startswith("object:state-changed:checked") and e[3] == 1 and named(e, "Projetos"))
            quiet_after(time.monotonic(), quiet=1.0)
            # Down the list, by Tab from the chip: the next focus told.
            timed("Tab after the chip: focus told", "Tab", (), lambda e: focused(e, lambda e: True))
            quiet_after(time.monotonic(), quiet=1.0)
            tudo = find(main_window, ("radio button", "check box", "toggle button", "push button"), name="Tudo")
            if tudo is not None:
                tudo.queryComponent().grabFocus()
                pump(0.3)
                press("space")
                quiet_after(time.monotonic(), quiet=2.0)
        # A row's box: Space, and its checked state told.
        box = find(main_window, ("check box",), starts="Selecionar ")
        if box is not None:
            box.queryComponent().grabFocus()
            pump(0.3)
            timed("Space on a row's box: checked told", "space", (),
                  lambda e: e[1].startswith("object:state-changed:checked") and starts(e, "Selecionar "))
            quiet_after(time.monotonic(), quiet=1.0)
            press("space")
            quiet_after(time.monotonic(), quiet=1.0)
        # A group's header of Dev: Space opens or closes the group, and the
        # reader is told on the header, by its expanded state or by its
        # description ("Recolher o grupo" / "Expandir o grupo").
        header = find_header(main_window)
        if header is not None:
            header.queryComponent().grabFocus()
            pump(0.3)
            if not header.getState().contains(pyatspi.STATE_FOCUSED):
                print("  (the group header did not take the keyboard from its Grab focus)")
            timed("Space on a group header: expanded told", "space", (),
                  lambda e: e[1].startswith("object:state-changed:expanded") and described(e))
            quiet_after(time.monotonic(), quiet=1.0)
            timed("Space on a group header: description told", "space", (),
                  lambda e: e[1].startswith("object:property-change:accessible-description") and described(e))
            quiet_after(time.monotonic(), quiet=1.0)
        # The menu bar from the keyboard.
        timed("F10: an entry of the menu focused", "F10", (), lambda e: focused(e, lambda e: e[5] in MENU_ROLES))
        pump(0.3)
        press("Escape")
        quiet_after(time.monotonic(), quiet=1.0)
        timed("Alt+N: an entry of the menu focused", "n", ("Alt_L",),
              lambda e: focused(e, lambda e: e[5] in MENU_ROLES))
        pump(0.3)
        press("Escape")
        quiet_after(time.monotonic(), quiet=1.0)

    print("\nlatency from the key to the change told (s): median, worst over the runs")
    for label, values in latencies.items():
        got = [v for v in values if v is not None]
        missing = len(values) - len(got)
        shown = f"{statistics.median(got):.3f}, {max(got):.3f}" if got else "never"
        print(f"  {label}: {shown}" + (f"  ({missing} of {len(values)} never told)" if missing else ""))
    X11.XCloseDisplay(DISPLAY)


if __name__ == "__main__":
    main()
