#!/usr/bin/env python3
"""Compares one scrape of morvane_exporter with what the cluster's own tools said at that moment.

A snapshot directory holds the raw output and exit status of each tool, captured right before the
scrape (--before) and again right after it (--after):

  crm_mon.xml       crm_mon.status       crm_mon -X --inactive
  cibadmin.xml      cibadmin.status      cibadmin --query --local
  quorumtool.txt    quorumtool.status    corosync-quorumtool -p
  cfgtool.txt       cfgtool.status       corosync-cfgtool -s
  cmapctl.txt       cmapctl.status       corosync-cmapctl -m stats (knet link statistics)
  sbd-devices.txt                        the devices of the exporter's SBD_DEVICE line, one a line
  sbd-N.txt         sbd-N.status         sbd -d DEVICE dump, for the N-th device (from 0)
  sbd-list-N.txt    sbd-list-N.status    sbd -d DEVICE list
  drbdsetup.status                       drbdsetup status --json
  splitbrain.txt                         the names of the DRBD split-brain marker files

The expected series are derived here from that output alone, with parsers of our own (xml.etree
and plain line splitting), so a fault in the exporter's parsers cannot hide itself.

Exit status: 0 when everything matches, 1 on a mismatch (each printed on a line of its own),
3 when the cluster changed between the two snapshots (take the scrape again), 2 on bad input.
"""

import argparse
import calendar
import math
import re
import sys
import time
import xml.etree.ElementTree as ET
from pathlib import Path

UNSETTLED = 3
INF = math.inf

NODE_STATUSES = {
    "online": "online",
    "standby": "standby",
    "standby_onfail": "standby_onfail",
    "maintenance": "maintenance",
    "pending": "pending",
    "unclean": "unclean",
    "shutdown": "shutdown",
    "expected_up": "expected_up",
    "dc": "is_dc",
}
RESOURCE_STATUSES = ("active", "orphaned", "blocked", "failed", "failure_ignored")

# Which tool each family of series is checked against, for the mismatch messages.
SOURCES = {
    "morvane_pacemaker_location_constraints": "cibadmin",
    "morvane_pacemaker_": "crm_mon",
    "morvane_corosync_rings": "corosync-cfgtool",
    "morvane_corosync_ring_errors": "corosync-cfgtool",
    "morvane_corosync_link_connected": "corosync-cfgtool",
    "morvane_corosync_link_down_total": "corosync-cmapctl",
    "morvane_corosync_link_latency_seconds": "corosync-cmapctl",
    "morvane_corosync_": "corosync-quorumtool",
    "morvane_sbd_slot_message": "sbd list",
    "morvane_sbd_": "sbd dump",
    "morvane_drbd_": "drbdsetup and the split-brain directory",
    "morvane_scrape_success": "drbdsetup's exit status",
    "morvane_scrape_collector_": "the exit status of each component's tools",
}


class Snapshot:
    """The tools' output in one snapshot directory."""

    def __init__(self, directory):
        self.dir = Path(directory)

    def text(self, name):
        return (self.dir / name).read_text(encoding="utf-8", errors="surrogateescape")

    def status(self, name):
        return int(self.text(name + ".status").strip())

    def xml(self, name):
        return ET.fromstring(self.text(name + ".xml"))

    def has(self, name):
        return (self.dir / name).exists()

    def sbd_devices(self):
        return [line for line in self.text("sbd-devices.txt").splitlines() if line]

    def split_brain_files(self):
        return [line for line in self.text("splitbrain.txt").splitlines() if line]


def truth(value):
    return (value or "").strip() in ("1", "t", "T", "TRUE", "true", "True")


def key(metric, /, **labels):
    return (metric, tuple(sorted(labels.items())))


def render(series):
    name, labels = series
    inner = ",".join(f'{k}="{v}"' for k, v in labels)
    return f"{name}{{{inner}}}" if labels else name


# ------------------------------------------------------------------ what the tools say


