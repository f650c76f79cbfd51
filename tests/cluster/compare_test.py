"""The comparison of the real-cluster test must flag every way a scrape can disagree with the tools.

testdata/failed holds one check of a real run: the tools' output (snapshot/), the exporter's scrape
of that moment (metrics.txt) and what it logged (scrape.log), in the state with fail counts, an
INFINITY fail count and a blocked resource. Its morvane_scrape_collector_* lines were added to
metrics.txt after the capture, with the outcome that snapshot gives (DRBD failed, the rest
succeeded) and durations of our choosing; its morvane_pacemaker_failed_operation_timestamp_seconds
lines likewise, with the times of the snapshot's <failures>, as the exporter serves them since; the
next capture replaces them.
"""

import contextlib
import io
import shutil
import tempfile
import unittest
from pathlib import Path

import compare

FIXTURE = Path(__file__).resolve().parent / "testdata" / "failed"
TESTDATA = Path(__file__).resolve().parents[1] / "testdata"
THREE_NODE = Path(__file__).resolve().parents[1] / "scenarios" / "three-node"
STACKS = sorted(d.name for d in THREE_NODE.iterdir() if d.is_dir())
THREE_NODE_STATES = ["peers-healthy", "link-cut", "monitor-failed", "peer-standby", "fence-refused", "fenced",
                     "quorum-lost"]
REAL_METRICS = (FIXTURE / "metrics.txt").read_text()
REAL_LOG = (FIXTURE / "scrape.log").read_text()

FAILSTART = 'morvane_pacemaker_fail_count{node="mvnode1",resource="rsc-failstart"}'
ONLINE = 'morvane_pacemaker_nodes{node="mvnode1",status="online",type="member"}'
BLOCKED = ('morvane_pacemaker_resources{agent="ocf:pacemaker:Dummy",clone="",group="",managed="false",'
           'node="mvnode1",resource="rsc-block",role="started",status="blocked"}')
PROMOTED = ('morvane_pacemaker_resources{agent="ocf:pacemaker:Stateful",clone="prm",group="",'
            'managed="true",node="mvnode1",resource="prm-rsc",role="promoted",status="active"}')
MEMBER = 'morvane_corosync_member_votes{local="true",node="mvnode1",node_id="1"}'
BANNED = ('morvane_pacemaker_location_constraints{constraint="loc-banned",node="mvnode1",'
          'resource="rsc-banned",role=""}')
WATCHDOG = 'morvane_sbd_timeouts{device="/dev/loop0",type="watchdog"}'
HEALTHY = 'morvane_sbd_devices{device="/dev/loop0",status="healthy"}'
RACK = 'morvane_pacemaker_node_attributes{name="rack",node="mvnode1",value="r1"}'
SUCCESS = 'morvane_scrape_success{collector="morvane"}'
DRBD_SUCCESS = 'morvane_scrape_collector_success{collector="drbd"}'
SBD_DURATION = 'morvane_scrape_collector_duration_seconds{collector="sbd"}'


def replace(old, new):
    assert old in REAL_METRICS, old
    return REAL_METRICS.replace(old, new)


