"""The DRBD split-brain handler of contrib/drbd: the marker it writes is one the exporter reads.

Usage: split_brain_marker_test.py --exporter BINARY
Runs the handler as drbdadm would (environment) and by hand (arguments), checks its refusals, and
finally runs it inside the sandbox before the exporter, which must then report the split brain.
"""
import argparse
import os
import subprocess
import sys
import tempfile
import unittest

from check_contrib import scrape_in_sandbox

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
HANDLER = os.path.join(ROOT, "contrib", "drbd", "split-brain-marker.sh")
EXPORTER = None


def run_handler(directory, args=(), env=None):
    environment = {"PATH": os.environ["PATH"], "MORVANE_SPLIT_BRAIN_DIR": directory}
    environment.update(env or {})
    return subprocess.run(["/bin/sh", HANDLER, *args], env=environment, capture_output=True,
                          text=True, check=False)


class Handler(unittest.TestCase):
    def test_writes_the_marker_of_the_resource_and_volume(self):
        cases = [
            ({"DRBD_RESOURCE": "db-data", "DRBD_VOLUME": "0"}, (), "db-data-0"),
            ({"DRBD_RESOURCE": "r_1"}, (), "r_1-all"),
            ({"DRBD_RESOURCE": "r0", "DRBD_VOLUME": "3"}, ("nfs-data", "1"), "nfs-data-1"),
        ]
        for env, args, suffix in cases:
            with self.subTest(env=env, args=args), tempfile.TemporaryDirectory() as work:
                directory = os.path.join(work, "splitbrain")  # made by the handler
                result = run_handler(directory, args, env)
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertEqual(os.listdir(directory), ["drbd-split-brain-detected-" + suffix])

    def test_refuses_what_the_exporter_could_not_read(self):
        cases = [
            ({}, ()),
            ({"DRBD_RESOURCE": "db.data", "DRBD_VOLUME": "0"}, ()),
            ({"DRBD_RESOURCE": "db/data"}, ()),
            ({}, ("r0", "0 1")),
        ]
        for env, args in cases:
            with self.subTest(env=env, args=args), tempfile.TemporaryDirectory() as work:
                result = run_handler(work, args, env)
                self.assertEqual(result.returncode, 2)
                self.assertIn("split-brain-marker: ", result.stderr)
                self.assertEqual(os.listdir(work), [])


class ExporterReadsTheMarker(unittest.TestCase):
    def test_split_brain_is_reported(self):
        with tempfile.TemporaryDirectory() as scenario:
            os.makedirs(os.path.join(scenario, "tools"))
            with open(os.path.join(scenario, "tools", "drbdsetup.out"), "w") as f:
                f.write("[]\n")
            # The handler runs inside the sandbox with its default directory, as drbdadm would.
            body, stderr = scrape_in_sandbox(scenario, [
                "/bin/sh", "-c",
                f"DRBD_RESOURCE=db-data DRBD_VOLUME=0 /bin/sh '{HANDLER}' && exec '{EXPORTER}'"])
            self.assertIsNotNone(body, stderr)
            self.assertIn('morvane_drbd_split_brain{resource="db-data"} 1\n', body)
            self.assertIn("split brain of resource db-data volume 0", stderr)


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--exporter", required=True)
    parsed, rest = parser.parse_known_args()
    EXPORTER = os.path.abspath(parsed.exporter)
    unittest.main(argv=[sys.argv[0], *rest])
