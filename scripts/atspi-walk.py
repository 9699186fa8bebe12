# Reads the running app as a screen reader does, over AT-SPI, and walks it
# with the keyboard (xdotool) as a user without a pointer does. Run by
# scripts/atspi-walk, which starts the app, its display and its buses.
import subprocess
import sys
import time

import pyatspi
from gi.repository import GLib

# What a control is, as opposed to the boxes around it: these are listed
# even without a name, since a screen reader announces them.
CONTROL_ROLES = {
    "push button", "toggle button", "check box", "radio button", "page tab", "menu item",
    "check menu item", "radio menu item", "combo box", "text", "entry", "password text",
    "slider", "spin button", "list item", "link", "progress bar", "menu", "menu bar",
    "scroll bar", "tree item", "table cell", "list", "heading", "label", "static",
    "alert", "dialog", "indicator",
}
# States said only when they tell something.
QUIET_STATES = {"enabled", "sensitive", "visible", "showing", "focusable", "read only",
                "selectable", "single line", "horizontal", "vertical", "opaque"}

focus_events = []


def on_focus(event):
    if event.detail1:
        focus_events.append(event.source)


def pump(seconds, step=0.01):
    """Lets the AT-SPI events of `seconds` arrive, looking every `step` seconds."""
    context = GLib.MainContext.default()
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        while context.pending():
            context.iteration(False)
        time.sleep(step)


def key(*names):
    subprocess.run(["xdotool", "key", "--clearmodifiers", *names], check=True)


def states(node):
    shown = [pyatspi.stateToString(s) for s in node.getState().getStates()]
    return [s for s in shown if s not in QUIET_STATES]


def extents(node):
    try:
        box = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    except Exception:  # no component interface, or gone meanwhile
        return None
    return (box.x, box.y, box.width, box.height)


def in_sight(node, frame):
    """Showing and, as drawn, wholly inside the window."""
    if not node.getState().contains(pyatspi.STATE_SHOWING):
        return False
    box, window = extents(node), extents(frame)
    if not box or not window or box[2] <= 0 or box[3] <= 0:
        return False
    return (box[0] >= window[0] - 1 and box[1] >= window[1] - 1 and
            box[0] + box[2] <= window[0] + window[2] + 1 and box[1] + box[3] <= window[1] + window[3] + 1)


def describe(node, frame):
    name = node.name or ""
    said = f'{node.getRoleName()} "{name}"'
    if node.description:
        said += f' ({node.description})'
    shown = states(node)
    if shown:
        said += " [" + ", ".join(shown) + "]"
    if not in_sight(node, frame):
        said += f"  << OUT OF SIGHT at {extents(node)}"
    return said


def nodes(node):
    yield node
    for child in node:
        if child is not None:
            yield from nodes(child)


def app(seconds=30, who="atspi-walk"):
    for _ in range(seconds * 10):
        for found in pyatspi.Registry.getDesktop(0):
            if found is not None and found.name == "Tidvane":
                return found
        time.sleep(0.1)
    sys.exit(f"{who}: the app never showed on the AT-SPI bus")


def frame(name, tries=100):
    for _ in range(tries):
        for window in app():
            if window is not None and window.name == name and window.childCount:
                return window
        time.sleep(0.1)
    return None


def settle(window, quiet=1.0, limit=60):
    """Waits until the window's tree keeps its shape for `quiet` seconds."""
    last, since, end = None, time.monotonic(), time.monotonic() + limit
    while time.monotonic() < end:
        pump(0.2)
        shape = [(n.getRoleName(), n.name) for n in nodes(window)]
        if shape != last:
            last, since = shape, time.monotonic()
        elif time.monotonic() - since >= quiet:
            return


def find(window, role, name):
    for node in nodes(window):
        if node.getRoleName() in role and node.name == name:
            return node
    return None


def act(node, *names):
    action = node.queryAction()
    for i in range(action.nActions):
        if action.getName(i) in names:
            action.doAction(i)
            return
    raise SystemExit(f"atspi-walk: {node.name} has no action {names}")


def tab_walk(window, limit=300):
    """Tab until the focus comes back to where it started."""
    print("  Tab walk:")
    first, stops, silent = None, 0, 0
    for _ in range(limit):
        focus_events.clear()
        key("Tab")
        pump(0.25)
        if not focus_events:
            silent += 1
            print("    (Tab moved no focus the bus was told of)")
            if silent == 5:
                break
            continue
        silent = 0
        node = focus_events[-1]
        # Names may change under way (the free space); the place does not.
        ident = (node.getRoleName(), extents(node))
        if first is None:
            first = ident
        elif ident == first:
            break
        stops += 1
        print(f"    {stops:3}. {describe(node, window)}")
    print(f"  ({stops} stops)")


