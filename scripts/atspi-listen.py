# Walks a cleanup with the keyboard alone while listening over AT-SPI as a
# screen reader does, and fails when what the screen shows was never told to
# the reader: the review's total on opening and after an untick of a row or
# of a whole group, the untick's state change, the outcome and the Undo's,
# the hold button's progress as its value, the tooltip of a hold let go too
# early and the hold button's confirmation.
# Run by scripts/atspi-listen, which starts the app, its display and buses.
import importlib.util
import os
import re
import subprocess
import sys
import time

import pyatspi

# The walk's reading and keys (scripts/atspi-walk.py).
_spec = importlib.util.spec_from_file_location("atspi_walk", os.path.join(os.path.dirname(__file__), "atspi-walk.py"))
walk = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(walk)

heard = []  # (kind, role, name, text) in the order the bus told them
renames = []  # (object, new name) of every name change, to tell whose it was
missing = []
LIMIT = 10.0  # seconds a change may take to be told


def safe(read, default=""):
    try:
        return read()
    except Exception:  # the object went meanwhile
        return default


def on_event(event):
    source = event.source
    role = safe(source.getRoleName)
    name = safe(lambda: source.name or "")
    if event.type.startswith("object:state-changed:"):
        state = event.type.split(":")[2]
        if state == "focused" and not event.detail1:
            return
        heard.append((state if event.detail1 else "not " + state, role, name,
                      safe(lambda: source.description or "")))
    # Qt's bridge sends the changed object, not the new text, with these two:
    # the text is read from the object, as a reader does.
    elif event.type == "object:property-change:accessible-description":
        heard.append(("description", role, name, safe(lambda: source.description or "")))
    elif event.type == "object:property-change:accessible-name":
        heard.append(("name", role, name, name))
        renames.append((source, name))
    elif event.type == "object:property-change:accessible-value":
        heard.append(("value", role, name, str(safe(lambda: source.queryValue().currentValue, ""))))


def wait_for(what, test, seconds=LIMIT):
    """Pumps the bus until an event told so far passes `test`; notes it missing otherwise."""
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        walk.pump(0.1)
        for said in heard:
            if test(*said):
                print(f"  heard {what}: {said}")
                return said
    missing.append(what)
    print(f"  !! never heard {what}; heard meanwhile:")
    for said in heard[-12:]:
        print(f"       {said}")
    return None


def analysed(window, limit=600):
    """Waits for the analysis under way to end, as the user sees it end: the
    overview's "Limpar agora" shown and enabled for a second. The tree's
    shape never keeps still for long (the readings of memory and processor
    rename their labels every second), and a slow machine (two processors,
    the sanitizers) can take minutes where a developer's takes seconds."""
    end, since = time.monotonic() + limit, None
    while time.monotonic() < end:
        walk.pump(0.5)
        button = walk.find(window, ("push button",), "Limpar agora")
        ready = button is not None and safe(lambda: button.getState().contains(pyatspi.STATE_SENSITIVE), False)
        if not ready:
            since = None
        elif since is None:
            since = time.monotonic()
        elif time.monotonic() - since >= 1.0:
            return True
    print("  !! the analysis did not end with \"Limpar agora\" enabled")
    return False


def focused():
    for said in reversed(heard):
        if said[0] == "focused":
            return said
    return None


def tab_to(test, backwards=False, limit=120):
    """Tabs until the focus lands on what passes `test` (role, name)."""
    for _ in range(limit):
        heard.clear()
        walk.key("shift+Tab" if backwards else "Tab")
        walk.pump(0.15)
        now = focused()
        if now and test(now[1], now[2]):
            return now
    return None


# The tiers' boxes, by the names they have.
GROUPS = {"Selecionar Seguros", "Selecionar Projetos parados", "Selecionar Simuladores e emuladores sem uso",
          "Selecionar Você escolhe"}
HOLD_HINT = "Mantenha pressionado até completar para confirmar"


def value_of(node):
    value = node.queryValue()
    return value.currentValue, value.minimumValue, value.maximumValue


