#!/usr/bin/env python3
"""scripts/check-layers on a small tree: a tool that links a core layer none of its sources
needs is refused; one that links only what its includes reach, directly, through its own
headers or through the layers those need, passes."""
import os
import subprocess
import sys
import tempfile
import unittest

SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts",
                      "check-layers")

# A core of four layers: messages needs state, state needs base; frames needs nothing.
CORE = {
    "src/frames/framer.h": "",
    "src/frames/framer.cc": '#include "frames/framer.h"\n',
    "src/base/hex.h": "",
    "src/base/hex.cc": '#include "base/hex.h"\n',
    "src/state/state.h": '#include "base/hex.h"\n',
    "src/state/state.cc": '#include "state/state.h"\n',
    "src/messages/table.h": '#include "state/state.h"\n',
    "src/messages/table.cc": '#include "messages/table.h"\n#include "frames/framer.h"\n',
    "tools/bus/helper.h": '#include "messages/table.h"\n',
}
LIBRARIES = [
    ("kelvane_frames", "src/frames/framer.cc", []),
    ("kelvane_base", "src/base/hex.cc", []),
    ("kelvane_state", "src/state/state.cc", ["kelvane_base"]),
    ("kelvane_messages", "src/messages/table.cc", ["kelvane_state", "kelvane_frames"]),
]


def check(tool_source, tool_links, tool_folder="tools/bus"):
    """Runs the checker on the core and one tool; returns its exit code and output."""
    with tempfile.TemporaryDirectory() as root:
        files = dict(CORE)
        files[f"{tool_folder}/main.cc"] = tool_source
        for rel, text in files.items():
            os.makedirs(os.path.dirname(os.path.join(root, rel)), exist_ok=True)
            with open(os.path.join(root, rel), "w", encoding="utf-8") as out:
                out.write(text)
        records = []
        for name, source, links in LIBRARIES + [("tool", f"{tool_folder}/main.cc", tool_links)]:
            records.append(f"target\t{name}\tSTATIC_LIBRARY")
            records.append(f"source\t{name}\t{os.path.join(root, source)}")
            records.append(f"include\t{name}\t{os.path.join(root, 'src')}")
            records.append(f"include\t{name}\t{os.path.join(root, 'tools')}")
            records += [f"link\t{name}\t{link}" for link in links]
        targets = os.path.join(root, "target_links.txt")
        with open(targets, "w", encoding="utf-8") as out:
            out.write("\n".join(records) + "\n")
        run = subprocess.run([sys.executable, SCRIPT, "--targets", targets, root],
                             capture_output=True, text=True, check=False)
        return run.returncode, run.stdout


class LinkedLayersTest(unittest.TestCase):
    def test_passes_when_every_linked_layer_is_needed(self):
        cases = [
            ("the framer alone", '#include "frames/framer.h"\n', ["kelvane_frames"]),
            ("a layer and what its own files need", '#include "messages/table.h"\n',
             ["kelvane_messages"]),
            ("a layer reached through the tool's own header", '#include "bus/helper.h"\n',
             ["kelvane_messages"]),
        ]
        for what, source, links in cases:
            with self.subTest(what):
                code, out = check(source, links)
                self.assertEqual(code, 0, out)
                self.assertIn("targets link only layers they use", out)

    def test_refuses_a_layer_no_source_needs(self):
        # The framer is all the tool uses; messages drags in state and base besides.
        code, out = check('#include "frames/framer.h"\n', ["kelvane_messages"])
        self.assertEqual(code, 1, out)
        self.assertIn("target tool links kelvane_messages, the layer messages", out)
        self.assertIn("target tool links kelvane_state (through kelvane_messages)", out)
        self.assertIn("target tool links kelvane_base (through kelvane_messages -> "
                      "kelvane_state)", out)
        self.assertNotIn("kelvane_frames,", out)

    def test_test_programs_are_not_judged(self):
        code, out = check('#include "frames/framer.h"\n', ["kelvane_messages"],
                          tool_folder="tests/bus")
        self.assertEqual(code, 0, out)


if __name__ == "__main__":
    unittest.main()
