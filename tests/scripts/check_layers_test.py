"""scripts/check-layers against small trees with planted includes.

    python3 check_layers_test.py <path of scripts/check-layers>
"""

import os
import subprocess
import sys
import tempfile
import unittest

SCRIPT = None


def write(root, relative, text):
    path = os.path.join(root, relative)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", encoding="utf-8") as handle:
        handle.write(text)


def clean_tree(root):
    """A tree whose every include keeps the rules."""
    write(root, "src/platform/foundation/Value.h", "#pragma once\n")
    write(root, "src/platform/ui/qt/QtSession.cpp", "#include <QApplication>\n#include \"platform/foundation/Value.h\"\n")
    write(root, "src/platform/ipc/Bus.cpp", "#include <sdbus-c++/sdbus-c++.h>\n")
    write(root, "src/flow/neighbours/CountryManagerProtocol.h", "#pragma once\n#include \"platform/foundation/Value.h\"\n")
    write(root, "src/app/window/Window.cpp", "#include \"flow/neighbours/CountryManagerProtocol.h\"\n")
    write(root, "src/intl/CountryManager.h", "#pragma once\n#include \"flow/neighbours/CountryManagerProtocol.h\"\n")
    write(root, "src/intl/CountryManager.cpp", "#include \"CountryManager.h\"\n#include \"intl/CountryManager.h\"\n")
    write(root, "src/network/WiFiManager.cpp", "#include \"flow/neighbours/CountryManagerProtocol.h\"\n#include <vector>\n")
    write(root, "src/bin/arvenel/main.cpp",
          "#include \"intl/CountryManager.h\"\n#include \"network/WiFiManager.h\"\n#include <sdbus-c++/sdbus-c++.h>\n")
    write(root, "tests/platform/ui_qt/PresenterTest.cpp", "#include <QtWidgets/QWidget>\n")
    write(root, "tests/e2e/window/PicturesTest.cpp", "#include <QImage>\n")
    write(root, "bench/ui/DrawBench.cpp", "#include <QPainter>\n")


def run(root):
    result = subprocess.run([sys.executable, SCRIPT, "--root", root], capture_output=True, text=True, timeout=60)
    return result.returncode, result.stdout


class CheckLayersTest(unittest.TestCase):
    def test_a_tree_that_keeps_the_rules_passes(self):
        with tempfile.TemporaryDirectory() as root:
            clean_tree(root)
            self.assertEqual(run(root), (0, ""))

    def test_each_planted_include_is_named_by_file_and_line(self):
        # (file, planted line, words the report must carry)
        cases = [
            ("src/platform/fs/Root.cpp", '#include "app/window/Window.h"', "platform layer includes app/window/Window.h"),
            ("src/platform/fs/Root.cpp", '#include "intl/CountryManager.h"', "platform layer includes intl/CountryManager.h"),
            ("src/platform/fs/Root.cpp", '#include "bin/arvenel/ArvenelPlatform.h"', "platform layer includes bin/"),
            ("src/flow/engine/Engine.cpp", '#include "network/WiFiManager.h"', "spine includes network/WiFiManager.h"),
            ("src/intl/Country.cpp", '#include "network/WiFiManager.h"', "subsystem intl/ includes network/WiFiManager.h"),
            ("src/intl/Country.cpp", '#include "../network/WiFiManager.h"', "subsystem intl/ includes network/WiFiManager.h"),
            ("src/migration/entry/Entry.cpp", '#include "bin/arvenel/ArvenelPlatform.h"', "composition root"),
            ("src/app/panes/Pane.cpp", "#include <QWidget>", "Qt header <QWidget>"),
            ("src/intl/Country.cpp", "#include <QtCore/QString>", "Qt header <QtCore/QString>"),
            ("tests/intl/CountryTest.cpp", "#include <QString>", "Qt header <QString>"),
            ("src/daemons/Client.cpp", "#include <sdbus-c++/IProxy.h>", "<sdbus-c++/IProxy.h> outside"),
            ("tests/daemons/ClientTest.cpp", "#include <sdbus-c++/IProxy.h>", "<sdbus-c++/IProxy.h> outside"),
        ]
        for relative, planted, words in cases:
            with self.subTest(file=relative, include=planted), tempfile.TemporaryDirectory() as root:
                clean_tree(root)
                write(root, "src/network/WiFiManager.h", "#pragma once\n")
                write(root, "src/bin/arvenel/ArvenelPlatform.h", "#pragma once\n")
                write(root, "src/app/window/Window.h", "#pragma once\n")
                write(root, relative, "// a file\n#include <string>\n" + planted + "\n")
                status, report = run(root)
                self.assertEqual(status, 1, report)
                self.assertIn(f"{relative}:3: ", report)
                self.assertIn(words, report)
                self.assertEqual(len(report.strip().splitlines()), 1, report)


if __name__ == "__main__":
    SCRIPT = sys.argv.pop(1)
    unittest.main()
