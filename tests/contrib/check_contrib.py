#!/usr/bin/env python3
"""Checks the Grafana dashboard and the Prometheus rules under contrib/.

check_contrib.py --exporter BINARY --dashboard JSON --rules FILE... --scenario NAME...

- The dashboard has the structure Grafana expects: schema version, a datasource variable and an
  `instance` variable, and for every panel a unique id, a grid position, the datasource
  variable, and targets with a PromQL expression.
- Every panel expression, with the template variables filled in, parses (promtool check rules).
- Every metric that the panels and the rules name is served by the exporter (run in the
  sandbox on each scenario), recorded by a rule, or `up`.
- Every label matcher on a served metric names a label that metric carries, and its value (each
  alternative of a regular expression made of alternatives, else the expression itself) is one
  the exporter serves in that label: a mistyped `status="unhealty"` would never match.
"""
import argparse
import json
import os
import re
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time
import urllib.request

HERE = os.path.dirname(os.path.abspath(__file__))
SANDBOX = os.path.join(HERE, "..", "e2e", "sandbox.sh")

# Values the template variables take while the expressions are checked.
VARIABLE_VALUES = {
    "job": "cluster",
    "instance": "n1:8080",
    "__rate_interval": "5m",
    "__interval": "1m",
    "__range": "1h",
}

AGGREGATIONS = {"sum", "min", "max", "avg", "group", "stddev", "stdvar", "count",
                "count_values", "bottomk", "topk", "quantile"}
KEYWORDS = {"by", "without", "on", "ignoring", "group_left", "group_right", "bool", "offset",
            "and", "or", "unless", "atan2", "inf", "nan"}


class Problems:
    def __init__(self):
        self.items = []

    def add(self, text):
        self.items.append(text)


def metric_names(expr):
    """The metric names an expression selects."""
    text = re.sub(r'"(?:[^"\\]|\\.)*"|\'(?:[^\'\\]|\\.)*\'|`[^`]*`', " ", expr)
    text = re.sub(r"\{[^}]*\}", " ", text)
    text = re.sub(r"\[[^\]]*\]", " ", text)
    text = re.sub(r"\b(?:by|without|on|ignoring|group_left|group_right)\s*\([^)]*\)", " ", text)
    names = set()
    for match in re.finditer(r"(?<![\w:.])[A-Za-z_:][\w:]*", text):
        word = match.group(0)
        if word.lower() in KEYWORDS or word in AGGREGATIONS:
            continue
        if re.match(r"\s*\(", text[match.end():]):
            continue  # a function call
        names.add(word)
    return names


# Labels that Prometheus adds to every scraped series; the exporter never serves them.
TARGET_LABELS = {"instance", "job"}
MATCHER = re.compile(r'([A-Za-z_]\w*)\s*(=~|!~|!=|=)\s*"((?:[^"\\]|\\.)*)"')
LITERAL_ALTERNATIVES = re.compile(r"[\w .:/-]*(?:\|[\w .:/-]*)*")


def selectors(expr):
    """(metric name, [(label, operator, value)]) of every `name{...}` selector in an expression;
    values as written, escapes kept, as in the exposition."""
    for match in re.finditer(r"(?<![\w:.\"])([A-Za-z_:][\w:]*)\s*\{([^}]*)\}", expr):
        yield match.group(1), MATCHER.findall(match.group(2))


def served_series(body):
    """{metric name: {label: {values}}} of an exposition."""
    series = {}
    for line in body.splitlines():
        if not line or line.startswith("#"):
            continue
        name = re.split(r"[{ ]", line, maxsplit=1)[0]
        labels = series.setdefault(name, {})
        if line[len(name):].startswith("{"):
            for label, _, value in MATCHER.findall(line[len(name):line.rindex("}")]):
                labels.setdefault(label, set()).add(value)
    return series


def check_matchers(where, expr, served, problems):
    """Label names and matched values of every selector on a served metric."""
    for name, matchers in selectors(expr):
        if name not in served:
            continue
        for label, op, value in matchers:
            if label in TARGET_LABELS:
                continue
            values = served[name].get(label)
            if values is None:
                problems.add(f"{where}: {name} has no label {label} "
                             f"(it has: {', '.join(sorted(served[name])) or 'none'})")
                continue
            if op in ("=", "!="):
                wanted = [value] if value else []
            elif LITERAL_ALTERNATIVES.fullmatch(value):
                wanted = [v for v in value.split("|") if v]
            else:
                if not any(re.fullmatch(value, v) for v in values):
                    problems.add(f'{where}: {name}{{{label}{op}"{value}"}} matches no served value '
                                 f"(served: {', '.join(sorted(values))})")
                continue
            for v in wanted:
                if v not in values:
                    problems.add(f'{where}: {name}{{{label}{op}"{value}"}}: {label}="{v}" is never '
                                 f"served (served: {', '.join(sorted(values))})")


