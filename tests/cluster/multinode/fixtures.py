#!/usr/bin/env python3
"""fixtures.py DIR STACK STATE: lists the files kept in DIR/STACK/STATE in DIR/README.md.

Each tool output gets one row of the README's table: the file, the command that printed it on
node1, the state and its exit status (from NAME.status beside it); the scrape and the exporter's
log get one each. Rows of other stacks and states stay as they are.
"""

import sys
from pathlib import Path

COMMANDS = {
    "crm_mon.xml": "crm_mon -X --inactive",
    "cibadmin.xml": "cibadmin --query --local",
    "quorumtool.txt": "corosync-quorumtool -p",
    "cfgtool.txt": "corosync-cfgtool -s",
    "cmapctl.txt": "corosync-cmapctl -m stats",
    "drbdsetup.json": "drbdsetup status --json",
}
EXPORTER = {
    "metrics.txt": "the exporter's scrape, between the tools' runs (GET /metrics)",
    "scrape.log": "what the exporter logged during that scrape",
}

HEADER = """# Three-node cluster output

What the cluster's tools printed on node1 of the three-node test (`make test-cluster`,
tests/cluster/multinode), in each state it puts the cluster through, on the machine's Debian 12
packages (debian12: Pacemaker 2.1.5, Corosync 3.1.7) and on a Debian 13 root (debian13: Pacemaker
3.0.0, Corosync 3.1.9), with the exporter's scrape of that moment. Nodes node1..node3 have node ids
1..3; each has two Corosync links, 0 on 169.254.101.0/24 and 1 on 169.254.102.0/24. The states:

- peers-healthy: three nodes online, both links up, every resource started;
- link-cut: link 1 of node3 down, quorum kept;
- monitor-failed: a monitor of app-daemon on node1 failed (`crm_resource --fail`), recovered;
- peer-standby: node2 in standby, its resources moved;
- fence-refused: node3 cut off while its fencing is refused: UNCLEAN, its resources stuck;
- fenced: node3 fenced by a later attempt, its resources moved;
- quorum-lost: node3 gone and node2 cut off: node1 alone without quorum.

NAME.status holds the exit status of the command that printed NAME. A run of
`CLUSTER_FIXTURES=$PWD/tests/scenarios/three-node tests/cluster/multinode/run.sh build STACK`
writes them again.

| file | command | state | exit status |
| --- | --- | --- | --- |
"""


def main(argv):
    if len(argv) != 3:
        sys.exit(__doc__)
    root, stack, state = Path(argv[0]), argv[1], argv[2]
    readme = root / "README.md"
    prefix = f"| {stack}/{state}/"
    rows = [line for line in readme.read_text().splitlines() if line.startswith("| debian")] \
        if readme.exists() else []
    rows = [row for row in rows if not row.startswith(prefix)]
    directory = root / stack / state
    for name, command in COMMANDS.items():
        status = (directory / (name.rsplit(".", 1)[0] + ".status")).read_text().strip()
        rows.append(f"{prefix}{name} | `{command}` | {state} | {status} |")
    for name, what in EXPORTER.items():
        rows.append(f"{prefix}{name} | {what} | {state} | |")
    readme.write_text(HEADER + "\n".join(sorted(rows)) + "\n")


if __name__ == "__main__":
    main(sys.argv[1:])