def controls(window):
    print("  Showing controls:")
    for node in nodes(window):
        if node is window or not node.getState().contains(pyatspi.STATE_SHOWING):
            continue
        if node.getRoleName() in CONTROL_ROLES or node.name:
            print(f"    {describe(node, window)}")


def section(window, title, row, heading=True):
    if heading:
        print(f"\n== Section: {title} ==")
    settle(window)
    try:
        row.queryComponent().grabFocus()
    except Exception:
        pass
    pump(0.3)
    tab_walk(window)
    controls(window)


def selected(node):
    return node.getState().contains(pyatspi.STATE_SELECTED)


def open_section(window, row):
    """Opens the row's section by its Press action, as Orca does; by Space
    on the focused row when that does nothing."""
    try:
        act(row, "Press")
    except SystemExit as missing:
        print(f"  !! {missing}")
    pump(0.5)
    if selected(row):
        return
    print(f'  !! the Press action of "{row.name}" did not open its section; opened with Space')
    row.queryComponent().grabFocus()
    pump(0.2)
    key("space")
    pump(0.5)


def menu_items():
    return [n for n in nodes(app()) if n.getRoleName() == "menu item" and
            n.getState().contains(pyatspi.STATE_SHOWING)]


def walk_more_tools(window):
    """The further tools, from the menu of "Mais ferramentas"."""
    more = find(window, ("push button",), "Mais ferramentas")
    if more is None:
        return
    act(more, "Press")
    pump(0.5)
    names = [n.name for n in menu_items()]
    key("Escape")
    pump(0.3)
    for index, name in enumerate(names):
        act(more, "Press")
        pump(0.5)
        item = next((n for n in menu_items() if n.name == name), None)
        try:
            act(item, "Press", "Toggle")
        except SystemExit:
            print(f'\n  !! the menu item "{name}" offers no Press action; chosen with the keys')
            key(*["Down"] * (index + 1), "Return")
        pump(0.5)
        section(window, name, more)


def walk_settings(window):
    act(find(window, ("push button",), "Ajustes"), "Press")
    settings = frame("Ajustes", tries=50)
    if settings is None:
        print("\n== Ajustes: the window did not open from its button ==")
        return
    settle(settings)
    for tab in [n for n in nodes(settings) if n.getRoleName() == "page tab"]:
        print(f"\n== Ajustes, tab {tab.name} ==")
        act(tab, "Press")
        settle(settings)
        tab.queryComponent().grabFocus()
        pump(0.3)
        tab_walk(settings)
        controls(settings)
    key("Escape")
    pump(0.5)


def walk_review(window):
    """The review sheet opened from the overview's first "Revisar ..." row,
    its choice of destination, the confirmation of a removal and the hold."""
    home = find(window, ("push button", "page tab"), "Visão geral")
    open_section(window, home)
    settle(window)
    row = next((n for n in nodes(window) if n.getRoleName() == "push button" and n.name.startswith("Revisar ")), None)
    if row is None:
        print("\n== Review: no row to review on the overview ==")
        return
    act(row, "Press")
    settle(window)
    print(f"\n== Review sheet, opened from \"{row.name}\" ==")
    tab_walk(window)
    controls(window)
    permanent = find(window, ("radio button", "page tab", "push button", "check box"), "Apagar agora")
    if permanent is not None:
        act(permanent, "Press", "Toggle")
        settle(window)
        print("\n== Review sheet, destination Apagar agora ==")
        tab_walk(window)
        controls(window)
    hold = next((n for n in nodes(window) if n.getRoleName() == "push button" and
                 n.name.startswith("Segure")), None)
    if hold is not None:
        act(hold, "Press")
        settle(window)
        print(f"\n== Confirmation, from the Press action of \"{hold.name}\" ==")
        tab_walk(window)
        controls(window)
        key("Escape")
        settle(window)
    key("Escape")
    settle(window)


def main():
    pyatspi.Registry.registerEventListener(on_focus, "object:state-changed:focused")
    window = frame("Tidvane")
    if window is None:
        sys.exit("atspi-walk: the main window never showed")
    settle(window, quiet=2.0)
    # The sidebar's rows: the buttons shaped as its selected one.
    current = next(n for n in window if n is not None and selected(n))
    rows = [n.name for n in window if n is not None and n.getRoleName() in ("page tab", "push button")
            and extents(n) and extents(n)[2:] == extents(current)[2:]]
    for name in rows:
        row = find(window, ("push button", "page tab"), name)
        print(f"\n== Section: {name} ==")
        open_section(window, row)
        section(window, name, row, heading=False)
    walk_more_tools(window)
    walk_settings(window)
    walk_review(window)


if __name__ == "__main__":
    main()