def check_hold_progress(hold):
    """Space held for less than the hold's second: the progress is told as
    the button's value, the name never changes, and the release tells the
    tooltip's text on the button. Nothing is confirmed."""
    button = next((node for node in walk.nodes(walk.app()) if safe(node.getRoleName) == "push button" and
                   safe(lambda: node.name) == hold[2] and
                   node.getState().contains(pyatspi.STATE_FOCUSED)), None)
    try:
        print(f"  the hold button's value: {value_of(button)}")
        if value_of(button)[1:] != (0.0, 100.0):
            missing.append(f"the hold's progress from 0 to 100 (it goes {value_of(button)[1:]})")
    except Exception as error:  # no Value interface, or no button
        missing.append(f"the hold button's value ({error})")
        return
    heard.clear()
    renames.clear()
    subprocess.run(["xdotool", "keydown", "space"], check=True)
    walk.pump(0.45)
    subprocess.run(["xdotool", "keyup", "space"], check=True)
    wait_for("the hold's progress as the button's value",
             lambda k, r, n, t: k == "value" and n == hold[2] and t not in ("", "0.0"))
    wait_for("the tooltip's text on the button let go too early",
             lambda k, r, n, t: k == "description" and n == hold[2] and t == HOLD_HINT)
    walk.pump(0.3)
    # The button's own: another one may be renamed meanwhile (the sidebar's
    # free space, as other programs write to the disk).
    renamed = [name for source, name in renames if source == button]
    if renamed:
        missing.append(f"the hold without renaming its button (renamed: {renamed})")
    print(f"  the hold button's value after the release: {value_of(button)}")
    if value_of(button)[0] != 0:
        missing.append("the hold's value back to 0 once let go")


