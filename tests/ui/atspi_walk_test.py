#!/usr/bin/python3
"""The desktop updater as a screen reader walks it over AT-SPI.

Started by with_accessibility_bus.sh (a private D-Bus session with the
accessibility bus, an X server of its own). Runs the real program twice:
the main window with a failing update, then the station with a simulated
logger that fails and one that passes. Fails on a control without a name, a
failure message that is not an alert of its kind, and a station result that
is not announced.

    atspi_walk_test.py UPDATER LOGGER_SIM
"""
import os
import subprocess
import sys
import tempfile
import time

try:
    import pyatspi
    from gi.repository import GLib
except ImportError:
    print("python3-pyatspi missing (scripts/setup.sh installs it)")
    sys.exit(77)

UPDATER, SIM = sys.argv[1], sys.argv[2]
APP_NAME = "Zorvik Firmware Update"
NO_PORT = "/dev/zorvik-no-such-port"
CONTROLS = {
    pyatspi.ROLE_PUSH_BUTTON, pyatspi.ROLE_CHECK_BOX, pyatspi.ROLE_RADIO_BUTTON, pyatspi.ROLE_TOGGLE_BUTTON,
    pyatspi.ROLE_COMBO_BOX, pyatspi.ROLE_TEXT, pyatspi.ROLE_ENTRY, pyatspi.ROLE_SPIN_BUTTON,
    pyatspi.ROLE_PROGRESS_BAR, pyatspi.ROLE_MENU_BAR, pyatspi.ROLE_MENU_ITEM, pyatspi.ROLE_PAGE_TAB,
    pyatspi.ROLE_SLIDER,
}

failures = []
descriptions = []  # (source role, source name, new description) as announced


def fail(message):
    failures.append(message)
    print("FAIL:", message, flush=True)


def on_description(event):
    try:
        descriptions.append((event.source.getRole(), event.source.name, event.source.description))
    except Exception:  # the object went away meanwhile
        pass


def pump_until(condition, seconds):
    """Lets AT-SPI events in while waiting for condition; its last value."""
    context = GLib.MainContext.default()
    end = time.monotonic() + seconds
    while True:
        while context.pending():
            context.iteration(False)
        value = condition()
        if value or time.monotonic() > end:
            return value
        time.sleep(0.05)


def walk(node):
    yield node
    for i in range(node.childCount):
        child = node.getChildAtIndex(i)
        if child is not None:
            yield from walk(child)


def showing(node):
    return node.getState().contains(pyatspi.STATE_SHOWING)


def labelled(node):
    return any(r.getRelationType() == pyatspi.RELATION_LABELLED_BY for r in node.getRelationSet())


def check_controls(window, what):
    for node in walk(window):
        if "\u200b" in node.name:
            fail(f"{what}: a name with a zero-width space: {node.name!r}")
        if node.getRole() in CONTROLS and showing(node) and not node.name.strip() and not labelled(node):
            fail(f"{what}: a {node.getRoleName()} without a name")


def application(process):
    desktop = pyatspi.Registry.getDesktop(0)
    for i in range(desktop.childCount):
        app = desktop.getChildAtIndex(i)
        try:
            if app is not None and app.get_process_id() == process.pid and app.childCount > 0:
                return app
        except Exception:
            pass
    return None


def find(app, predicate):
    for i in range(app.childCount):
        window = app.getChildAtIndex(i)
        if window is None:
            continue
        for node in walk(window):
            try:
                if predicate(node):
                    return node
            except Exception:
                pass
    return None


def top_level(app, predicate):
    for i in range(app.childCount):
        window = app.getChildAtIndex(i)
        if window is not None and predicate(window):
            return window
    return None


def press(app, name, within=None):
    """Presses the button of that name (in a window whose description holds `within`)."""
    def button():
        for i in range(app.childCount):
            window = app.getChildAtIndex(i)
            if window is None or (within and within not in window.description and within not in window.name):
                continue
            for node in walk(window):
                if node.getRole() == pyatspi.ROLE_PUSH_BUTTON and node.name == name and showing(node):
                    return node
        return None
    found = pump_until(button, 30)
    if not found:
        fail(f"no button {name!r} to press")
        return False
    action = found.queryAction()
    for i in range(action.nActions):
        if action.getName(i) == "Press":
            return action.doAction(i)
    return action.doAction(0)


