#!/usr/bin/env python3
"""A real Prometheus scrapes the exporter running the demo cluster.

usage: prometheus_scrape_test.py EXPORTER_BINARY   (run from the repository root)

Starts the exporter in the sandbox with the demo scenario on a free port, and two throwaway
Prometheus servers: one with its default negotiation (text), one that asks for protobuf first
(--enable-feature=native-histograms in 2.42). Each scrapes through a small recording proxy, so
the test sees which format every scrape really got. After at least three scrapes each, checks:
up is 1 in every scrape; the stored series are exactly the served ones (same names and label sets, nothing
dropped as a duplicate); both servers stored the same set; promtool finds nothing in the served
text but the two findings that the fixed metric names draw. Fails (never skips) when
Prometheus is missing.
"""
import http.client
import http.server
import json
import os
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time
import urllib.parse
import urllib.request

SCRAPES = 3
# Each scrape runs seven tool processes; on a loaded machine with a sanitizer build that takes
# about a second, so the scrape timeout (which cannot exceed the interval) leaves room for it.
SCRAPE_INTERVAL = "5s"
DEADLINE_SECONDS = 90
SYNTHETIC = {"up", "scrape_duration_seconds", "scrape_samples_scraped",
             "scrape_samples_post_metric_relabeling", "scrape_series_added"}
ALLOWED_LINT = {
    'morvane_pacemaker_fail_count non-histogram and non-summary metrics should not have '
    '"_count" suffix',
    'morvane_pacemaker_config_last_change counter metrics should have "_total" suffix',
}
TEXT_TYPE = "text/plain; version=0.0.4"
PROTOBUF_TYPE = "application/vnd.google.protobuf"


class Failure(Exception):
    pass


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def parse_text(body):
    """Series of a text exposition as (name, frozenset of (label, value)) in served order."""
    series = []
    for line in body.splitlines():
        if not line or line.startswith("#"):
            continue
        brace = line.find("{")
        if brace < 0:
            series.append((line.split(" ", 1)[0], frozenset()))
            continue
        labels, i = [], brace + 1
        while line[i] != "}":
            eq = line.index("=", i)
            name, i, value = line[i:eq], eq + 2, []
            while line[i] != '"':
                if line[i] == "\\":
                    i += 1
                    value.append({"n": "\n"}.get(line[i], line[i]))
                else:
                    value.append(line[i])
                i += 1
            labels.append((name, "".join(value)))
            i += 1
            if line[i] == ",":
                i += 1
        series.append((line[:brace], frozenset(labels)))
    return series


def as_stored(series):
    """What Prometheus keeps of a served series: a label with an empty value is no label."""
    name, labels = series
    return name, frozenset((k, v) for k, v in labels if v != "")


def show(series):
    name, labels = series
    return name + "{" + ",".join(f'{k}="{v}"' for k, v in sorted(labels)) + "}"


class RecordingProxy:
    """Forwards scrapes to the exporter and records the Content-Type of every answer."""

    def __init__(self, target_port):
        self.content_types = []
        proxy = self

        class Handler(http.server.BaseHTTPRequestHandler):
            def do_GET(self):
                conn = http.client.HTTPConnection("127.0.0.1", target_port, timeout=30)
                headers = {k: v for k, v in self.headers.items() if k.lower() != "host"}
                try:
                    conn.request("GET", self.path, headers=headers)
                    answer = conn.getresponse()
                    body = answer.read()
                except OSError as error:
                    proxy.content_types.append(f"no answer: {error}")
                    self.send_error(502)
                    return
                proxy.content_types.append(answer.getheader("Content-Type", ""))
                conn.close()
                try:
                    self.send_response(answer.status)
                    for name in ("Content-Type", "Content-Encoding"):
                        if answer.getheader(name):
                            self.send_header(name, answer.getheader(name))
                    self.send_header("Content-Length", str(len(body)))
                    self.end_headers()
                    self.wfile.write(body)
                except OSError:
                    pass  # Prometheus gave up on this scrape (or is stopping)

            def log_message(self, *args):
                pass

        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.port = self.server.server_address[1]
        threading.Thread(target=self.server.serve_forever, daemon=True).start()