class CompareTest(unittest.TestCase):
    def setUp(self):
        self.dir = Path(tempfile.mkdtemp())
        self.addCleanup(shutil.rmtree, self.dir)
        self.after = self.dir / "after"
        shutil.copytree(FIXTURE / "snapshot", self.after)

    def run_compare(self, state="failed", metrics=REAL_METRICS, log=REAL_LOG):
        (self.dir / "metrics.txt").write_text(metrics)
        (self.dir / "scrape.log").write_text(log)
        out = io.StringIO()
        with contextlib.redirect_stdout(out):
            status = compare.main(["--state", state, "--before", str(FIXTURE / "snapshot"),
                                   "--after", str(self.after), "--metrics", str(self.dir / "metrics.txt"),
                                   "--scrape-log", str(self.dir / "scrape.log")])
        return status, out.getvalue().splitlines()

    def test_the_real_scrape_matches_its_tools(self):
        status, lines = self.run_compare()
        self.assertEqual(status, 0, lines)
        self.assertEqual(lines, ["state failed: all 109 series match what the tools say"])

    def test_each_disagreement_is_reported_on_its_own_line(self):
        cases = [
            ("INFINITY fail count read as a number", replace(FAILSTART + " +Inf", FAILSTART + " 1e+06"),
             ["wrong value: " + FAILSTART + " scraped 1e+06, crm_mon says +Inf"]),
            ("online node reported offline", replace(ONLINE + " 1", ONLINE + " 0"),
             ["wrong value: " + ONLINE + " scraped 0, crm_mon says 1"]),
            ("blocked resource not blocked", replace(BLOCKED + " 1", BLOCKED + " 0"),
             ["wrong value: " + BLOCKED + " scraped 0, crm_mon says 1"]),
            ("role label not lower-cased", replace(PROMOTED, PROMOTED.replace("promoted", "Promoted")),
             ["missing: " + PROMOTED + " (want 1 from crm_mon)",
              "unexpected: " + PROMOTED.replace("promoted", "Promoted") + " = 1"]),
            ("member votes", replace(MEMBER + " 1", MEMBER + " 2"),
             ["wrong value: " + MEMBER + " scraped 2, corosync-quorumtool says 1"]),
            ("quorate", replace("morvane_corosync_quorate 1", "morvane_corosync_quorate 0"),
             ["wrong value: morvane_corosync_quorate scraped 0, corosync-quorumtool says 1"]),
            ("-INFINITY score", replace(BANNED + " -Inf", BANNED + " 0"),
             ["wrong value: " + BANNED + " scraped 0, cibadmin says -Inf"]),
            ("SBD device health", replace(HEALTHY + " 1", HEALTHY + " 0"),
             ["wrong value: " + HEALTHY + " scraped 0, sbd dump says 1"]),
            ("SBD timeout", replace(WATCHDOG + " 5", WATCHDOG + " 10"),
             ["wrong value: " + WATCHDOG + " scraped 10, sbd dump says 5"]),
            ("node attribute left out", replace(RACK + " 1\n", ""),
             ["missing: " + RACK + " (want 1 from crm_mon)"]),
            ("series of a resource crm_mon does not know",
             REAL_METRICS + 'morvane_pacemaker_fail_count{node="mvnode1",resource="ghost"} 0\n',
             ['unexpected: morvane_pacemaker_fail_count{node="mvnode1",resource="ghost"} = 0']),
            ("series written twice", REAL_METRICS + RACK + " 1\n", ["series written twice: " + RACK]),
            ("success despite drbdsetup failing", replace(SUCCESS + " 0", SUCCESS + " 1"),
             ["wrong value: " + SUCCESS + " scraped 1, drbdsetup's exit status says 0"]),
            ("DRBD's own success despite drbdsetup failing",
             replace(DRBD_SUCCESS + " 0", DRBD_SUCCESS + " 1"),
             ["wrong value: " + DRBD_SUCCESS + " scraped 1, the exit status of each component's "
              "tools says 0"]),
            ("a component's duration left out", replace(SBD_DURATION + " 0.234118027\n", ""),
             ["missing: " + SBD_DURATION]),
        ]
        for name, metrics, want in cases:
            with self.subTest(name):
                status, lines = self.run_compare(metrics=metrics)
                self.assertEqual(status, 1)
                self.assertEqual(lines, want)

    def test_only_the_drbd_failure_may_be_logged(self):
        pacemaker_too = REAL_LOG.replace(
            "[drbd collector error", "[pacemaker collector error: crm_mon parser error: x drbd collector error")
        for name, log in (("nothing logged", ""), ("a second component failed", pacemaker_too)):
            with self.subTest(name):
                status, lines = self.run_compare(log=log)
                self.assertEqual(status, 1)
                self.assertEqual(len(lines), 1)
                self.assertTrue(lines[0].startswith("scrape log: want the errors"), lines)

    def test_a_cluster_that_changed_during_the_scrape_asks_for_another_try(self):
        crm_mon = self.after / "crm_mon.xml"
        crm_mon.write_text(crm_mon.read_text().replace('fail-count="2"', 'fail-count="3"'))
        status, lines = self.run_compare()
        self.assertEqual(status, compare.UNSETTLED)
        self.assertEqual(lines, ["cluster not settled: the tools' output changed during the scrape"])

    def test_a_state_that_was_not_reached_fails(self):
        status, lines = self.run_compare(state="standby")
        self.assertEqual(status, 1)
        self.assertEqual(lines, ["state standby: the cluster does not show the node in standby",
                                 "state standby: the cluster does not show nothing running"])

    def test_ring_blocks_of_the_older_corosync_shape(self):
        # Corosync 3 prints "LINK ID", which gives no ring series; the "RING ID" shape does.
        quorumtool = (FIXTURE / "snapshot" / "quorumtool.txt").read_text()
        want = compare.corosync_expected(quorumtool, (TESTDATA / "corosync" / "example-handmade.cfgtool.txt").read_text())
        rings = {labels: value for (name, labels), value in want.items() if name == "morvane_corosync_rings"}
        self.assertEqual(rings, {
            (("address", "192.0.2.1"), ("node_id", "1"), ("number", "0"), ("ring_id", "1.5")): 1.0,
            (("address", "198.51.100.1"), ("node_id", "1"), ("number", "1"), ("ring_id", "1.5")): 0.0,
        })
        self.assertEqual(want[compare.key("morvane_corosync_ring_errors")], 1.0)

    def test_links_of_corosync_3(self):
        quorumtool = (FIXTURE / "snapshot" / "quorumtool.txt").read_text()
        cases = [
            # As captured with a configured node 2 that never came up, and alone.
            ("cfgtool-noquorum.txt",
             {(("address", "127.0.0.1"), ("link_id", "0"), ("peer_node_id", "2")): 0.0}),
            ("cfgtool-healthy.txt", {}),
        ]
        for fixture, links in cases:
            with self.subTest(fixture=fixture):
                want = compare.corosync_expected(quorumtool,
                                                 (TESTDATA / "corosync" / fixture).read_text())
                got = {labels: value for (name, labels), value in want.items()
                       if name == "morvane_corosync_link_connected"}
                self.assertEqual(got, links)
        scraped = REAL_METRICS + 'morvane_corosync_link_connected{address="127.0.0.1",link_id="0",peer_node_id="2"} 1\n'
        status, lines = self.run_compare(metrics=scraped)
        self.assertEqual(status, 1)
        self.assertEqual(lines, ['unexpected: morvane_corosync_link_connected{address="127.0.0.1",'
                                 'link_id="0",peer_node_id="2"} = 1'])

    def test_knet_links_and_sbd_slots(self):
        shutil.copy(TESTDATA / "corosync" / "quorumtool-three-healthy.txt", self.after / "quorumtool.txt")
        shutil.copy(TESTDATA / "corosync" / "cmapctl-stats-link-cut.txt", self.after / "cmapctl.txt")
        snapshot = compare.Snapshot(self.after)
        three = compare.corosync_expected(snapshot.text("quorumtool.txt"),
                                          (TESTDATA / "corosync" / "cfgtool-three-link-cut.txt").read_text())
        knet = compare.knet_expected(snapshot, three)
        self.assertEqual(knet[compare.key("morvane_corosync_link_down_total", link_id="1", peer_node_id="2")], 2.0)
        self.assertEqual(knet[compare.key("morvane_corosync_link_latency_seconds", link_id="0",
                                          peer_node_id="3")], 0.000233)
        self.assertEqual(len(knet), 8)  # two links to each of the two peers, none to node 1 itself
        # Rings, or no links at all: the exporter does not run corosync-cmapctl.
        self.assertEqual(compare.knet_expected(snapshot, {}), {})

        slots = TESTDATA / "sbd" / "list-reset.txt"
        for index, (text, status) in enumerate(((slots.read_text(), 0), ("garbage\n", 0))):
            (self.after / f"sbd-list-{index}.txt").write_text(text)
            (self.after / f"sbd-list-{index}.status").write_text(f"{status}\n")
        got = {labels: value for (name, labels), value in compare.sbd_expected(snapshot).items()
               if name == "morvane_sbd_slot_message"}
        device = snapshot.sbd_devices()[0]
        self.assertEqual(got, {(("device", device), ("message", message), ("node", node)): 1.0
                               for node, message in (("node1", "clear"), ("node2", "reset"), ("node3", "test"))})


