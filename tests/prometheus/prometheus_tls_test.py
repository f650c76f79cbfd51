#!/usr/bin/env python3
"""A real Prometheus scrapes the demo cluster over TLS with basic authentication.

usage: prometheus_tls_test.py EXPORTER_BINARY   (run from the repository root)

Makes a CA and a certificate for 127.0.0.1 with the openssl command and a bcrypt hash with
htpasswd, and starts the exporter in the sandbox with the demo scenario and a web configuration
file under /etc/tavix-exporter. Two throwaway Prometheus servers scrape it with `scheme: https`,
the CA file and basic auth: one with the right password, one with a wrong one. After at least
three scrapes each, checks: the first has up 1 in every scrape and stored exactly the served
series; the second has up 0 in every scrape; the exporter logged the refusals at warning with
the user and never the password; plain HTTP to the port gets no answer; the exporter stops with
status 0. Fails (never skips) when Prometheus, openssl or htpasswd is missing.
"""
import base64
import os
import shutil
import signal
import ssl
import subprocess
import sys
import time
import urllib.request

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import prometheus_scrape_test as base  # noqa: E402

PASSWORD = "correct horse:battery"
WRONG_PASSWORD = "not-the-password-42"
USER = "prometheus"


def make_files(run):
    tmp = run.tmp

    def sh(*args):
        done = subprocess.run(args, cwd=tmp, capture_output=True, text=True)
        if done.returncode != 0:
            raise base.Failure(f"{' '.join(args)}: {done.stderr}")
        return done.stdout

    sh("openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256",
       "-nodes", "-days", "2", "-subj", "/CN=test-ca", "-keyout", "ca.key", "-out", "ca.crt")
    sh("openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2",
       "-subj", "/CN=node1", "-CA", "ca.crt", "-CAkey", "ca.key",
       "-addext", "subjectAltName=IP:127.0.0.1", "-keyout", "tls.key", "-out", "tls.crt")
    user_hash = sh("htpasswd", "-nbBC", "10", USER, PASSWORD).strip().split(":", 1)[1]
    with open(os.path.join(tmp, "web-config.yml"), "w") as f:
        f.write("tls_server_config:\n  cert_file: tls.crt\n  key_file: tls.key\n"
                f"basic_auth_users:\n  {USER}: {user_hash}\n")
    for name, text in (("right.password", PASSWORD), ("wrong.password", WRONG_PASSWORD)):
        with open(os.path.join(tmp, name), "w") as f:
            f.write(text)


def https_get(port, path, context, password=PASSWORD):
    request = urllib.request.Request(f"https://127.0.0.1:{port}{path}")
    token = base64.b64encode(f"{USER}:{password}".encode()).decode()
    request.add_header("Authorization", f"Basic {token}")
    request.add_header("Accept", base.TEXT_TYPE)
    with urllib.request.urlopen(request, timeout=30, context=context) as answer:
        return answer.read()


def start_exporter(run, context):
    port = base.free_port()
    config = os.path.join(run.tmp, "exporter.yaml")
    with open(config, "w") as f:
        f.write(f"address: 127.0.0.1\nport: {port}\n"
                f"log:\n  level: info\n  log_path: {run.tmp}/exporter.log\n")
    files = [f"/etc/tavix-exporter/morvane-exporter.yaml={config}"]
    for name in ("web-config.yml", "tls.crt", "tls.key"):
        files.append(f"/etc/tavix-exporter/{name}={run.tmp}/{name}")
    args = ["tests/e2e/sandbox.sh"]
    for spec in files:
        args += ["--file", spec]
    args += ["demo", "--", run.binary, "--web.config.file=/etc/tavix-exporter/web-config.yml"]
    process = run.start(args, "exporter.out")
    deadline = time.monotonic() + base.DEADLINE_SECONDS
    while time.monotonic() < deadline:
        if process.poll() is not None:
            raise base.Failure(f"the exporter ended with status {process.returncode}:\n"
                               + run.read("exporter.out"))
        try:
            https_get(port, "/healthz", context)
            return process, port
        except OSError:
            time.sleep(0.1)
    raise base.Failure("the exporter did not answer /healthz over TLS in time")


def plain_http_is_refused(port):
    try:
        base.get(f"http://127.0.0.1:{port}/metrics")
    except OSError:
        return True
    return False


def main():
    if len(sys.argv) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    missing = [t for t in ("prometheus", "openssl", "htpasswd") if shutil.which(t) is None]
    if missing:
        print(f"FAIL: {' and '.join(missing)} not installed")
        return 1

    started = time.monotonic()
    run = base.Run(sys.argv[1])
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))
    try:
        make_files(run)
        context = ssl.create_default_context(cafile=os.path.join(run.tmp, "ca.crt"))
        exporter, exporter_port = start_exporter(run, context)
        served = base.parse_text(https_get(exporter_port, "/metrics", context).decode())
        want = {base.as_stored(s) for s in served}
        if not plain_http_is_refused(exporter_port):
            raise base.Failure("plain HTTP to the TLS port got an answer")

        servers = {}
        for job, password_file in (("tls_right", "right.password"),
                                   ("tls_wrong", "wrong.password")):
            job_settings = (f"    scheme: https\n"
                            f"    tls_config: {{ca_file: {run.tmp}/ca.crt}}\n"
                            f"    basic_auth: {{username: {USER}, "
                            f"password_file: {run.tmp}/{password_file}}}\n")
            servers[job] = base.start_prometheus(run, job, exporter_port, [], job_settings)
        for job, (process, port) in servers.items():
            base.wait_for_scrapes(run, job, process, port)

        process, port = servers["tls_right"]
        up = base.scalar(port, 'min_over_time(up{job="tls_right"}[10m])')
        if up != 1:
            raise base.Failure(f"tls_right: up was {up} in a scrape")
        got = base.stored_series(port, "tls_right")
        if got != want:
            raise base.Failure(
                "tls_right: stored series differ from the served ones; missing "
                f"{sorted(base.show(s) for s in want - got)}, unexpected "
                f"{sorted(base.show(s) for s in got - want)}")
        process, port = servers["tls_wrong"]
        wrong_up = base.scalar(port, 'max_over_time(up{job="tls_wrong"}[10m])')
        if wrong_up != 0:
            raise base.Failure(f"tls_wrong: up was {wrong_up}, expected 0 in every scrape")

        for process, _ in servers.values():
            process.terminate()
            process.wait(timeout=30)
        exporter.send_signal(signal.SIGTERM)
        status = exporter.wait(timeout=30)
        if status != 0:
            raise base.Failure(f"the exporter stopped with status {status}")

        log = run.read("exporter.log")
        refusals = [line for line in log.splitlines() if "Unauthorized request" in line]
        if not refusals or not all("WARN" in line.upper() and f"user={USER}" in line
                                   for line in refusals):
            raise base.Failure(f"no warning with the user for the refused scrapes:\n{log}")
        if WRONG_PASSWORD in log or PASSWORD in log:
            raise base.Failure("a password appears in the log")
        print(f"up=1 served={len(served)} stored={len(got)} wrong_password_up=0 "
              f"refusals_logged={len(refusals)} time={time.monotonic() - started:.1f}s PASS")
        return 0
    except base.Failure as failure:
        print(f"FAIL: {failure}")
        return 1
    finally:
        run.cleanup()


if __name__ == "__main__":
    sys.exit(main())