def pacemaker_expected(crm_mon, cib):
    want = {}
    summary = crm_mon.find("summary")
    options = summary.find("cluster_options") if summary is not None else None
    opt = options.attrib if options is not None else {}
    want[key("morvane_pacemaker_stonith_enabled")] = float(truth(opt.get("stonith-enabled")))
    want[key("morvane_pacemaker_maintenance_mode_enabled")] = float(truth(opt.get("maintenance-mode")))

    for node in crm_mon.findall("nodes/node"):
        for status, attribute in NODE_STATUSES.items():
            series = key("morvane_pacemaker_nodes", node=node.get("name", ""),
                         type=node.get("type", ""), status=status)
            want[series] = float(truth(node.get(attribute)))

    for node in crm_mon.findall("node_attributes/node"):
        for attribute in node.findall("attribute"):
            series = key("morvane_pacemaker_node_attributes", node=node.get("name", ""),
                         name=attribute.get("name", ""), value=attribute.get("value", ""))
            want[series] = 1.0

    resources = crm_mon.find("resources")
    if resources is not None:
        for resource in resources.findall("resource"):
            add_resource(want, resource, group="", clone="")
        for clone in resources.findall("clone"):
            for resource in clone.findall("resource"):
                add_resource(want, resource, group="", clone=clone.get("id", ""))
        for group in resources.findall("group"):
            for resource in group.findall("resource"):
                add_resource(want, resource, group=group.get("id", ""), clone="")

    for node in crm_mon.findall("node_history/node"):
        for history in node.findall("resource_history"):
            labels = dict(node=node.get("name", ""), resource=history.get("id", ""))
            fail_count = int(history.get("fail-count") or 0)
            want[key("morvane_pacemaker_fail_count", **labels)] = INF if fail_count >= 1000000 else float(fail_count)
            want[key("morvane_pacemaker_migration_threshold", **labels)] = float(
                int(history.get("migration-threshold") or 0))

    last_change = summary.find("last_change") if summary is not None else None
    if last_change is not None:
        moment = time.strptime(last_change.get("time", ""), "%a %b %d %H:%M:%S %Y")
        want[key("morvane_pacemaker_config_last_change")] = float(calendar.timegm(moment))

    want.update(fencing_expected(crm_mon))

    for location in cib.findall("configuration/constraints/rsc_location"):
        series = key("morvane_pacemaker_location_constraints", constraint=location.get("id", ""),
                     node=location.get("node", ""), resource=location.get("rsc", ""),
                     role=location.get("role", ""))
        want[series] = score(location.get("score", ""))
    return want


def utc_time(text):
    """Pacemaker's "2026-12-15 20:18:34Z" or "2026-12-15 20:21:24.813051Z"; None otherwise."""
    match = re.fullmatch(r"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d)(\.\d+)?Z", text or "")
    if not match:
        return None
    whole = calendar.timegm(time.strptime(match.group(1), "%Y-%m-%d %H:%M:%S"))
    fraction = (match.group(2) or ".")[1:7]
    return (whole * 10**len(fraction) + int(fraction or 0)) / 10**len(fraction)


def fencing_expected(crm_mon):
    """The fencing history by target, and one series per failed operation."""
    want, targets = {}, {}
    for event in crm_mon.findall("fence_history/fence_event"):
        entry = targets.setdefault(event.get("target", ""), {"failed": 0, "pending": 0, "times": {}})
        status, moment = event.get("status"), utc_time(event.get("completed"))
        entry["failed"] += status == "failed"
        entry["pending"] |= status == "pending"
        if status in ("success", "failed") and moment is not None:
            entry["times"][status] = max(entry["times"].get(status, moment), moment)
    for target, entry in targets.items():
        for status, name in (("success", "last_success"), ("failed", "last_failure")):
            if status in entry["times"]:
                want[key(f"morvane_pacemaker_fence_{name}_timestamp_seconds", target=target)] = \
                    entry["times"][status]
        want[key("morvane_pacemaker_fence_failed_events", target=target)] = float(entry["failed"])
        want[key("morvane_pacemaker_fence_pending", target=target)] = float(entry["pending"])
    for failure in crm_mon.findall("failures/failure"):
        moment = utc_time(failure.get("last-rc-change"))
        if moment is None:
            continue
        task, op_key = failure.get("task", ""), failure.get("op_key", "")
        suffix = re.fullmatch(r"(.+)_" + re.escape(task) + r"_\d+", op_key) if task else None
        series = key("morvane_pacemaker_failed_operation_timestamp_seconds", node=failure.get("node", ""),
                     resource=suffix.group(1) if suffix else op_key, operation=task,
                     interval=failure.get("interval", ""), exit_code=failure.get("exitcode", ""),
                     exit_reason=failure.get("exitreason", ""))
        want.setdefault(series, moment)
    return want