class Run:
    def __init__(self, binary):
        self.binary = os.path.abspath(binary)
        self.tmp = tempfile.mkdtemp(prefix="morvane-prometheus.")
        self.processes = []

    def start(self, args, log_name):
        log = open(os.path.join(self.tmp, log_name), "wb")
        process = subprocess.Popen(args, stdin=subprocess.DEVNULL, stdout=log, stderr=log)
        self.processes.append(process)
        return process

    def cleanup(self):
        for process in self.processes:
            if process.poll() is None:
                process.terminate()
                try:
                    process.wait(timeout=10)
                except subprocess.TimeoutExpired:
                    process.kill()
                    process.wait()
        self.processes = []
        shutil.rmtree(self.tmp, ignore_errors=True)

    def read(self, name):
        with open(os.path.join(self.tmp, name), errors="replace") as f:
            return f.read()


def get(url, accept=None):
    request = urllib.request.Request(url, headers={"Accept": accept} if accept else {})
    with urllib.request.urlopen(request, timeout=30) as answer:
        return answer.headers.get("Content-Type", ""), answer.read()


def api(port, path, **params):
    query = urllib.parse.urlencode(params)
    _, body = get(f"http://127.0.0.1:{port}/api/v1/{path}?{query}")
    answer = json.loads(body)
    if answer.get("status") != "success":
        raise Failure(f"Prometheus API {path}: {answer}")
    return answer["data"]


def scalar(port, query):
    result = api(port, "query", query=query)["result"]
    return float(result[0]["value"][1]) if result else None


def start_exporter(run):
    port = free_port()
    config = os.path.join(run.tmp, "exporter.yaml")
    with open(config, "w") as f:
        f.write(f"address: 127.0.0.1\nport: {port}\n"
                f"log:\n  level: debug\n  log_path: {run.tmp}/exporter.log\n")
    process = run.start(["tests/e2e/sandbox.sh", "--file",
                         f"/etc/tavix-exporter/morvane-exporter.yaml={config}", "demo", "--",
                         run.binary], "exporter.out")
    deadline = time.monotonic() + DEADLINE_SECONDS
    while time.monotonic() < deadline:
        if process.poll() is not None:
            raise Failure(f"the exporter ended with status {process.returncode}:\n"
                          + run.read("exporter.out"))
        try:
            get(f"http://127.0.0.1:{port}/healthz")
            return process, port
        except OSError:
            time.sleep(0.1)
    raise Failure("the exporter did not answer /healthz in time")


def start_prometheus(run, name, target_port, extra, job_settings=""):
    """A throwaway Prometheus scraping one target; job_settings are more lines of the job."""
    port = free_port()
    home = os.path.join(run.tmp, name)
    os.mkdir(home)
    with open(os.path.join(home, "prometheus.yml"), "w") as f:
        f.write(f"global: {{scrape_interval: {SCRAPE_INTERVAL}, scrape_timeout: {SCRAPE_INTERVAL}, "
                "evaluation_interval: 1m}\n"
                f"scrape_configs:\n  - job_name: {name}\n"
                f"    static_configs: [{{targets: ['127.0.0.1:{target_port}']}}]\n"
                + job_settings)
    process = run.start(["prometheus", f"--config.file={home}/prometheus.yml",
                         f"--storage.tsdb.path={home}/data",
                         f"--web.listen-address=127.0.0.1:{port}", "--log.level=warn", *extra],
                        f"{name}.log")
    return process, port


def wait_for_scrapes(run, name, process, port):
    deadline = time.monotonic() + DEADLINE_SECONDS
    while time.monotonic() < deadline:
        if process.poll() is not None:
            raise Failure(f"prometheus {name} ended:\n" + run.read(f"{name}.log"))
        try:
            count = scalar(port, f'count_over_time(up{{job="{name}"}}[10m])')
            if count is not None and count >= SCRAPES:
                return
        except OSError:
            pass
        time.sleep(0.25)
    raise Failure(f"prometheus {name}: fewer than {SCRAPES} scrapes in {DEADLINE_SECONDS} s")


def stored_series(port, job):
    stored = set()
    for labels in api(port, "series", **{"match[]": f'{{job="{job}"}}'}):
        name = labels.pop("__name__")
        labels.pop("job")
        labels.pop("instance")
        if name not in SYNTHETIC:
            stored.add((name, frozenset(labels.items())))
    return stored