def main():
    for kind in ("object:state-changed", "object:property-change:accessible-description",
                 "object:property-change:accessible-name", "object:property-change:accessible-value"):
        pyatspi.Registry.registerEventListener(on_event, kind)
    window = walk.frame("Tidvane")
    if window is None:
        sys.exit("atspi-listen: the main window never showed")
    walk.settle(window, quiet=2.0)
    # The window takes the keyboard as a click on the sidebar would give it
    # (the display has no window manager to give it).
    home = walk.find(window, ("push button", "page tab"), "Visão geral")
    if home is None:
        sys.exit("atspi-listen: no \"Visão geral\" in the sidebar")
    subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^Tidvane$", "windowfocus"], check=False)
    home.queryComponent().grabFocus()
    walk.pump(0.3)
    walk.key("ctrl+r")  # an analysis first, so that there is a recommendation
    walk.settle(window, quiet=2.0)
    analysed(window)

    print("== The review opens and says its total ==")
    heard.clear()
    walk.key("ctrl+Return")
    # The review is made from the analysis first: on a slow machine that
    # takes longer than a change takes to be told.
    opened = wait_for("the review's total with its first control",
                      lambda k, r, n, t: k == "focused" and "selecionado" in t, seconds=60)
    total = opened[3] if opened else ""

    print("== A group's untick says its state and the new total, under one name ==")
    # A tier's box is named by the tier alone; its figure is in its description.
    group = tab_to(lambda r, n: r == "check box" and n.split(",")[0] in GROUPS)
    if group is None:
        missing.append("a group's checkbox reached by Tab")
    else:
        for step in ("untick", "tick again"):
            print(f"  {step} {group}")
            before = group[3] if step == "untick" else after
            heard.clear()
            walk.key("space")
            wait_for(f"the group's {step} as a state change",
                     lambda k, r, n, t: k == ("not checked" if step == "untick" else "checked") and n == group[2])
            said = wait_for(f"the total after the group's {step}",
                            lambda k, r, n, t: k == "description" and n == group[2] and
                            "selecionado" in t and t != before)
            after = said[3] if said else before
            # One change told of the focused box: a second one (its name)
            # would cut the total short as a reader speaks it.
            walk.pump(0.5)
            renamed = [said for said in heard if said[0] == "name" and said[1] == "check box"]
            if renamed:
                missing.append(f"the group's {step} without renaming its box (renamed: {renamed})")

    print("== An untick says its state and the new total ==")
    # A row's box ("Selecionar <item>, <size>"), not a group's (named by its
    # tier alone). A row's item may hold "·" itself ("webapp · node_modules").
    box = tab_to(lambda r, n: r == "check box" and n.startswith("Selecionar ") and n.split(",")[0] not in GROUPS and
                 re.search(r", [0-9][0-9.,]* (B|KB|MB|GB|TB)$", n) is not None)
    if box is None:
        missing.append("a row's checkbox reached by Tab")
    else:
        print(f"  untick {box}")
        heard.clear()
        started = time.monotonic()
        walk.key("space")
        wait_for("the untick's state change", lambda k, r, n, t: k == "not checked" and n == box[2])
        # Told on the box that has the focus: a reader speaks a description
        # change there, and of no other object.
        wait_for("the new total", lambda k, r, n, t: k == "description" and n == box[2] and
                 "selecionado" in t and t != total)
        print(f"  ({time.monotonic() - started:.1f} s)")
        heard.clear()
        walk.key("Down")
        wait_for("Down moving to the next row's checkbox",
                 lambda k, r, n, t: k == "focused" and r == "check box" and n != box[2])

    print("== The move to the Trash and its outcome ==")
    move = tab_to(lambda r, n: r == "push button" and n.startswith("Mover ") and "Lixeira" in n)
    if move is None:
        missing.append("the move button reached by Tab")
    else:
        heard.clear()
        walk.key("Return")
        wait_for("the outcome where the focus rests",
                 lambda k, r, n, t: k == "focused" and "movidos para a Lixeira" in t)

        print("== The Undo and its outcome ==")
        undo = tab_to(lambda r, n: n == "Desfazer", backwards=True, limit=10)
        if undo is None:
            missing.append("Desfazer reached by Tab")
        else:
            heard.clear()
            walk.key("Return")
            wait_for("the Undo's outcome shown",
                     lambda k, r, n, t: k == "showing" and r == "notification" and "restaurad" in n, seconds=30)
            wait_for("the focus on something shown after the Undo",
                     lambda k, r, n, t: k == "focused" and r != "filler" and n != "")

    print("== The hold button's confirmation ==")
    walk.settle(window)
    analysed(window)  # the one that follows the Undo
    heard.clear()
    walk.key("ctrl+Return")
    if wait_for("the review opening again", lambda k, r, n, t: k == "focused" and "selecionado" in t, seconds=60):
        permanent = tab_to(lambda r, n: r == "radio button" and n.startswith("Apagar agora"))
        if permanent is None:
            missing.append("\"Apagar agora\" as a radio button reached by Tab")
        else:
            heard.clear()
            walk.key("space")
            wait_for("\"Apagar agora\" checked", lambda k, r, n, t: k == "checked" and n.startswith("Apagar agora"))
            hold = tab_to(lambda r, n: r == "push button" and n.startswith("Segure para"))
            if hold is None:
                missing.append("the hold button reached by Tab")
            else:
                check_hold_progress(hold)
                heard.clear()
                walk.key("Return")
                alert = wait_for("the confirmation opened with its message",
                                 lambda k, r, n, t: k == "focused" and n == "Cancelar" and
                                 "Esta ação não pode ser desfeita." in t)
                if alert:
                    dialog = next((node for node in walk.nodes(walk.app())
                                   if safe(node.getRoleName) in ("dialog", "alert") and
                                   safe(lambda: node.name) == "Confirmar exclusão permanente"), None)
                    if dialog is None:
                        missing.append("the confirmation as a dialog in the tree")
                    heard.clear()
                    walk.key("Escape")
                    wait_for("the focus back on the hold button",
                             lambda k, r, n, t: k == "focused" and n.startswith("Segure para"))
        walk.key("Escape")
        walk.pump(0.5)

    if missing:
        print("\nNot told to the reader:\n  " + "\n  ".join(missing))
        sys.exit(1)
    print("\nEverything shown was told to the reader.")


if __name__ == "__main__":
    main()