def add_resource(want, resource, group, clone):
    nodes = resource.findall("node")
    labels = dict(node=nodes[-1].get("name", "") if nodes else "", resource=resource.get("id", ""),
                  role=resource.get("role", "").lower(),
                  managed="true" if truth(resource.get("managed")) else "false",
                  agent=resource.get("resource_agent", ""), group=group, clone=clone)
    for status in RESOURCE_STATUSES:
        want[key("morvane_pacemaker_resources", status=status, **labels)] = float(truth(resource.get(status)))


def score(text):
    if text == "INFINITY":
        return INF
    if text == "-INFINITY":
        return -INF
    if re.fullmatch(r"[+-]?[0-9]+", text):
        return float(max(-(2**63), min(2**63 - 1, int(text))))
    return 0.0


def labelled_values(text):
    """The 'Label: value' lines of corosync-quorumtool -p, up to the membership table."""
    values = {}
    for line in text.split("Membership information")[0].splitlines():
        label, colon, value = line.partition(":")
        if colon:
            values.setdefault(label.strip(), value.strip())
    return values


def corosync_expected(quorumtool, cfgtool):
    want = {}
    values = labelled_values(quorumtool)
    want[key("morvane_corosync_quorate")] = 1.0 if values["Quorate"] == "Yes" else 0.0
    for label, kind in (("Expected votes", "expected_votes"), ("Highest expected", "highest_expected"),
                        ("Total votes", "total_votes"), ("Quorum", "quorum")):
        want[key("morvane_corosync_quorum_votes", type=kind)] = float(values[label].split()[0])

    table = quorumtool.split("Membership information", 1)[1].splitlines()
    header = next(i for i, line in enumerate(table) if line.split()[:1] == ["Nodeid"])
    for row in table[header + 1:]:
        cells = row.split()
        if not cells:
            continue
        local = cells[-1] == "(local)"
        if local:
            cells.pop()
        want[key("morvane_corosync_member_votes", node_id=cells[0], node=cells[-1],
                 local="true" if local else "false")] = float(cells[1])

    # A ring block reads "RING ID n" or "Link ID n", then "id = ADDRESS" or "addr = ADDRESS", then
    # "status = TEXT". Corosync 3.1 writes "LINK ID n", which is not such a block (links below).
    faulty = 0
    lines = cfgtool.splitlines()
    for i, line in enumerate(lines):
        head = re.match(r"(?:RING|Link) ID (\d+)", line)
        if not head or i + 2 >= len(lines):
            continue
        address = re.match(r"\s*(?:id|addr)\s+= (.+)$", lines[i + 1])
        status = re.match(r"\s*status\s+= (.+)$", lines[i + 2])
        if address and status:
            broken = "FAULTY" in status.group(1)
            faulty += broken
            want[key("morvane_corosync_rings", ring_id=values["Ring ID"],
                     node_id=values["Node ID"], number=head.group(1),
                     address=address.group(1))] = 0.0 if broken else 1.0
    want[key("morvane_corosync_ring_errors")] = float(faulty)

    # Corosync 3.1 writes "LINK ID n TRANSPORT", then indented lines: "addr = ADDRESS" and one
    # "nodeid: ID: STATE" per node. Every node but the local one ("localhost") is a peer, connected
    # only when its state is the word "connected". An unindented line ends the block.
    link = None
    for line in lines:
        head = re.match(r"LINK ID (\d+)(?:\s|$)", line)
        if head or not line[:1].isspace():
            link, address = (head.group(1), "") if head else (None, "")
            continue
        addr = re.match(r"\s*addr\s*=\s*(.*?)\s*$", line)
        node = re.match(r"\s*nodeid:\s*(\d+):\s*(\S*)", line)
        if link is None:
            continue
        if addr and not address:
            address = addr.group(1)
        elif node and node.group(2) != "localhost":
            want.setdefault(key("morvane_corosync_link_connected", link_id=link, address=address,
                                peer_node_id=node.group(1)),
                            1.0 if node.group(2) == "connected" else 0.0)
    return want


