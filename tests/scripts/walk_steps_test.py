"""The steps of scripts/walk against a small fake accessible tree and a fake
sandbox folder: each holds when it should and fails with a clear line when
its control, value, text, file or run is not there.

    python3 walk_steps_test.py <path of scripts/walk>
"""

import importlib.machinery
import importlib.util
import io
import os
import plistlib
import sys
import tempfile
import time
import types
import unittest
from contextlib import redirect_stderr

SCRIPT = None
walk = None

# ------------------------------------------------------------------ a fake bus

SHOWING, SENSITIVE, CHECKED, FOCUSED, SELECTED, ACTIVE = range(6)
NAMES = {SHOWING: "showing", SENSITIVE: "sensitive", CHECKED: "checked", FOCUSED: "focused",
         SELECTED: "selected", ACTIVE: "active"}


def fake_pyatspi():
    module = types.SimpleNamespace(
        STATE_SHOWING=SHOWING, STATE_SENSITIVE=SENSITIVE, STATE_CHECKED=CHECKED, STATE_FOCUSED=FOCUSED,
        STATE_SELECTED=SELECTED, STATE_ACTIVE=ACTIVE, RELATION_LABELLED_BY=1, RELATION_LABEL_FOR=2,
        stateToString=lambda state: NAMES[state])
    return module


class Node:
    """An accessible object: a role, a name, states, a text, a value."""

    def __init__(self, role, name="", states=(SHOWING, SENSITIVE), text=None, value=None, children=()):
        self.role, self.name, self._states = role, name, set(states)
        self._text, self._value, self._children = text, value, list(children)
        self.description = ""
        self.typed = None

    def getRoleName(self):
        return self.role

    def getState(self):
        return types.SimpleNamespace(getStates=lambda: list(self._states))

    @property
    def childCount(self):
        return len(self._children)

    def getChildAtIndex(self, i):
        return self._children[i]

    def get_interfaces(self):
        return ["Text"] if self._text is not None else []

    def queryText(self):
        return types.SimpleNamespace(getText=lambda start, end: self._text)

    def queryValue(self):
        if self._value is None:
            raise NotImplementedError
        return types.SimpleNamespace(currentValue=self._value)

    def queryComponent(self):
        return types.SimpleNamespace(grabFocus=lambda: True)

    def queryEditableText(self):
        def set_text(text):
            self.typed = text
            self._text = "" if self.role == "password text" else text
            return True
        return types.SimpleNamespace(setTextContents=set_text)

    def getRelationSet(self):
        return []


def fake_walk(sandbox, window):
    pyatspi = fake_pyatspi()
    tree = walk.Tree(pyatspi, types.SimpleNamespace(), "arvenel", sandbox)
    tree.app = Node("application", "arvenel", children=[window])
    tree.pid = os.getpid()
    return walk.Walk(tree, sandbox)


def pane():
    return Node("frame", "Setup", states=(SHOWING, SENSITIVE, ACTIVE), children=[
        Node("progress bar", "Progress", value=0.7),
        Node("push button", "Continue", states=(SHOWING,)),
        Node("push button", "Go Back"),
        Node("check box", "Share", states=(SHOWING, SENSITIVE, CHECKED, FOCUSED)),
        Node("push button", "Hidden", states=(SENSITIVE,)),
        Node("label", "Pairing code", text="Your code is 123456."),
        Node("text", "Code", text=""),
    ])


def start_time_of(pid):
    with open(f"/proc/{pid}/stat", encoding="utf-8") as f:
        return f.read().rsplit(")", 1)[1].split()[19]


