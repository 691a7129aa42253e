#!/usr/bin/python3
"""Reads the toolkit's accessibility back through the accessibility bus.

  check_accessibility.py PATH/TO/accessible_pane [CHECK...]

Starts a virtual display, a session bus and the accessibility bus (with the
session's screen-reader setting on, as a person using one has it), shows the
pane program's windows there and checks, from outside the process as a
screen reader would: the role, name and state of each control; that an edit
made through the bus reaches the toolkit's control (the program prints the
value the control reports); that a secure field's text is never readable;
the checkbox, radio group, pop-up, table and alert; the Tab order of a
template pane with two fields, a checkbox and the four buttons; and what
scripts/walk reports for a walkthrough that holds and one that fails. Prints one
line per check and exits 0 only when every check held (all checks, or those
named). Every wait is bounded.
"""

import importlib.machinery
import importlib.util
import json
import os
import queue
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.abspath(os.path.join(HERE, "..", "..", ".."))
SECRET = "s3cret-Pa55"


def load_walk():
    """scripts/walk, whose tree reading and steps the checks share (no
    compiled copy is left in the source tree)."""
    sys.dont_write_bytecode = True
    loader = importlib.machinery.SourceFileLoader("walk", os.path.join(REPO, "scripts", "walk"))
    loader_spec = importlib.util.spec_from_loader("walk", loader)
    module = importlib.util.module_from_spec(loader_spec)
    loader.exec_module(module)
    return module


walk = load_walk()
StepFailed = walk.StepFailed


# ------------------------------------------------------------------ the desktop

class Desktop:
    """Xvfb, a session bus and the accessibility bus, ended on exit."""

    def __init__(self, folder):
        self.folder = folder
        self.processes = []
        self.env = {k: v for k, v in os.environ.items()
                    if k not in ("DISPLAY", "WAYLAND_DISPLAY", "DBUS_SESSION_BUS_ADDRESS", "AT_SPI_BUS_ADDRESS",
                                 "QT_QPA_PLATFORM", "QT_LINUX_ACCESSIBILITY_ALWAYS_ON")}

    def spawn(self, argv, **options):
        process = subprocess.Popen(argv, env=self.env, stdin=subprocess.DEVNULL, start_new_session=True, **options)
        self.processes.append(process)
        return process

    def log(self, name):
        return open(os.path.join(self.folder, name), "wb")

    def __enter__(self):
        read_end, write_end = os.pipe()
        self.spawn(["Xvfb", "-displayfd", str(write_end), "-nolisten", "tcp", "-screen", "0", "1280x800x24"],
                   pass_fds=(write_end,), stdout=self.log("xvfb.log"), stderr=subprocess.STDOUT)
        os.close(write_end)
        display = read_line(read_end, 20, "Xvfb did not start")
        self.env["DISPLAY"] = ":" + display

        bus = self.spawn(["dbus-daemon", "--session", "--nofork", "--print-address=1"], stdout=subprocess.PIPE,
                         stderr=self.log("session-bus.log"))
        self.env["DBUS_SESSION_BUS_ADDRESS"] = read_line(bus.stdout.fileno(), 20, "the session bus did not start")

        launcher = shutil.which("at-spi-bus-launcher", path="/usr/libexec:/usr/lib/at-spi2-core")
        if not launcher:
            raise SystemExit("at-spi2-core is not installed (scripts/install-deps)")
        runtime = os.path.join(self.folder, "runtime")
        os.makedirs(runtime, mode=0o700)
        self.env["XDG_RUNTIME_DIR"] = runtime
        self.spawn([launcher, "--launch-immediately", "--a11y=1", "--screen-reader=1"],
                   stdout=self.log("accessibility.log"), stderr=subprocess.STDOUT)
        deadline = time.monotonic() + 20
        while subprocess.run(["dbus-send", "--bus=" + self.env["DBUS_SESSION_BUS_ADDRESS"], "--print-reply",
                              "--dest=org.freedesktop.DBus", "/", "org.freedesktop.DBus.NameHasOwner",
                              "string:org.a11y.Bus"], env=self.env, capture_output=True, text=True,
                             timeout=10).stdout.find("boolean true") < 0:
            if time.monotonic() > deadline:
                raise SystemExit("the accessibility bus did not start")
            time.sleep(0.05)
        # This process is the screen reader: it reads the same buses.
        os.environ["DISPLAY"] = self.env["DISPLAY"]
        os.environ["DBUS_SESSION_BUS_ADDRESS"] = self.env["DBUS_SESSION_BUS_ADDRESS"]
        return self

    def __exit__(self, *_):
        for process in reversed(self.processes):
            end(process)