def knet_expected(snapshot, corosync):
    """The knet links to other nodes, when the configuration tool printed Corosync 3 links."""
    want = {}
    if not snapshot.has("cmapctl.txt") or not any(name == "morvane_corosync_link_connected"
                                                  for name, _ in corosync):
        return want
    local = labelled_values(snapshot.text("quorumtool.txt"))["Node ID"]
    for line in snapshot.text("cmapctl.txt").splitlines():
        stat = re.fullmatch(r"stats\.knet\.node(\d+)\.link(\d+)\.(down_count|latency_ave) \(\w+\) = (\d+)",
                            line)
        if not stat or stat.group(1) == local:
            continue
        node, link, name, value = stat.groups()
        if name == "down_count":
            want[key("morvane_corosync_link_down_total", link_id=link, peer_node_id=node)] = float(value)
        else:
            want[key("morvane_corosync_link_latency_seconds", link_id=link, peer_node_id=node)] = \
                int(value) / 1e6
    return want


def sbd_expected(snapshot):
    want = {}
    for index, device in enumerate(snapshot.sbd_devices()):
        healthy = snapshot.status(f"sbd-{index}") == 0
        want[key("morvane_sbd_devices", device=device,
                 status="healthy" if healthy else "unhealthy")] = 1.0 if healthy else 0.0
        timeouts = {}
        for line in snapshot.text(f"sbd-{index}.txt").splitlines():
            name, colon, value = line.partition(":")
            if colon and name.strip() in ("Timeout (watchdog)", "Timeout (msgwait)"):
                timeouts[name.strip()[9:-1]] = float(value.split()[0])
        if len(timeouts) == 2:
            for kind, value in timeouts.items():
                want[key("morvane_sbd_timeouts", device=device, type=kind)] = value
        # The slots of a healthy device, when its list ran and reads line by line.
        if healthy and snapshot.has(f"sbd-list-{index}.txt") and snapshot.status(f"sbd-list-{index}") == 0:
            slots = [line.split("\t") for line in snapshot.text(f"sbd-list-{index}.txt").splitlines()]
            if all(len(slot) == 4 and slot[0].isdigit() and slot[1] and slot[2] for slot in slots):
                for slot in slots:
                    want[key("morvane_sbd_slot_message", device=device, node=slot[1], message=slot[2])] = 1.0
    return want


def split_brain_expected(snapshot):
    want = {}
    for name in snapshot.split_brain_files():
        marker = re.match(r"drbd-split-brain-detected-([\w-]+)-[\w-]+$", name)
        if marker:
            want[key("morvane_drbd_split_brain", resource=marker.group(1))] = 1.0
    return want


def pacemaker_series(snapshot):
    return pacemaker_expected(snapshot.xml("crm_mon"), snapshot.xml("cibadmin"))


def corosync_series(snapshot):
    corosync = corosync_expected(snapshot.text("quorumtool.txt"), snapshot.text("cfgtool.txt"))
    corosync.update(knet_expected(snapshot, corosync))
    return corosync


# Each family of series is derived from the snapshot by one of these; a new family is one more
# function here and its tool in SOURCES.
FAMILIES = (pacemaker_series, corosync_series, sbd_expected, split_brain_expected)
COMPONENTS = ("corosync", "sbd", "pacemaker", "drbd")


def expected_series(snapshot, disabled=()):
    """The series of a scrape at the moment of SNAPSHOT, with the components DISABLED turned off."""
    for tool in ("crm_mon", "cibadmin"):
        if snapshot.status(tool) != 0:
            raise Unsettled(f"{tool} exited with status {snapshot.status(tool)}")
    want = {}
    for family in FAMILIES:
        want.update(family(snapshot))
    drbd_ok = snapshot.status("drbdsetup") == 0
    want[key("morvane_scrape_success", collector="morvane")] = 1.0 if drbd_ok else 0.0
    # Every component runs on the test node but those turned off; only DRBD's tool fails (no
    # kernel module there).
    for component in COMPONENTS:
        enabled = component not in disabled
        want[key("morvane_scrape_collector_enabled", collector=component)] = float(enabled)
        if enabled:
            ok = drbd_ok if component == "drbd" else True
            want[key("morvane_scrape_collector_success", collector=component)] = float(ok)
    return want