class ThreeNodeTest(unittest.TestCase):
    """The checks that the three-node test kept (tests/scenarios/three-node), on both stacks."""

    def run_compare(self, stack, state, edit=lambda metrics: metrics):
        directory = Path(tempfile.mkdtemp())
        self.addCleanup(shutil.rmtree, directory)
        snapshot = directory / "snapshot"
        shutil.copytree(THREE_NODE / stack / state, snapshot)
        # the nodes have no SBD disk and no DRBD
        (snapshot / "sbd-devices.txt").write_text("")
        (snapshot / "splitbrain.txt").write_text("")
        metrics = (snapshot / "metrics.txt").read_text()
        (directory / "metrics.txt").write_text(edit(metrics))
        out = io.StringIO()
        with contextlib.redirect_stdout(out):
            status = compare.main(["--state", state, "--before", str(snapshot), "--after", str(snapshot),
                                   "--metrics", str(directory / "metrics.txt"),
                                   "--scrape-log", str(snapshot / "scrape.log"), "--disabled", "sbd"])
        return status, out.getvalue().splitlines()

    def test_every_kept_scrape_matches_its_tools_in_its_state(self):
        self.assertTrue(STACKS)
        for stack in STACKS:
            self.assertEqual(sorted(d.name for d in (THREE_NODE / stack).iterdir()), sorted(THREE_NODE_STATES))
        for stack, state in ((stack, state) for stack in STACKS for state in THREE_NODE_STATES):
            with self.subTest(stack=stack, state=state):
                status, lines = self.run_compare(stack, state)
                self.assertEqual(status, 0, lines)
                self.assertRegex(lines[-1], f"^state {state}: all [0-9]+ series match")

    def test_a_scrape_that_disagrees_with_the_peers_state_fails(self):
        unclean = 'morvane_pacemaker_nodes{node="node3",status="unclean",type="member"}'
        link = 'morvane_corosync_link_connected{{address="169.254.10{0}.1",link_id="{1}",peer_node_id="3"}}'
        cases = [
            ("an UNCLEAN node reported clean", "fence-refused",
             lambda m: m.replace(unclean + " 1", unclean + " 0"),
             ["wrong value: " + unclean + " scraped 0, crm_mon says 1"]),
            ("the two link ids swapped", "link-cut",
             lambda m: m.replace('link_id="0"', 'link_id="x"').replace('link_id="1"', 'link_id="0"')
             .replace('link_id="x"', 'link_id="1"'),
             None),
            ("the cut link reported connected", "link-cut",
             lambda m: m.replace(link.format(2, 1) + " 0", link.format(2, 1) + " 1"),
             ["wrong value: " + link.format(2, 1) + " scraped 1, corosync-cfgtool says 0"]),
            ("quorum reported kept", "quorum-lost",
             lambda m: m.replace("morvane_corosync_quorate 0", "morvane_corosync_quorate 1"),
             ["wrong value: morvane_corosync_quorate scraped 1, corosync-quorumtool says 0"]),
        ]
        for stack in STACKS:
            for name, state, edit, want in cases:
                with self.subTest(stack=stack, fault=name):
                    status, lines = self.run_compare(stack, state, edit)
                    self.assertEqual(status, 1, lines)
                    if want:
                        self.assertEqual(lines, want)
                    else:
                        self.assertIn("missing: " + link.format(1, 0) + " (want 1 from corosync-cfgtool)", lines)
                        self.assertIn("unexpected: " + link.format(2, 0) + " = 0", lines)

    def test_each_state_is_told_from_the_one_before(self):
        for stack in STACKS:
            for before, state in zip(THREE_NODE_STATES, THREE_NODE_STATES[1:]):
                with self.subTest(stack=stack, state=state):
                    missing = compare.check_state(state, compare.Snapshot(THREE_NODE / stack / before))
                    self.assertTrue(missing, f"{before} passes for {state}")


if __name__ == "__main__":
    unittest.main()
