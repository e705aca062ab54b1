#!/usr/bin/python3
# What a screen reader finds of the running kleintext through AT-SPI: buttons, editing area, status panels.
import subprocess
import sys
import time

import pyatspi
from gi.repository import GLib

BUTTONS = ["Neue Datei ...", "Datei öffnen ...", "Speichern ...", "Datei drucken ...",
           "Ausschneiden", "Kopieren", "Einfügen"]
CAPTION = "Kleine Textverarbeitung zur Demo"

failures = []


def check(condition, message):
    if not condition:
        failures.append(message)
    return condition


def descendants(node, role):
    found = []
    for child in node:
        if child is None:
            continue
        if child.getRole() == role:
            found.append(child)
        found.extend(descendants(child, role))
    return found


def find_application(seconds):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        desktop = pyatspi.Registry.getDesktop(0)
        for app in desktop:
            if app is not None and app.name == "kleintext" and app.childCount > 0:
                return app
        time.sleep(0.1)
    return None


def wait_for(probe, expected, seconds=20):
    deadline = time.monotonic() + seconds
    value = probe()
    while value != expected and time.monotonic() < deadline:
        time.sleep(0.05)
        value = probe()
    return value


def pump(until, seconds=20):
    """Dispatches accessibility events until until() holds or the time is up."""
    deadline = time.monotonic() + seconds
    context = GLib.MainContext.default()
    while not until() and time.monotonic() < deadline:
        while context.pending():
            context.iteration(False)
        time.sleep(0.02)
    return until()


def status_panels(app):
    bars = descendants(app, pyatspi.ROLE_STATUS_BAR)
    if not check(len(bars) == 1, f"one status bar expected, found {len(bars)}"):
        return []
    return descendants(bars[0], pyatspi.ROLE_LABEL)