class Unsettled(Exception):
    pass


# ------------------------------------------------------------------ what the exporter says

SAMPLE = re.compile(r"([a-zA-Z_:][a-zA-Z0-9_:]*)(?:\{(.*)\})? (\S+)$")
LABEL = re.compile(r'([a-zA-Z_][a-zA-Z0-9_]*)="((?:[^"\\]|\\.)*)",?')


def unescape(text):
    return re.sub(r"\\(.)", lambda m: "\n" if m.group(1) == "n" else m.group(1), text)


def parse_exposition(text):
    """Series of the text exposition format; a series written twice is an error of its own."""
    series, problems = {}, []
    for line in text.splitlines():
        if not line or line.startswith("#"):
            continue
        sample = SAMPLE.match(line)
        if not sample:
            problems.append(f"unreadable metrics line: {line}")
            continue
        labels = tuple(sorted((m.group(1), unescape(m.group(2))) for m in LABEL.finditer(sample.group(2) or "")))
        name = (sample.group(1), labels)
        if name in series:
            problems.append(f"series written twice: {render(name)}")
        series[name] = float(sample.group(3))
    return series, problems


def logged_errors(scrape_log):
    """The error texts of the warning and error entries of the scrape logger (key=value lines)."""
    found = []
    for line in scrape_log.splitlines():
        level = re.search(r"\blevel=(\w+)", line)
        if level and level.group(1) in ("warning", "error"):
            error = re.search(r'\berror="((?:[^"\\]|\\.)*)"', line)
            found.append(unescape(error.group(1)) if error else line)
    return found


# ------------------------------------------------------------------ the comparison


def source_of(name):
    return next(tool for prefix, tool in SOURCES.items() if name.startswith(prefix))


def fmt(value):
    return format(value, "g") if not math.isinf(value) else ("+Inf" if value > 0 else "-Inf")


DURATIONS = {"morvane_scrape_duration_seconds", "morvane_scrape_collector_duration_seconds"}
# Facts of the exporter's own process and build, not of the cluster: no tool says what they must
# be (the end-to-end tests check them).
PROCESS = {"morvane_exporter_build_info", "process_cpu_seconds_total", "process_max_fds",
           "process_open_fds", "process_resident_memory_bytes", "process_start_time_seconds",
           "process_virtual_memory_bytes"}


def compare(want, scraped, ignore_drbd_volumes):
    mismatches = []
    for series, value in sorted(want.items()):
        if series not in scraped:
            mismatches.append(f"missing: {render(series)} (want {fmt(value)} from {source_of(series[0])})")
        elif scraped[series] != value:
            mismatches.append(f"wrong value: {render(series)} scraped {fmt(scraped[series])},"
                              f" {source_of(series[0])} says {fmt(value)}")
    for series in sorted(scraped):
        name = series[0]
        if ignore_drbd_volumes and name.startswith("morvane_drbd_") and name != "morvane_drbd_split_brain":
            continue
        if series not in want and name not in DURATIONS | PROCESS:
            mismatches.append(f"unexpected: {render(series)} = {fmt(scraped[series])}")
    # A duration is whatever it took; it must be there for the scrape and each component that ran.
    durations = [key("morvane_scrape_duration_seconds", collector="morvane")]
    for series, value in want.items():
        if series[0] == "morvane_scrape_collector_enabled" and value == 1.0:
            durations.append(("morvane_scrape_collector_duration_seconds", series[1]))
    for series in durations:
        if series not in scraped:
            mismatches.append(f"missing: {render(series)}")
    return mismatches


