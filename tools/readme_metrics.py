#!/usr/bin/env python3
"""readme_metrics.py README HEADER: the metric rows of the README's tables as a C++ header.

The man page lists the metrics from the same table the README shows, so the two cannot drift:
each row whose first cell names `morvane_*` or `process_*` metrics becomes one line
"NAMES<TAB>TYPE<TAB>MEANING" (Markdown code marks dropped) of the text kReadmeMetrics.
"""
import re
import sys

readme, header = sys.argv[1], sys.argv[2]
rows = []
for line in open(readme, encoding="utf-8"):
    line = line.strip()
    if not line.startswith("|"):
        continue
    cells = [cell.strip() for cell in line[1:-1].split("|")]
    if len(cells) < 4 or not re.match(r"`(morvane|process)_", cells[0]):
        continue
    names, kind = cells[0], cells[1]
    meaning = cells[3]  # the meaning, or the value, column
    rows.append("\t".join(c.replace("`", "") for c in (names, kind, meaning)))
text = "\n".join(rows)
if ")morvane\"" in text:
    sys.exit("readme_metrics: the table holds the raw string's end mark")
with open(header, "w", encoding="utf-8") as out:
    out.write("// Written at build time by tools/readme_metrics.py from README.md.\n#pragma once\n\n"
              "#include <string_view>\n\n"
              f"inline constexpr std::string_view kReadmeMetrics = R\"morvane({text})morvane\";\n")