def main():
    app = find_application(30)
    if app is None:
        print("FAIL: no application 'kleintext' on the accessibility bus")
        return 1

    frames = [child for child in app if child.getRole() == pyatspi.ROLE_FRAME]
    check([f.name for f in frames] == [CAPTION], f"main window: {[f.name for f in frames]!r}")

    # A button's description is its tooltip: the name must say the same.
    buttons = descendants(app, pyatspi.ROLE_PUSH_BUTTON)
    check([b.name for b in buttons] == BUTTONS, f"toolbar buttons by name: {[b.name for b in buttons]!r}")
    for button in buttons:
        check(button.name == button.description,
              f"button {button.name!r}: tooltip {button.description!r} differs from its name")

    panels = status_panels(app)
    check([p.description for p in panels] == [f"Statusfeld {n}" for n in range(1, 5)],
          f"status panels: {[p.description for p in panels]!r}")
    check([p.name for p in panels] == [""] * 4, f"status panels at start: {[p.name for p in panels]!r}")

    editors = descendants(app, pyatspi.ROLE_TEXT)
    if not check(len(editors) == 1, f"one editing area expected, found {len(editors)}"):
        return report()
    editor = editors[0]
    states = editor.getState()
    check(states.contains(pyatspi.STATE_EDITABLE) and states.contains(pyatspi.STATE_MULTI_LINE),
          "editing area is not an editable multi-line text")
    check(states.contains(pyatspi.STATE_FOCUSED), "editing area has not the focus at start")
    text = editor.queryText()
    check(text.characterCount == 0, f"editing area at start holds {text.characterCount} characters")

    # Input through the X server, as a user gives it; the editing area has the focus from the start.
    # The umlauts come from the clipboard: xdotool would type them by remapping spare keys, which
    # races with the program's reading of the keyboard map and drops characters.
    subprocess.run(["xclip", "-selection", "clipboard"], input="Grüße aus Köln".encode(), check=True)
    subprocess.run(["xdotool", "key", "ctrl+v", "Return"], check=True)
    # From here on a screen reader is told each change: what was inserted or removed where, and
    # where the caret went; never the whole text again.
    told = []

    def listen(event):
        if event.source == editor:
            told.append((event.type, event.detail1, event.any_data))

    pyatspi.Registry.registerEventListener(listen, "object:text-changed", "object:text-caret-moved")
    subprocess.run(["xdotool", "type", "--delay", "15", "zweite"], check=True)

    typed = "Grüße aus Köln\r\nzweite"
    shown = wait_for(lambda: text.getText(0, -1), typed)
    inserted = lambda: [(offset, data) for kind, offset, data in told if kind == "object:text-changed:insert"]
    expected_inserts = [(16 + n, c) for n, c in enumerate("zweite")]
    pump(lambda: inserted() == expected_inserts)
    check(inserted() == expected_inserts, f"insertions told: {inserted()!r}")
    caret = lambda: [offset for kind, offset, _ in told if kind == "object:text-caret-moved"]
    pump(lambda: caret()[-1:] == [len(typed)])
    check(caret()[-1:] == [len(typed)], f"caret moves told: {caret()!r}")
    subprocess.run(["xdotool", "key", "BackSpace"], check=True)
    removed = lambda: [(offset, data) for kind, offset, data in told if kind == "object:text-changed:delete"]
    pump(lambda: removed() == [(21, "e")])
    check(removed() == [(21, "e")], f"removals told: {removed()!r}")
    subprocess.run(["xdotool", "type", "e"], check=True)
    wait_for(lambda: text.getText(0, -1), typed)
    check(shown == typed, f"editing area text: {shown!r}")
    check(text.characterCount == len(typed), f"character count {text.characterCount}, expected {len(typed)}")
    check(text.caretOffset == len(typed), f"caret at {text.caretOffset}, expected {len(typed)}")
    # The character at an offset, as our accessible gives it. GetCharacterAtOffset is left out: Qt 6.4's
    # bridge answers it with the first UTF-8 byte of this same answer (see the README).
    char = tuple(text.getTextAtOffset(2, pyatspi.TEXT_BOUNDARY_CHAR))
    check(char == ("ü", 2, 3) and text.getText(2, 3) == "ü", f"character at offset 2: {char!r}")
    check(text.getText(6, 9) == "aus", f"characters 6 to 9: {text.getText(6, 9)!r}")
    line = text.getTextAtOffset(3, pyatspi.TEXT_BOUNDARY_LINE_START)
    check(tuple(line) == ("Grüße aus Köln\r\n", 0, 16), f"first line: {tuple(line)!r}")
    word = text.getTextAtOffset(len(typed) - 2, pyatspi.TEXT_BOUNDARY_WORD_START)
    check(tuple(word) == ("zweite", 16, 22), f"last word: {tuple(word)!r}")

    # The run of equal text attributes around an offset is its line's text, or its line end, as in Qt's
    # own fields: Orca cuts what it speaks at the runs' ends, and an empty run cut off each line's last
    # character. The attributes are the editing area's font; Qt's bridge names no default attributes.
    for offset, run in [(0, (0, 14)), (13, (0, 14)), (14, (14, 16)), (15, (14, 16)), (16, (16, 22)), (22, (16, 22))]:
        attributes, start, end = text.getAttributeRun(offset, False)
        check((start, end) == run, f"attribute run at {offset}: {(start, end)}, expected {run}")
        check('family-name:"Courier New"' in attributes, f"attributes at {offset}: {attributes!r}")
    check(not text.getDefaultAttributeSet(), f"default attributes: {text.getDefaultAttributeSet()!r}")

    first = wait_for(lambda: panels[0].name, "Geändert")
    check(first == "Geändert", f"first status panel after typing: {first!r}")
    check([p.name for p in panels[1:]] == [""] * 3, f"other status panels: {[p.name for p in panels[1:]]!r}")

    # Far inside a long line offsets are counted from points counted before; what is told after a
    # caret jump, a key and a Backspace there must still be right.
    words = ["Grüße", "😀", "aus", "Köln,", "über", "Öl;", "x"]
    long_line = " ".join(words[(n * n + 3 * n) % len(words)] for n in range(20000))
    subprocess.run(["xclip", "-selection", "clipboard"], input=long_line.encode(), check=True)
    subprocess.run(["xdotool", "key", "ctrl+End", "Return", "ctrl+v"], check=True)
    whole = typed + "\r\n" + long_line
    check(wait_for(lambda: text.characterCount, len(whole)) == len(whole),
          f"character count after the paste {text.characterCount}, expected {len(whole)}")
    told.clear()
    middle = len(typed) + 2 + len(long_line) // 2
    check(text.setCaretOffset(middle), "caret offset could not be set")
    check(wait_for(lambda: text.caretOffset, middle) == middle, f"caret at {text.caretOffset}, expected {middle}")
    subprocess.run(["xdotool", "type", "x"], check=True)
    pump(lambda: (middle, "x") in inserted())
    check(inserted() == [(middle, "x")], f"insertions told in the long line: {inserted()!r}")
    subprocess.run(["xdotool", "key", "BackSpace", "Left", "Left"], check=True)
    pump(lambda: caret()[-1:] == [middle - 2])
    check(removed() == [(middle, "x")], f"removals told in the long line: {removed()!r}")
    check(caret()[-1:] == [middle - 2], f"caret moves told in the long line: {caret()[-4:]!r}")
    check(text.getText(middle - 3, middle + 3) == whole[middle - 3:middle + 3],
          f"characters around the caret: {text.getText(middle - 3, middle + 3)!r}")
    return report()


def report():
    for failure in failures:
        print("FAIL:", failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