def compare_logs(snapshot, scrape_log):
    """Every failure that the scrape logged must be DRBD's, and only when drbdsetup fails here."""
    status = snapshot.status("drbdsetup")
    want = [] if status == 0 else [
        f"collection errors: [drbd collector error: drbdsetup command failed: exit status {status}]"]
    got = logged_errors(scrape_log)
    if got == want:
        return []
    return [f"scrape log: want the errors {want}, logged {got}"]


# ------------------------------------------------------------------ the states


def node_flag(attribute):
    return lambda s: any(truth(n.get(attribute)) for n in s.xml("crm_mon").findall("nodes/node"))


def fail_counts(s):
    return [int(h.get("fail-count") or 0) for h in s.xml("crm_mon").findall("node_history/node/resource_history")]


def cluster_option(name):
    return lambda s: truth(s.xml("crm_mon").find("summary/cluster_options").get(name))


def quorate(s):
    return labelled_values(s.text("quorumtool.txt"))["Quorate"] == "Yes"


def member_votes(s):
    return [float(v) for (n, _), v in corosync_expected(s.text("quorumtool.txt"), "").items()
            if n == "morvane_corosync_member_votes"]


def links(s):
    """{(link id, peer node id): connected} of corosync-cfgtool -s."""
    return {(dict(labels)["link_id"], dict(labels)["peer_node_id"]): v == 1.0
            for (n, labels), v in corosync_series(s).items() if n == "morvane_corosync_link_connected"}


def disconnected_peers(s):
    return [link for link, connected in links(s).items() if not connected]


def running(s):
    return [r for r in s.xml("crm_mon").iter("resource") if truth(r.get("active"))]


def nodes(s):
    return {n.get("name"): n for n in s.xml("crm_mon").findall("nodes/node")}


def node_is(name, attribute):
    return lambda s: name in nodes(s) and truth(nodes(s)[name].get(attribute))


def shown_on(s, node):
    """The resources that crm_mon places on NODE, running or not."""
    return [r for r in s.xml("crm_mon").iter("resource") if node in (n.get("name") for n in r.findall("node"))]


def nodes_online(names):
    return lambda s: sorted(n for n, node in nodes(s).items() if truth(node.get("online"))) == names


def all_running(s):
    """Every resource that crm_mon places on a node is running there."""
    return all(truth(r.get("active")) for r in s.xml("crm_mon").iter("resource") if r.find("node") is not None)


THREE_ONLINE = ("the three nodes online", nodes_online(["node1", "node2", "node3"]))


# What each state must show in the tools' own output, so that a state that was never reached
# cannot pass as a match. The one-node test's states come first, then the three-node test's,
# seen from node1.
STATES = {
    "healthy": [
        ("resources running", lambda s: len(running(s)) >= 5),
        ("no fail count", lambda s: not any(fail_counts(s))),
        ("quorate", quorate),
    ],
    "failed": [
        ("a fail count of INFINITY", lambda s: any(c >= 1000000 for c in fail_counts(s))),
        ("a finite fail count", lambda s: any(0 < c < 1000000 for c in fail_counts(s))),
        ("a failed, blocked resource", lambda s: any(
            truth(r.get("failed")) and truth(r.get("blocked")) for r in s.xml("crm_mon").iter("resource"))),
    ],
    "standby": [("the node in standby", node_flag("standby")), ("nothing running", lambda s: not running(s))],
    "node-maintenance": [("the node in maintenance", node_flag("maintenance"))],
    "maintenance": [("maintenance-mode", cluster_option("maintenance-mode"))],
    "votes": [("a member with 3 votes", lambda s: 3.0 in member_votes(s)), ("quorate", quorate)],
    "noquorum": [("not quorate", lambda s: not quorate(s)),
                 ("a link to a peer that is not connected", disconnected_peers)],
    "peers-healthy": [
        THREE_ONLINE,
        ("quorate", quorate),
        ("both links to both peers connected", lambda s: len(links(s)) == 4 and all(links(s).values())),
        ("every resource running", lambda s: len(running(s)) >= 8 and all_running(s)),
        ("no fail count", lambda s: not any(fail_counts(s))),
    ],
    "link-cut": [
        THREE_ONLINE,
        ("quorate", quorate),
        ("node3's link 1 down, and no other", lambda s: disconnected_peers(s) == [("1", "3")]),
    ],
    "monitor-failed": [
        ("a failed operation with an exit reason", lambda s: any(
            f.get("exitreason") for f in s.xml("crm_mon").findall("failures/failure"))),
        ("a fail count", lambda s: any(fail_counts(s))),
    ],
    "peer-standby": [
        ("node2 in standby", node_is("node2", "standby")),
        ("nothing running on node2", lambda s: not [r for r in shown_on(s, "node2") if truth(r.get("active"))]),
    ],
    "fence-refused": [
        ("node3 UNCLEAN", node_is("node3", "unclean")),
        ("a failed fencing of node3", lambda s: any(
            e.get("target") == "node3" and e.get("status") == "failed"
            for e in s.xml("crm_mon").findall("fence_history/fence_event"))),
        ("resources still shown on node3", lambda s: shown_on(s, "node3")),
        ("quorate", quorate),
    ],
    "fenced": [
        ("node1 and node2 online alone", nodes_online(["node1", "node2"])),
        ("node3 clean", lambda s: not node_is("node3", "unclean")(s)),
        ("nothing on node3", lambda s: not shown_on(s, "node3")),
        ("every placed resource running", all_running),
        ("quorate", quorate),
    ],
    "quorum-lost": [("not quorate", lambda s: not quorate(s)), ("node1 online alone", nodes_online(["node1"]))],
}


