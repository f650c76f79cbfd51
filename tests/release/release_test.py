#!/usr/bin/env python3
"""release_test.py BUILD: checks what `make release` and `make rpm` left in BUILD (as root).

- The static binary has no program interpreter and needs no shared library.
- It serves the demo node in a root that holds no C library, no NSS and no OpenSSL files: only
  the binary, its configuration, /proc, /dev/null and the demo's simulated cluster tools (a static
  busybox as their shell); its samples equal those of the dynamic build in the usual sandbox.
- The tarball holds the expected files under one top directory, sha256sums.txt matches it.
- The RPM lists the expected files and scriptlets, and installs into an empty root.
"""
import os
import re
import shutil
import signal
import socket
import subprocess
import sys
import tarfile
import tempfile
import time
import urllib.request

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
DEMO = os.path.join(ROOT, "tests", "scenarios", "demo")
BUSYBOX = "/bin/busybox"

# Samples that differ between any two runs of one binary: the process's own figures and times.
VOLATILE = re.compile(r"^(process_|go_|promhttp_|\w+_duration_seconds\b)")


def run(*args, **kwargs):
    return subprocess.run(args, check=True, capture_output=True, text=True, **kwargs).stdout


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def samples(body):
    """series -> value of a text exposition, volatile series left out."""
    found = {}
    for line in body.splitlines():
        if not line or line.startswith("#"):
            continue
        series, value = line.rsplit(" ", 1)
        if not VOLATILE.match(series):
            found[series] = value
    return found


def demo_config(path, port, log):
    with open(os.path.join(DEMO, "etc", "tavix-exporter", "morvane-exporter.yaml")) as f:
        text = f.read()
    text = re.sub(r"(?m)^port:.*$", f"port: {port}", text)
    text = re.sub(r"(?m)^(\s*log_path:).*$", rf"\1 {log}", text)
    with open(path, "w") as f:
        f.write(text)


def scrape(process, port):
    """The /metrics body once the exporter answers; fails when it ends or never answers."""
    url = f"http://127.0.0.1:{port}/metrics"
    for _ in range(300):
        if process.poll() is not None:
            raise AssertionError(f"exporter ended with {process.returncode}: {process.stderr.read()}")
        try:
            with urllib.request.urlopen(url, timeout=10) as response:
                return response.read().decode()
        except OSError:
            time.sleep(0.1)
    raise AssertionError(f"no answer on {url}")


def stop(process):
    process.send_signal(signal.SIGTERM)
    process.wait(timeout=30)


def demo_root(root, binary, port):
    """An otherwise empty root for the static binary with the demo node's tools and files."""
    os.makedirs(root)
    shutil.copy(binary, os.path.join(root, "morvane_exporter"))
    os.makedirs(os.path.join(root, "etc", "tavix-exporter"))
    demo_config(os.path.join(root, "etc/tavix-exporter/morvane-exporter.yaml"), port,
                "/var/log/morvane-exporter/exporter.log")
    os.makedirs(os.path.join(root, "proc"))
    os.makedirs(os.path.join(root, "dev"))
    os.mknod(os.path.join(root, "dev", "null"), 0o666 | 0o020000, os.makedev(1, 3))
    # The simulated node: the scenario's files, its tool script, and a static shell and cat.
    shutil.copytree(os.path.join(DEMO, "etc", "sysconfig"), os.path.join(root, "etc", "sysconfig"))
    shutil.copytree(os.path.join(DEMO, "run"), os.path.join(root, "run"))
    shutil.copytree(os.path.join(DEMO, "data"), os.path.join(root, "scenario", "data"))
    os.makedirs(os.path.join(root, "bin"))
    shutil.copy(BUSYBOX, os.path.join(root, "bin", "busybox"))
    for applet in ("sh", "cat"):
        os.symlink("busybox", os.path.join(root, "bin", applet))
    os.makedirs(os.path.join(root, "usr", "sbin"))
    os.makedirs(os.path.join(root, "var"))
    # The merged /usr and /var/run of today's distributions: drbdsetup is /sbin/drbdsetup.
    os.symlink("usr/sbin", os.path.join(root, "sbin"))
    os.symlink("../run", os.path.join(root, "var", "run"))
    for tool in os.listdir(os.path.join(DEMO, "tools")):
        shutil.copy(os.path.join(DEMO, "data", "cluster-tool.sh"), os.path.join(root, "usr/sbin", tool))