class StepsTest(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.TemporaryDirectory()
        self.sandbox = self.folder.name
        self.window = pane()
        self.walk = fake_walk(self.sandbox, self.window)
        walk.out.secrets = []
        walk.DEADLINE = None

    def tearDown(self):
        self.folder.cleanup()

    def write(self, relative, data, mode=0o644):
        path = os.path.join(self.sandbox, relative)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(data if isinstance(data, bytes) else data.encode())
        os.chmod(path, mode)
        return path

    def play(self, step):
        """None when the step held, else its failure's line."""
        step = dict(step, timeout=step.get("timeout", 0.3))
        try:
            getattr(self.walk, "do_" + step["do"])(step)
            return None
        except walk.StepFailed as error:
            return str(error)

    def check(self, cases):
        for step, failure in cases:
            with self.subTest(step=step):
                got = self.play(step)
                if failure is None:
                    self.assertIsNone(got)
                else:
                    self.assertIsNotNone(got, "the step held but should have failed")
                    self.assertIn(failure, got)

    def test_value_is_read_from_the_control_and_compared(self):
        progress = {"do": "value", "role": "progress bar", "name": "Progress"}
        self.check([
            (dict(progress, at_least=0.5), None),
            (dict(progress, equals=0.7), None),
            (dict(progress, at_least=0.5, at_most=0.8), None),
            (dict(progress, at_least=0.9), "the value of 'Progress' is 0.7, not at least 0.9"),
            (dict(progress, at_most=0.5), "not at most 0.5"),
            (dict(progress, equals=1), "not 1"),
            (progress, "has \"at_least\", \"at_most\" or \"equals\""),
            ({"do": "value", "name": "Go Back", "at_least": 0}, "has no accessible value"),
            ({"do": "value", "name": "Volume", "at_least": 0}, "no control"),
        ])

    def test_a_state_is_waited_for_and_a_wrong_one_named(self):
        self.check([
            ({"do": "state", "name": "Continue", "enabled": False}, None),
            ({"do": "state", "name": "Continue", "enabled": True}, "'Continue' is not enabled"),
            ({"do": "state", "name": "Share", "checked": True, "focused": True}, None),
            ({"do": "state", "name": "Go Back", "focused": True}, "'Go Back' is not focused"),
            ({"do": "state", "name": "Share", "checked": False}, "'Share' is not not checked"),
            ({"do": "state", "name": "Hidden", "showing": False}, None),
            ({"do": "state", "name": "Go Back", "showing": False}, "is still shown"),
            ({"do": "state", "name": "Go Back"}, "names one of enabled, checked, focused, showing"),
            ({"do": "state", "name": "Nothing", "enabled": True}, "no control"),
        ])

    def test_a_disabled_control_is_never_pressed(self):
        self.assertIn("'Continue' is disabled", self.play({"do": "press", "name": "Continue"}))

    def test_a_text_is_read_by_a_pattern_kept_and_typed_later(self):
        self.check([
            ({"do": "read", "name": "Pairing code", "pattern": "[0-9]{8}", "as": "x"},
             "the text of 'Pairing code' does not match '[0-9]{8}'"),
            ({"do": "read", "pattern": "code is ([0-9]+)", "as": "y"}, None),
            ({"do": "read", "pattern": "[", "as": "z"}, "is no regular expression"),
            ({"do": "read", "pattern": "[0-9]+"}, "a name to keep the text \"as\""),
            ({"do": "type", "name": "Code", "from": "unread"}, "no value was read as 'unread'"),
        ])
        self.assertEqual(self.walk.values["y"], "123456")
        with redirect_stderr(io.StringIO()):
            self.assertIsNone(self.play({"do": "read", "name": "Pairing code", "pattern": "[0-9]{6}", "as": "code",
                                         "secret": True}))
        self.assertIsNone(self.play({"do": "type", "role": "text", "name": "Code", "from": "code"}))
        self.assertEqual(self.window._children[-1].typed, "123456")
        # A secret read is masked wherever the walk prints.
        self.assertEqual(walk.out.mask("the code 123456 is shown"), "the code \u2022\u2022\u2022\u2022\u2022\u2022\u2022\u2022 is shown")

    def test_the_code_read_is_entered_on_the_nearby_phone_of_the_sandbox(self):
        phone = "root/var/lib/arvenel/services/nearby-phone.plist"
        self.assertIn("no value was read as 'code'", self.play({"do": "phone", "from": "code"}))
        self.walk.values["code"] = "042424"
        self.assertIn("the machine has no nearby phone", self.play({"do": "phone", "from": "code", "timeout": 30}))
        path = self.write(phone, plistlib.dumps({"CodeType": "text", "ConfirmsByItself": False}), 0o600)
        self.assertIsNone(self.play({"do": "phone", "from": "code", "timeout": 30}))
        with open(path, "rb") as f:
            self.assertEqual(plistlib.load(f)["EnteredCode"], "042424")
        self.assertEqual(os.stat(path).st_mode & 0o777, 0o600)
        self.walk.values["code"] = "12345"
        self.assertIn("the code is six digits", self.play({"do": "phone", "from": "code", "timeout": 30}))

    def test_a_file_is_absent_holds_a_text_or_lacks_it(self):
        self.write("root/var/db/.Marker", "")
        self.write("root/etc/timezone", "Pacific/Auckland\n")
        self.check([
            ({"do": "file", "path": "/var/db/.Marker", "absent": True}, "root/var/db/.Marker is still there"),
            ({"do": "file", "path": "/var/db/.Gone", "absent": True}, None),
            ({"do": "file", "path": "/../outside", "absent": True}, "leaves the sandbox's root"),
            ({"do": "file", "path": "/etc/timezone", "contains": "Pacific"}, None),
            ({"do": "file", "path": "/etc/timezone", "contains": "Europe"}, "does not hold 'Europe'"),
            ({"do": "file", "path": "/etc/timezone", "lacks": "Europe"}, None),
            ({"do": "file", "path": "/etc/timezone", "lacks": "Auckland"}, "holds 'Auckland'"),
            ({"do": "file", "path": "/etc/missing", "lacks": "Europe"}, "cannot be read"),
            ({"do": "file", "path": "/etc/timezone"}, "has \"contains\", \"lacks\" or \"absent\": true"),
        ])

    def test_nowhere_finds_a_planted_secret_but_not_in_the_files_that_own_it(self):
        walk.out.secrets = ["token-4711"]
        self.write("root/var/lib/arvenel/services/enrollment.plist", "<string>token-4711</string>", 0o600)
        self.write("private-services", "root/var/lib/arvenel/services/enrollment.plist\n")
        self.write("root/var/log/arvenel/arvenel.log", "nothing to see\n")
        self.assertIsNone(self.play({"do": "nowhere"}))
        self.write("bus-monitor.log", "signal ... string \"token-4711\"\n")
        self.assertIn("is written in " + os.path.join(self.sandbox, "bus-monitor.log"), self.play({"do": "nowhere"}))
        # A file of the same name elsewhere is no owner.
        os.unlink(os.path.join(self.sandbox, "bus-monitor.log"))
        self.write("root/tmp/enrollment.plist", "token-4711")
        self.assertIn("root/tmp/enrollment.plist", self.play({"do": "nowhere"}))
        walk.out.secrets = []
        self.assertIn("no secret to look for", self.play({"do": "nowhere"}))

    def test_a_code_of_digits_is_found_on_its_own_but_not_inside_a_timestamp(self):
        walk.out.secrets = ["2468"]
        for chance in ("method return time=1797428062.212468 sender=:1.4 serial=24681\n",
                       "method call time=1797461879.2468 sender=:1.4\n"):
            self.write("bus-monitor.log", chance)
            self.assertIsNone(self.play({"do": "nowhere"}), chance)
        for leak in ("string \"2468\"\n", "passcode=2468\n", "2468"):
            self.write("bus-monitor.log", leak)
            self.assertIn("bus-monitor.log", self.play({"do": "nowhere"}), leak)

    def test_a_session_step_waits_for_the_run_of_the_user(self):
        self.check([
            ({"do": "session", "user": "ada"}, "no user 'ada' is in the sandbox's directory within"),
            ({"do": "session"}, "names a \"user\""),
            ({"do": "session", "user": "setup"}, "the first run (setup) has ended"),
            ({"do": "restarted"}, "no run after restart 1 started within"),
        ])
        self.write("root/var/lib/arvenel/directory/users.plist",
                   plistlib.dumps({"Users": [{"ShortName": "ada", "UID": 501}]}))
        self.assertIn("no run of the user 'ada' (uid 501) started within", self.play({"do": "session", "user": "ada"}))
        # The run is there: its accessibility.env and its recorded process.
        me = f"{os.getpid()} {start_time_of(os.getpid())}"
        self.write("user-501-accessibility.env", "DISPLAY=:9\n")
        self.write("restart-1-accessibility.env", "DISPLAY=:8\n")
        self.write("pids", f"user-501-run {me}\nrestart-1-run {me}\narvenel {me}\n")
        for step, prefix in (({"do": "session", "user": "ada"}, "user-501-"), ({"do": "restarted"}, "restart-1-"),
                             ({"do": "session", "user": "setup"}, "")):
            with self.subTest(step=step):
                with self.assertRaises(walk.SwitchRun) as switched:
                    getattr(self.walk, "do_" + step["do"])(dict(step, timeout=0.3))
                self.assertEqual(switched.exception.prefix, prefix)
        # A later restart is the second.
        self.walk.restarts = 1
        self.assertIn("no run after restart 2", self.play({"do": "restarted"}))

    def test_a_run_that_ended_before_the_walk_came_to_it_is_no_failure_of_the_switch(self):
        pyatspi = fake_pyatspi()
        pyatspi.Registry = types.SimpleNamespace(getDesktop=lambda i: Node("desktop"))
        tree = walk.Tree(pyatspi, types.SimpleNamespace(), "arvenel", self.sandbox, "restart-1-")
        # Its application never came to the bus, and the run is gone.
        self.assertFalse(tree.attach(0.3, or_ended=True))
        self.assertIsNone(tree.app)
        self.assertIsNone(walk.Walk(tree, self.sandbox).do_ended({"do": "ended", "timeout": 0.3}))
        # Without leave to find it ended, or while the run still goes on, the wait has its bound.
        with self.assertRaises(walk.StepFailed):
            tree.attach(0.3)
        self.write("pids", f"restart-1-run {os.getpid()} {start_time_of(os.getpid())}\n")
        with self.assertRaises(walk.StepFailed):
            tree.attach(0.3, or_ended=True)

    def test_the_whole_walk_has_a_bound(self):
        walk.BOUND = 5
        walk.DEADLINE = time.monotonic() - 1
        self.assertIn("did not end within its bound of 5 s", self.play({"do": "wait", "name": "Go Back"}))
        walk.DEADLINE = None
        # Even a step blocked in a call is ended when the bound passes.
        began = time.monotonic()
        walk.arm_deadline(began + 0.3, 0.3)
        try:
            with self.assertRaises(walk.WalkTimedOut):
                time.sleep(5)
        finally:
            walk.disarm_deadline()
            walk.DEADLINE = None
        self.assertLess(time.monotonic() - began, 3)

    def test_a_failure_shows_the_front_windows_tree_and_a_picture(self):
        self.write("pictures/state-001-screen-1.png", b"\x89PNG")
        saved = os.environ.pop("DISPLAY", None)
        try:
            printed = io.StringIO()
            with redirect_stderr(printed):
                walk.report_failure(self.walk.tree, self.sandbox, 3, {"do": "wait", "step": "03-wait"},
                                    walk.StepFailed("no control"))
        finally:
            if saved is not None:
                os.environ["DISPLAY"] = saved
        text = printed.getvalue()
        self.assertIn("walk: step 3 failed: no control", text)
        self.assertIn("push button 'Go Back'", text)
        self.assertIn("walk: picture " + os.path.join(self.sandbox, "pictures", "03-wait-failed.png"), text)

    def test_the_header_is_checked(self):
        for document, failure in (({"steps": [{"do": "wait"}], "timeout": "long"}, "\"timeout\""),
                                  ({"steps": [{"do": "wait"}], "timeout": 0}, "\"timeout\""),
                                  ({"steps": [{"do": "wait"}], "secrets": "x"}, "\"secrets\""),
                                  ({"steps": [{"do": "fly"}]}, "\"do\" must be one of")):
            with self.subTest(document=document):
                with self.assertRaises(ValueError) as raised:
                    walk.check_walk(document)
                self.assertIn(failure, str(raised.exception))
        document = {"steps": [{"do": "type", "secret": "typed"}], "secrets": ["from the machine"]}
        walk.check_walk(document)
        for header, environment, bound in (({}, {}, walk.DEFAULT_WALK_TIMEOUT),
                                           ({"timeout": 300}, {"WALK_TIMEOUT_CAP": "170"}, 170),
                                           ({"timeout": 60}, {"WALK_TIMEOUT_CAP": "170"}, 60),
                                           ({}, {"WALK_TIMEOUT_CAP": "170"}, 170)):
            with self.subTest(header=header, environment=environment):
                self.assertEqual(walk.walk_bound(header, environment), bound)
        self.assertEqual(walk.walk_secrets(document), ["typed", "from the machine"])


    def test_a_grid_item_is_chosen_by_the_name_drawn_inside_it(self):
        class Cell(Node):
            """A grid item: its press selects it."""
            def queryAction(self):
                def press(_):
                    self._states.add(SELECTED)
                    return True
                return types.SimpleNamespace(nActions=1, getName=lambda i: "press", doAction=press)

        disk = Cell("table cell", children=[Node("panel", "Ada's Disk", children=[Node("label", "Ada's Disk")])])
        vault = Cell("table cell", children=[Node("panel", "Vault, Encrypted", children=[Node("label", "Vault")])])
        self.window._children.append(Node("list", "Sources", children=[disk, vault]))
        self.check([
            ({"do": "choose", "name": "Sources", "row": "Vault"}, None),
            ({"do": "choose", "name": "Sources", "row": "Ada's Disk"}, None),
            ({"do": "choose", "name": "Sources", "row": "Bo's Disk"}, "no row 'Bo's Disk' in 'Sources'"),
        ])
        self.assertIn(SELECTED, vault._states)
        self.assertIn(SELECTED, disk._states)


def load(path):
    loader = importlib.machinery.SourceFileLoader("walk_script", path)
    spec = importlib.util.spec_from_loader("walk_script", loader)
    module = importlib.util.module_from_spec(spec)
    loader.exec_module(module)
    return module


if __name__ == "__main__":
    SCRIPT = os.path.abspath(sys.argv.pop(1))
    walk = load(SCRIPT)
    unittest.main()