def check_lint(text):
    lint = subprocess.run(["promtool", "check", "metrics"], input=text, capture_output=True,
                          text=True)
    findings = {line.strip() for line in (lint.stdout + lint.stderr).splitlines() if line.strip()}
    if findings != ALLOWED_LINT:
        raise Failure(f"promtool check metrics (exit {lint.returncode}) found "
                      f"{sorted(findings)}, expected exactly {sorted(ALLOWED_LINT)}")
    return len(findings)


def main():
    if len(sys.argv) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    missing = [t for t in ("prometheus", "promtool") if shutil.which(t) is None]
    if missing:
        print(f"FAIL: {' and '.join(missing)} not installed (Debian package prometheus)")
        return 1

    started = time.monotonic()
    run = Run(sys.argv[1])
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))
    try:
        exporter, exporter_port = start_exporter(run)
        servers = {}
        for job, extra in (("demo_text", []),
                           ("demo_protobuf", ["--enable-feature=native-histograms"])):
            proxy = RecordingProxy(exporter_port)
            process, port = start_prometheus(run, job, proxy.port, extra)
            servers[job] = (proxy, process, port)

        content_type, body = get(f"http://127.0.0.1:{exporter_port}/metrics", TEXT_TYPE)
        if not content_type.startswith("text/plain"):
            raise Failure(f"text scrape answered {content_type}")
        text = body.decode()
        served = parse_text(text)
        if len(set(served)) != len(served):
            raise Failure("the exporter served a series twice")
        if ("morvane_scrape_success", frozenset({("collector", "morvane")})) not in served or \
                "morvane_scrape_success{collector=\"morvane\"} 1" not in text:
            raise Failure("morvane_scrape_success is not 1 in the served text")
        want = {as_stored(s) for s in served}
        lint_findings = check_lint(text)

        counts = {}
        for job, (proxy, process, port) in servers.items():
            wait_for_scrapes(run, job, process, port)
            up = scalar(port, f'min_over_time(up{{job="{job}"}}[10m])')
            if up != 1:
                raise Failure(f"{job}: up was {up} in a scrape")
            got = stored_series(port, job)
            if got != want:
                missing_series = sorted(show(s) for s in want - got)
                extra_series = sorted(show(s) for s in got - want)
                raise Failure(f"{job}: stored series differ from the served ones; "
                              f"missing {missing_series}, unexpected {extra_series}")
            scraped = scalar(port, f'scrape_samples_scraped{{job="{job}"}}')
            if scraped != len(got):
                raise Failure(f"{job}: {scraped} samples scraped but {len(got)} series stored")
            kind = TEXT_TYPE if job == "demo_text" else PROTOBUF_TYPE
            if not proxy.content_types or \
                    not all(t.startswith(kind) for t in proxy.content_types):
                raise Failure(f"{job}: scrapes answered {sorted(set(proxy.content_types))}, "
                              f"expected {kind}")
            slowest = scalar(port, f'max_over_time(scrape_duration_seconds{{job="{job}"}}[10m])')
            counts[job] = (len(got), len(proxy.content_types), slowest)

        # Prometheus first, so that no scrape meets a stopped exporter
        for proxy, process, _ in servers.values():
            process.terminate()
            process.wait(timeout=30)
            proxy.server.shutdown()
        exporter.send_signal(signal.SIGTERM)
        status = exporter.wait(timeout=30)
        if status != 0:
            raise Failure(f"the exporter stopped with status {status}")
        print(f"up=1 served={len(served)} stored_text={counts['demo_text'][0]} "
              f"stored_protobuf={counts['demo_protobuf'][0]} "
              f"scrapes_text={counts['demo_text'][1]} scrapes_protobuf={counts['demo_protobuf'][1]} "
              f"slowest_scrape={max(c[2] for c in counts.values()):.3f}s "
              f"lint_allowed={lint_findings} time={time.monotonic() - started:.1f}s PASS")
        return 0
    except Failure as failure:
        print(f"FAIL: {failure}")
        return 1
    finally:
        run.cleanup()


if __name__ == "__main__":
    sys.exit(main())
