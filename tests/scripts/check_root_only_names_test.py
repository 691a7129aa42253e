"""scripts/check-root-only-names against small planted files.

    python3 check_root_only_names_test.py <path of scripts/check-root-only-names>
"""

import os
import subprocess
import sys
import tempfile
import unittest

SCRIPT = None


def run(*paths):
    result = subprocess.run([sys.executable, SCRIPT, *paths], capture_output=True, text=True, timeout=60)
    return result.returncode, result.stdout


def planted(folder, name, data):
    path = os.path.join(folder, name)
    with open(path, "wb") as handle:
        handle.write(data)
    return path


class CheckRootOnlyNamesTest(unittest.TestCase):
    def test_an_executable_without_the_names_passes(self):
        with tempfile.TemporaryDirectory() as folder:
            clean = planted(folder, "arvenel", b"\x7fELF\x00users.plist\x00password-policy.plist\x00")
            self.assertEqual(run(clean), (0, ""))

    def test_each_planted_name_is_reported_with_its_executable(self):
        cases = [
            (b"\x00/var/lib/arvenel/directory/shadow.plist\x00", "shadow.plist"),
            (b"\x00shadow.plist\x00", "shadow.plist"),
            (b"\x00/var/lib/arvenel/services/disk-encryption.plist\x00", "disk-encryption.plist"),
            (b"\x00/var/lib/arvenel/services/proximity-enrollment.plist\x00", "proximity-enrollment.plist"),
            (b"\x00/var/lib/arvenel/services/enrollment.plist\x00", "enrollment.plist"),
            (b"\x00/var/lib/arvenel/services/sso.plist\x00", "sso.plist"),
        ]
        with tempfile.TemporaryDirectory() as folder:
            clean = planted(folder, "clean", b"\x7fELF\x00users.plist\x00")
            for data, name in cases:
                with self.subTest(name=name, data=data):
                    breach = planted(folder, "arvenel", b"\x7fELF" + data)
                    status, output = run(clean, breach)
                    self.assertEqual(status, 1)
                    self.assertIn(f"{breach}: names the root-only file {name}", output)
                    self.assertNotIn(clean, output)

    def test_an_unreadable_executable_is_no_pass(self):
        with tempfile.TemporaryDirectory() as folder:
            self.assertEqual(run(os.path.join(folder, "missing"))[0], 2)
        self.assertEqual(run()[0], 2)


if __name__ == "__main__":
    SCRIPT = sys.argv.pop(1)
    unittest.main()