def start(arguments, home):
    env = dict(os.environ, XDG_CONFIG_HOME=f"{home}/config", XDG_DATA_HOME=f"{home}/data",
               XDG_STATE_HOME=f"{home}/state")
    return subprocess.Popen([UPDATER] + arguments, env=env)


def main_window(home):
    process = start(["--port", NO_PORT], home)
    try:
        app = pump_until(lambda: application(process), 30)
        if not app:
            fail("the program did not appear on the accessibility bus")
            return
        if app.name != APP_NAME:
            fail(f"the program is announced as {app.name!r}")
        window = pump_until(lambda: find(app, lambda n: n.getRole() == pyatspi.ROLE_FRAME and n.name == APP_NAME), 30)
        if not window:
            fail("no main window")
            return
        check_controls(window, "main window")
        press(app, "Update")
        press(app, "Yes")
        message = pump_until(lambda: top_level(app, lambda w: "Aborted because serial port" in w.description), 60)
        if not message:
            fail("no failure message carries its text as description")
            return
        if message.getRole() != pyatspi.ROLE_ALERT:
            fail(f"the failure message is a {message.getRoleName()}, not an alert")
        if message.name != "Warning":
            fail(f"the failure message says it is {message.name!r}, not a warning")
        check_controls(message, "message")
        press(app, "OK", within="Aborted")
    finally:
        process.terminate()
        process.wait(timeout=30)


def station(home):
    links = f"{home}/links"
    os.makedirs(links)
    process = start(["--station", "--watch-dir", links], home)
    loggers = []
    try:
        app = pump_until(lambda: application(process), 30)
        if not app:
            fail("the station did not appear on the accessibility bus")
            return
        press(app, "Yes")
        window = pump_until(lambda: find(app, lambda n: n.name == "Production station"), 30)
        if not window:
            fail("no station window")
            return
        if window.getRole() != pyatspi.ROLE_FRAME:
            fail(f"the station window is a {window.getRoleName()}, not a frame")
        # One logger of a class no image is for, then one that takes the
        # update: one after the other, as a screen reader reads the text an
        # event names when it gets to it, not as it was sent.
        units = [("usb-FTDI_FT232R_USB_UART_AT2-if00-port0", ["--class", "0x1234"], "FAIL"),
                 ("usb-FTDI_FT232R_USB_UART_AT1-if00-port0", [], "PASS")]
        for link, options, word in units:
            sim = subprocess.Popen([SIM] + options, stdout=subprocess.PIPE, text=True)
            loggers.append(sim)
            os.symlink(sim.stdout.readline().strip(), f"{links}/{link}")
            said = lambda: any(role == pyatspi.ROLE_STATUS_BAR and text.startswith(f"{link} {word}")
                               for role, _, text in descriptions)
            if not pump_until(said, 120):
                fail(f"{link}: its {word} was not announced; heard {descriptions}")
            tile = find(app, lambda n: n.name == f"{link}, {word}")
            if not tile:
                names = [n.name for n in walk(window) if n.getRole() == pyatspi.ROLE_PANEL]
                fail(f"{link}: no tile named by its port and {word}, only {names}")
            elif not tile.description.startswith(word):
                fail(f"{link}: the tile describes its result as {tile.description!r}")
        check_controls(window, "station")
    finally:
        process.terminate()
        process.wait(timeout=30)
        for sim in loggers:
            sim.terminate()
            sim.wait(timeout=30)


def run():
    pyatspi.Registry.registerEventListener(on_description, "object:property-change:accessible-description")
    with tempfile.TemporaryDirectory() as home:
        main_window(f"{home}/main")
        station(f"{home}/station")
    print("failures:", len(failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(run())