def substitute(expr, problems, where):
    def value(match):
        name = match.group(1) or match.group(2)
        if name not in VARIABLE_VALUES:
            problems.add(f"{where}: unknown template variable ${name}")
            return "x"
        return VARIABLE_VALUES[name]

    return re.sub(r"\$\{(\w+)(?::\w+)?\}|\$(\w+)", value, expr)


def panels_of(dashboard):
    for panel in dashboard.get("panels", []):
        yield panel
        yield from panel.get("panels", [])


def check_dashboard(dashboard, problems):
    """Checks the structure; returns {record name: expression} of every target."""
    if not isinstance(dashboard.get("schemaVersion"), int) or dashboard["schemaVersion"] < 36:
        problems.add(f"schemaVersion {dashboard.get('schemaVersion')!r}: not a current Grafana")
    for key in ("title", "uid"):
        if not isinstance(dashboard.get(key), str) or not dashboard[key]:
            problems.add(f"dashboard has no {key}")
    variables = dashboard.get("templating", {}).get("list", [])
    datasource = [v for v in variables if v.get("type") == "datasource"]
    if len(datasource) != 1 or datasource[0].get("query") != "prometheus":
        problems.add("templating needs one variable of type datasource for prometheus")
        return {}
    references = {"${%s}" % datasource[0]["name"], "$" + datasource[0]["name"]}

    def uses_variable(ref):
        return isinstance(ref, dict) and ref.get("uid") in references

    instance = [v for v in variables if v.get("name") == "instance"]
    if len(instance) != 1 or not uses_variable(instance[0].get("datasource")):
        problems.add("templating needs an instance variable querying the datasource variable")

    expressions = {}
    ids = set()
    for panel in panels_of(dashboard):
        where = f"panel {panel.get('id')!r} ({panel.get('title')!r})"
        if not isinstance(panel.get("id"), int) or panel["id"] in ids:
            problems.add(f"{where}: id missing or not unique")
        ids.add(panel.get("id"))
        grid = panel.get("gridPos", {})
        if not all(isinstance(grid.get(k), int) for k in ("x", "y", "w", "h")) or \
                grid["w"] < 1 or grid["x"] + grid["w"] > 24:
            problems.add(f"{where}: gridPos missing or outside the 24 columns")
        if panel.get("type") == "row":
            continue
        if not uses_variable(panel.get("datasource")):
            problems.add(f"{where}: datasource does not reference the datasource variable")
        targets = panel.get("targets")
        if not isinstance(targets, list) or not targets:
            problems.add(f"{where}: no targets")
            continue
        for target in targets:
            ref = target.get("refId")
            expr = target.get("expr")
            if not isinstance(expr, str) or not expr.strip() or not ref:
                problems.add(f"{where}: target {ref!r} has no expr or refId")
                continue
            if "datasource" in target and not uses_variable(target["datasource"]):
                problems.add(f"{where}: target {ref} does not use the datasource variable")
            record = f"dashboard:panel_{panel.get('id')}_{ref}"
            if record in expressions:
                problems.add(f"{where}: refId {ref} repeated")
            expressions[record] = substitute(expr, problems, f"{where} target {ref}")
    return expressions


def check_parses(promtool, expressions, problems):
    rules = {"groups": [{"name": "dashboard", "rules": [
        {"record": name, "expr": expr} for name, expr in expressions.items()]}]}
    with tempfile.NamedTemporaryFile("w", suffix=".yml", delete=False) as f:
        json.dump(rules, f)  # JSON is YAML
    try:
        run = subprocess.run([promtool, "check", "rules", f.name], capture_output=True, text=True)
    finally:
        os.unlink(f.name)
    if run.returncode != 0:
        problems.add("dashboard expressions do not parse:\n" + run.stdout + run.stderr)


def rule_expressions(path):
    """(kind, name, expr) of every rule in a rules file, read from its expr: fields."""
    lines = open(path, encoding="utf-8").read().splitlines()
    found = []
    kind = name = None
    i = 0
    while i < len(lines):
        line = lines[i]
        head = re.match(r"\s*-?\s*(alert|record):\s*(\S+)", line)
        if head:
            kind, name = head.group(1), head.group(2)
        field = re.match(r"(\s*)expr:\s*(.*)$", line)
        i += 1
        if not field:
            continue
        value = field.group(2).strip()
        if value in ("|", "|-", ">", ">-"):
            indent = len(field.group(1))
            body = []
            while i < len(lines) and (not lines[i].strip() or
                                      len(lines[i]) - len(lines[i].lstrip()) > indent):
                body.append(lines[i].strip())
                i += 1
            value = " ".join(body)
        elif value[:1] in "'\"":
            value = value[1:-1]
        found.append((kind, name, value))
    return found