def check_state(state, snapshot):
    return [f"state {state}: the cluster does not show {what}" for what, holds in STATES[state]
            if not holds(snapshot)]


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--state", required=True, choices=sorted(STATES))
    parser.add_argument("--reached", metavar="SNAPSHOT",
                        help="only tell (by the exit status) whether this snapshot shows the state")
    parser.add_argument("--before", help="snapshot taken right before the scrape")
    parser.add_argument("--after", help="snapshot taken right after the scrape")
    parser.add_argument("--metrics", help="the scraped text exposition")
    parser.add_argument("--scrape-log", help="what the exporter wrote on stderr during the scrape")
    parser.add_argument("--disabled", action="append", default=[], choices=COMPONENTS,
                        help="a component the exporter was told not to collect (repeatable)")
    args = parser.parse_args(argv)

    try:
        if args.reached:
            missing = check_state(args.state, Snapshot(args.reached))
            print("\n".join(missing) or f"state {args.state} reached")
            return 1 if missing else 0
        if not (args.before and args.after and args.metrics and args.scrape_log):
            parser.error("--before, --after, --metrics and --scrape-log are needed to compare")
        before, after = Snapshot(args.before), Snapshot(args.after)
        want, later = expected_series(before, args.disabled), expected_series(after, args.disabled)
        # A link's average latency moves all the time: the scrape may read any value from the
        # one before it to the one after it.
        moving = {series: sorted((value, later.get(series, value))) for series, value in want.items()
                  if series[0] == "morvane_corosync_link_latency_seconds"}
        if {s: v for s, v in later.items() if s not in moving} != {s: v for s, v in want.items() if s not in moving}:
            raise Unsettled("the tools' output changed during the scrape")
        scraped, problems = parse_exposition(Path(args.metrics).read_text(encoding="utf-8"))
        scrape_log = Path(args.scrape_log).read_text(encoding="utf-8")
    except Unsettled as unsettled:
        print(f"cluster not settled: {unsettled}")
        return UNSETTLED
    except (OSError, ValueError, KeyError, AttributeError, StopIteration, ET.ParseError) as bad:
        print(f"cannot read the snapshot: {bad!r}")
        return 2

    drbd_works = before.status("drbdsetup") == 0
    if drbd_works:
        print("note: drbdsetup works on this machine; its volume and connection series are not compared")
    mismatches = problems + check_state(args.state, before)
    for series, (low, high) in moving.items():
        if series in scraped and low <= scraped[series] <= high:
            want[series] = scraped[series]
    mismatches += compare(want, scraped, ignore_drbd_volumes=drbd_works)
    mismatches += compare_logs(before, scrape_log)
    for line in mismatches:
        print(line)
    if mismatches:
        return 1
    print(f"state {args.state}: all {len(want)} series match what the tools say")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