def test_static_binary(build):
    binary = os.path.join(build, "static", "morvane_exporter")
    headers = run("readelf", "-lW", binary)
    assert "INTERP" not in headers, "the static binary names a program interpreter"
    dynamic = run("readelf", "-dW", binary)
    assert "NEEDED" not in dynamic, f"the static binary needs shared libraries:\n{dynamic}"
    assert "DYN (Position-Independent Executable" in run("readelf", "-hW", binary), \
        "the static binary is not position-independent"
    assert ".symtab" not in run("readelf", "-SW", binary), "the static binary is not stripped"
    ldd = subprocess.run(["ldd", binary], capture_output=True, text=True)
    said = ldd.stdout + ldd.stderr
    assert "not a dynamic executable" in said or "statically linked" in said, said


def test_demo_in_empty_root(build, work):
    port_static, port_dynamic = free_port(), free_port()
    root = os.path.join(work, "root")
    demo_root(root, os.path.join(build, "static", "morvane_exporter"), port_static)
    inside = 'mount -t proc proc "$1/proc" && exec chroot "$1" /morvane_exporter'
    static = subprocess.Popen(
        ["unshare", "--mount", "--propagation", "private", "--", "/bin/sh", "-c", inside, "sh", root],
        env={"SCENARIO_DIR": "/scenario"}, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
        stderr=subprocess.PIPE, text=True)
    config = os.path.join(work, "dynamic.yaml")
    demo_config(config, port_dynamic, os.path.join(work, "dynamic.log"))
    dynamic = subprocess.Popen(
        [os.path.join(ROOT, "tests", "e2e", "sandbox.sh"), "--file",
         f"/etc/tavix-exporter/morvane-exporter.yaml={config}", DEMO, "--",
         os.path.join(build, "morvane_exporter")],
        stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    try:
        got = samples(scrape(static, port_static))
        want = samples(scrape(dynamic, port_dynamic))
    finally:
        stop(static)
        stop(dynamic)
    # The demo's failures and successes both show: not an exporter that found no tool.
    assert want.get('morvane_scrape_collector_success{collector="pacemaker"}') == "1", want
    assert len(want) > 100, f"the dynamic build served only {len(want)} samples"
    missing = sorted(set(want) - set(got))
    extra = sorted(set(got) - set(want))
    changed = sorted(s for s in set(want) & set(got) if want[s] != got[s])
    assert not (missing or extra or changed), \
        f"static differs: missing {missing[:5]}, extra {extra[:5]}, changed {changed[:5]}"


def expected_tarball_files(top):
    contrib = run("git", "-C", ROOT, "ls-files", "contrib").split()
    files = {"morvane_exporter", "LICENSE", "README.md", "morvane-exporter.yaml",
             "morvane-exporter.example.yaml", "morvane-exporter.service", "morvane_exporter.1",
             "completions/morvane_exporter.bash", "completions/_morvane_exporter", *contrib}
    return {f"{top}/{name}" for name in files}


def test_tarball(build):
    release = os.path.join(build, "release")
    (name,) = [f for f in os.listdir(release) if f.endswith(".linux-amd64.tar.gz")]
    assert re.fullmatch(r"morvane_exporter-\d+\.\d+\.\d+\.linux-amd64\.tar\.gz", name), name
    top = name[: -len(".tar.gz")]
    with tarfile.open(os.path.join(release, name)) as tar:
        members = tar.getmembers()
        files = {m.name for m in members if m.isfile()}
        assert files == expected_tarball_files(top), \
            f"tarball files differ: {sorted(files ^ expected_tarball_files(top))}"
        assert {m.name.split("/")[0] for m in members} == {top}, "more than one top directory"
        assert all(m.uid == 0 and m.gid == 0 for m in members), "files not owned by root"
        binary = tar.extractfile(f"{top}/morvane_exporter").read()
        unit = tar.extractfile(f"{top}/morvane-exporter.service").read().decode()
        mode = tar.getmember(f"{top}/morvane_exporter").mode
    with open(os.path.join(build, "static", "morvane_exporter"), "rb") as f:
        assert binary == f.read(), "the tarball's binary is not the static build's"
    assert mode & 0o111, "the binary is not executable"
    assert "ExecStart=/usr/local/sbin/morvane_exporter $ARGS" in unit, unit
    assert "@SBINDIR@" not in unit, "unit template left unfilled"
    run("sha256sum", "--check", "--strict", "sha256sums.txt", cwd=release)


RPM_FILES = {
    "/usr/sbin/morvane_exporter",
    "/etc/tavix-exporter",
    "/etc/tavix-exporter/morvane-exporter.yaml",
    "/usr/lib/systemd/system/morvane-exporter.service",
    "/usr/share/man/man1/morvane_exporter.1.gz",
    "/usr/share/bash-completion",
    "/usr/share/bash-completion/completions",
    "/usr/share/bash-completion/completions/morvane_exporter",
    "/usr/share/zsh",
    "/usr/share/zsh/site-functions",
    "/usr/share/zsh/site-functions/_morvane_exporter",
    "/usr/share/doc/morvane-exporter",
    "/usr/share/doc/morvane-exporter/README.md",
    "/usr/share/doc/morvane-exporter/morvane-exporter.example.yaml",
    "/usr/share/licenses/morvane-exporter",
    "/usr/share/licenses/morvane-exporter/LICENSE",
    "/usr/share/morvane-exporter",
    "/usr/share/morvane-exporter/contrib",
}


def test_rpm(build, work):
    rpms = os.path.join(build, "rpm", "RPMS", "x86_64")
    (name,) = os.listdir(rpms)
    package = os.path.join(rpms, name)
    listed = set(run("rpm", "-qpl", package).split())
    contrib = {f"/usr/share/morvane-exporter/{path}"
               for path in run("git", "-C", ROOT, "ls-files", "contrib").split()}
    contrib_dirs = {os.path.dirname(path) for path in contrib}
    want = RPM_FILES | contrib | contrib_dirs
    assert listed == want, f"RPM files differ: {sorted(listed ^ want)}"
    assert run("rpm", "-qp", "--configfiles", package).split() == \
        ["/etc/tavix-exporter/morvane-exporter.yaml"]
    scripts = run("rpm", "-qp", "--scripts", package)
    for step, command in (("postinstall", "--no-reload preset morvane-exporter.service"),
                          ("preuninstall", "--no-reload disable --now morvane-exporter.service"),
                          ("postuninstall", "try-restart morvane-exporter.service")):
        section = re.search(rf"^{step} scriptlet \(using /bin/sh\):\n(.*?)(?=^\w+ scriptlet|\Z)",
                            scripts, re.S | re.M)
        assert section and command in section.group(1), f"{step} lacks {command}:\n{scripts}"
    # An empty root but for a static shell, so that the scriptlets run and find no systemd.
    root = os.path.join(work, "rpmroot")
    os.makedirs(os.path.join(root, "bin"))
    shutil.copy(BUSYBOX, os.path.join(root, "bin", "sh"))
    run("rpm", "--root", root, "--nodeps", "-i", package)
    with open(os.path.join(root, "usr/lib/systemd/system/morvane-exporter.service")) as f:
        assert "ExecStart=/usr/sbin/morvane_exporter $ARGS" in f.read()
    with open(os.path.join(root, "etc/tavix-exporter/morvane-exporter.yaml")) as f, \
            open(os.path.join(ROOT, "packaging", "morvane-exporter.yaml")) as shipped:
        assert f.read() == shipped.read(), "installed configuration is not the shipped one"
    # The installed binary runs there, with the configuration file it insists on.
    version = run("chroot", root, "/usr/sbin/morvane_exporter", "--version")
    assert "morvane_exporter" in version, version


def main():
    build = os.path.abspath(sys.argv[1])
    tests = [("static binary", lambda w: test_static_binary(build)),
             ("demo in an empty root", lambda w: test_demo_in_empty_root(build, w)),
             ("tarball", lambda w: test_tarball(build)),
             ("rpm", lambda w: test_rpm(build, w))]
    failed = 0
    for name, test in tests:
        work = tempfile.mkdtemp(prefix="morvane-release-")
        try:
            test(work)
            print(f"PASS {name}")
        except (AssertionError, subprocess.CalledProcessError, OSError, ValueError) as e:
            failed += 1
            detail = e.stderr if isinstance(e, subprocess.CalledProcessError) else e
            print(f"FAIL {name}: {detail}")
        finally:
            shutil.rmtree(work, ignore_errors=True)
    print(f"release: {len(tests) - failed} passed, {failed} failed")
    sys.exit(1 if failed else 0)


if __name__ == "__main__":
    main()