def promtool_rule_count(promtool, path, problems):
    run = subprocess.run([promtool, "check", "rules", path], capture_output=True, text=True)
    if run.returncode != 0:
        problems.add(f"{path} does not pass promtool check rules:\n{run.stdout}{run.stderr}")
        return None
    found = re.search(r"SUCCESS: (\d+) rules found", run.stdout)
    return int(found.group(1)) if found else None


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def scrape_in_sandbox(scenario, command):
    """Runs COMMAND (which ends by running the exporter) in the sandbox on SCENARIO, with a
    configuration file that sets a free port, and returns the first metrics body it serves (None
    when none came within a minute) and what it wrote on standard error."""
    port = free_port()
    with tempfile.TemporaryDirectory() as work:
        config = os.path.join(work, "exporter.yaml")
        with open(config, "w") as f:
            f.write(f"port: {port}\n")
        log = open(os.path.join(work, "stderr"), "w+")
        process = subprocess.Popen(
            [SANDBOX, "--file", f"/etc/tavix-exporter/morvane-exporter.yaml={config}", scenario,
             "--", *command], stdout=subprocess.DEVNULL, stderr=log)
        body = None
        try:
            # Start-up wait: the exporter answers once it listens.
            deadline = time.monotonic() + 60
            while body is None and process.poll() is None and time.monotonic() < deadline:
                try:
                    with urllib.request.urlopen(f"http://127.0.0.1:{port}/metrics") as answer:
                        body = answer.read().decode()
                except OSError:
                    time.sleep(0.1)
        finally:
            if process.poll() is None:
                process.send_signal(signal.SIGTERM)
                try:
                    process.wait(timeout=30)
                except subprocess.TimeoutExpired:
                    process.kill()
                    process.wait()
        log.seek(0)
        return body, log.read()


def served_metrics(exporter, scenario, problems):
    """The exposition the exporter serves in the sandbox on one scenario ("" when none)."""
    body, stderr = scrape_in_sandbox(scenario, [exporter])
    if body is None:
        problems.add(f"exporter on scenario {scenario} served no metrics:\n{stderr}")
        return ""
    return body


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--exporter", required=True)
    parser.add_argument("--dashboard", required=True)
    parser.add_argument("--rules", nargs="+", required=True)
    parser.add_argument("--scenario", nargs="+", required=True)
    parser.add_argument("--promtool", default="promtool")
    args = parser.parse_args()
    problems = Problems()
    if shutil.which(args.promtool) is None:
        print(f"{args.promtool} not found: install the prometheus package")
        return 1

    try:
        dashboard = json.load(open(args.dashboard, encoding="utf-8"))
    except (OSError, ValueError) as error:
        print(f"{args.dashboard}: {error}")
        return 1
    expressions = check_dashboard(dashboard, problems)
    if expressions:
        check_parses(args.promtool, expressions, problems)

    served = {}
    for scenario in args.scenario:
        for name, labels in served_series(served_metrics(args.exporter, scenario, problems)).items():
            for label, values in labels.items():
                served.setdefault(name, {}).setdefault(label, set()).update(values)
            served.setdefault(name, {})
    known = {"up"} | set(served)
    rules = []
    for path in args.rules:
        found = rule_expressions(path)
        count = promtool_rule_count(args.promtool, path, problems)
        if count is not None and count != len(found):
            problems.add(f"{path}: read {len(found)} expressions, promtool finds {count} rules")
        rules += [(f"{path} {kind} {name}", expr) for kind, name, expr in found]
        known |= {name for kind, name, _ in found if kind == "record"}

    uses = [(f"dashboard {record}", expr) for record, expr in expressions.items()] + rules
    for where, expr in uses:
        for name in sorted(metric_names(expr) - known):
            problems.add(f"{where}: metric {name} is neither served nor recorded")
        check_matchers(where, expr, served, problems)

    for text in problems.items:
        print(text)
    print(f"{len(uses)} expressions checked against {len(known)} metric names; "
          f"{len(problems.items)} problem(s)")
    return 1 if problems.items else 0


if __name__ == "__main__":
    sys.exit(main())