def read_line(fd, timeout, failure):
    """One line from a pipe, waiting at most `timeout` seconds."""
    import select
    data = b""
    deadline = time.monotonic() + timeout
    while not data.endswith(b"\n"):
        left = deadline - time.monotonic()
        if left <= 0 or not select.select([fd], [], [], left)[0]:
            raise SystemExit(failure)
        chunk = os.read(fd, 1)
        if not chunk:
            raise SystemExit(failure)
        data += chunk
    return data.decode().strip()


def end(process):
    if process.poll() is not None:
        return
    try:
        os.killpg(process.pid, signal.SIGTERM)
        process.wait(timeout=5)
    except (ProcessLookupError, subprocess.TimeoutExpired):
        try:
            os.killpg(process.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
        process.wait(timeout=5)


# ------------------------------------------------------------------ the program

class Program:
    """The pane program; its output lines are collected as they come."""

    def __init__(self, desktop, path, pane):
        env = dict(desktop.env, QT_QPA_PLATFORM="xcb")
        self.process = subprocess.Popen([path, "--pane", pane, "--quit-after", "150"], env=env,
                                        stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                        stderr=desktop.log(f"{pane}.err"), start_new_session=True)
        desktop.processes.append(self.process)
        self.lines = queue.Queue()
        self.seen = []
        threading.Thread(target=self.read, daemon=True).start()

    def read(self):
        for line in self.process.stdout:
            self.lines.put(line.decode(errors="replace").rstrip("\n"))

    def expect(self, wanted, timeout=10):
        """Waits for the line `wanted`; the lines before it are kept."""
        if wanted in self.seen:
            return
        deadline = time.monotonic() + timeout
        while True:
            left = deadline - time.monotonic()
            if left <= 0:
                raise StepFailed(f"the program did not print {wanted!r} (it printed {self.seen[-5:]})")
            try:
                line = self.lines.get(timeout=left)
            except queue.Empty:
                continue
            self.seen.append(line)
            if line == wanted:
                return


# ------------------------------------------------------------------ checks

def state_names(tree, obj):
    return {tree.pyatspi.stateToString(s) for s in tree.states(obj)}


# role, name, states it must have, states it must not have
CONTROLS = [
    ("frame", "Create an Account", {"active"}, set()),
    ("heading", "Create an Account", {"showing"}, set()),
    ("label", "Fill in your name and choose a password.", {"showing"}, set()),
    ("text", "Full Name", {"editable", "focusable", "focused", "sensitive"}, set()),
    ("text", "Account Name", {"editable", "focusable", "sensitive"}, {"focused"}),
    ("password text", "Password", {"editable", "focusable", "sensitive"}, set()),
    ("check box", "Allow remote login", {"focusable", "sensitive"}, {"checked"}),
    ("radio button", "Light", {"checked", "sensitive"}, set()),
    ("radio button", "Dark", {"sensitive"}, {"checked"}),
    ("combo box", "Language", {"focusable", "sensitive"}, set()),
    ("table", "Networks", {"showing"}, set()),
    ("progress bar", "Copying", {"showing"}, set()),
    ("push button", "Back", {"showing"}, {"sensitive", "enabled"}),
    ("push button", "Cancel", {"focusable", "sensitive"}, set()),
    ("push button", "Set Up Later", {"focusable", "sensitive"}, set()),
    ("push button", "Continue", {"focusable", "sensitive"}, set()),
]

# The Tab order of the keyboard pane: reading order, the buttons' bar last.
TAB_ORDER = ["Account Name", "Allow remote login", "Back", "Cancel", "Set Up Later", "Continue", "Full Name"]


def check_controls(tree, steps, program):
    problems = []
    for role, name, present, absent in CONTROLS:
        obj = tree.find({"role": role, "name": name})
        if obj is None:
            problems.append(f"no {role} '{name}'")
            continue
        states = state_names(tree, obj)
        if present - states:
            problems.append(f"{role} '{name}' lacks {sorted(present - states)}")
        if absent & states:
            problems.append(f"{role} '{name}' is {sorted(absent & states)}")
    progress = tree.find({"role": "progress bar", "name": "Copying"})
    if progress is not None:
        try:
            value = progress.queryValue().currentValue
            if abs(value - 40) > 0.01:
                problems.append(f"the progress bar's value is {value}, not 40")
        except NotImplementedError:
            problems.append("the progress bar has no value")
    table = tree.find({"role": "table", "name": "Networks"})
    if table is not None:
        rows = [tree.name(o) for o in tree.walk(table)]
        if not {"Home", "Office", "Library"} <= set(rows):
            problems.append(f"the table's rows are not readable ({rows})")
    if problems:
        raise StepFailed("; ".join(problems))


def check_edit_reaches_the_control(tree, steps, program):
    steps.do_type({"role": "text", "name": "Full Name", "text": "Ada Lovelace"})
    program.expect("Full Name: Ada Lovelace")


def check_secure_field(tree, steps, program):
    steps.do_type({"role": "password text", "name": "Password", "secret": SECRET})
    program.expect(f"Password: {len(SECRET)} characters")
    for obj in tree.walk(showing_only=False):
        readable = [tree.name(obj)]
        try:
            readable.append(obj.description or "")
            if "Text" in obj.get_interfaces():
                readable.append(obj.queryText().getText(0, -1) or "")
            if "Value" in obj.get_interfaces():
                readable.append(str(obj.queryValue().currentValue))
        except Exception:
            pass
        if any(SECRET in text for text in readable):
            raise StepFailed(f"the secure field's text is readable on the {tree.role(obj)} '{tree.name(obj)}'")
    if any(SECRET in line for line in program.seen):
        raise StepFailed("the program printed the secret")


def check_checkbox_and_radio_group(tree, steps, program):
    steps.do_toggle({"role": "check box", "name": "Allow remote login", "checked": True})
    program.expect("Allow remote login: on")
    steps.do_toggle({"role": "radio button", "name": "Dark", "checked": True})
    program.expect("Appearance: Dark")
    light = tree.find({"role": "radio button", "name": "Light"})
    if light is None or "checked" in state_names(tree, light):
        raise StepFailed("Light is still checked after choosing Dark")


def check_choices(tree, steps, program):
    steps.do_choose({"role": "table", "name": "Networks", "row": "Office"})
    program.expect("Networks: Office")
    steps.do_choose({"role": "combo box", "name": "Language", "row": "Deutsch"})
    program.expect("Language: Deutsch")


def check_alert(tree, steps, program):
    steps.do_press({"role": "push button", "name": "Set Up Later"})
    program.expect("pressed Set Up Later")
    steps.do_text({"text": "Skip Account Creation?"})
    steps.do_text({"text": "You can create an account later in Settings."})
    if not any(tree.role(o) in ("dialog", "alert") for o in tree.walk()):
        raise StepFailed("the alert is not shown as a dialog")
    steps.do_press({"role": "push button", "name": "Skip"})
    program.expect("alert: Skip")


def check_tab_order(tree, steps, program):
    def focused():
        for obj in tree.walk():
            if tree.pyatspi.STATE_FOCUSED in tree.states(obj) and tree.role(obj) != "frame":
                return tree.name(obj)
        return None

    walk.wait_until(lambda: focused() == "Full Name", 10, f"the first field is not focused (focus: {focused()})")
    for expected in TAB_ORDER:
        steps.do_key({"key": "Tab"})
        try:
            walk.wait_until(lambda: focused() == expected, 5, "")
        except StepFailed:
            raise StepFailed(f"Tab went to '{focused()}', not '{expected}'")
    steps.do_key({"key": "Shift+Tab"})
    try:
        walk.wait_until(lambda: focused() == "Continue", 5, "")
    except StepFailed:
        raise StepFailed(f"Shift+Tab went to '{focused()}', not 'Continue'")


def check_walk_reports(tree, steps, program):
    """scripts/walk itself: 0 when every step held; otherwise the failed
    step, the front window's tree and a picture, and never a secret."""
    folder = tree.sandbox
    with open(os.path.join(folder, "accessibility.env"), "w", encoding="utf-8") as f:
        f.write(f"DISPLAY={os.environ['DISPLAY']}\nDBUS_SESSION_BUS_ADDRESS={os.environ['DBUS_SESSION_BUS_ADDRESS']}\n")
    walks = {
        "holds": {"machine": "none", "steps": [
            {"do": "wait", "role": "push button", "name": ["Weiter", "Continue"]},
            {"do": "text", "text": "Create an Account"},
            {"do": "text", "text": "No such text", "shown": False}]},
        "fails": {"machine": "none", "steps": [
            {"do": "wait", "role": "push button", "name": "Continue"},
            {"do": "type", "role": "text", "name": "No Such Field", "secret": SECRET, "timeout": 1}]},
    }
    results = {}
    for name, document in walks.items():
        path = os.path.join(folder, f"{name}.json")
        with open(path, "w", encoding="utf-8") as f:
            json.dump(document, f)
        run = subprocess.run([sys.executable, os.path.join(REPO, "scripts", "walk"), "--sandbox", folder,
                              "--application", "accessible_pane", path], capture_output=True, text=True, timeout=90)
        results[name] = (run.returncode, run.stdout + run.stderr)
    if results["holds"][0] != 0:
        raise StepFailed(f"a walkthrough whose steps hold failed: {results['holds'][1]}")
    status, output = results["fails"]
    if status == 0:
        raise StepFailed("a walkthrough with a failing step exited 0")
    if SECRET in output:
        raise StepFailed("the secret of a walkthrough appeared in its output")
    for shown in ("step 2 failed", "No Such Field", "push button 'Continue'"):
        if shown not in output:
            raise StepFailed(f"the failure report lacks {shown!r}: {output}")
    if not os.path.exists(os.path.join(folder, "pictures", "02-type-failed.png")):
        raise StepFailed("no picture was kept of the failed step")


# Each check on a pane of its own program, so that none depends on another.
CHECKS = {
    "controls": ("controls", check_controls),
    "edit": ("controls", check_edit_reaches_the_control),
    "secure-field": ("controls", check_secure_field),
    "checkbox-and-radio-group": ("controls", check_checkbox_and_radio_group),
    "choices": ("controls", check_choices),
    "alert": ("controls", check_alert),
    "walk-reports": ("keyboard", check_walk_reports),
    "tab-order": ("keyboard", check_tab_order),
}


def run_check(desktop, program_path, folder, name):
    import pyatspi
    from gi.repository import Atspi
    pane, check = CHECKS[name]
    program = Program(desktop, program_path, pane)
    try:
        program.expect("ready", timeout=60)
        tree = walk.Tree(pyatspi, Atspi, "accessible_pane", folder)
        tree.attach(30)
        check(tree, walk.Walk(tree, folder), program)
        walk.out.say(f"PASS {name}")
        return True
    except Exception as error:  # every failed check is reported the same way
        walk.out.say(f"FAIL {name}: {error}")
        return False
    finally:
        end(program.process)


def main():
    if len(sys.argv) < 2 or any(name not in CHECKS for name in sys.argv[2:]):
        sys.exit(f"{__doc__}\nchecks: {', '.join(CHECKS)}")
    program_path, names = sys.argv[1], sys.argv[2:] or list(CHECKS)
    walk.out.secrets = [SECRET]
    folder = tempfile.mkdtemp(prefix="arvenel-a11y-")
    try:
        with Desktop(folder) as desktop:
            failures = sum(not run_check(desktop, program_path, folder, name) for name in names)
    finally:
        shutil.rmtree(folder, ignore_errors=True)
    walk.out.say("every check held" if not failures else f"{failures} of {len(names)} checks failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
