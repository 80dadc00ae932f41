"""Runs every benchmark and prints one summary table of their ratios.

Usage: summary.py BENCH_BINARY_DIR [BENCH_SOURCE_DIR]

Runs each executable in BENCH_BINARY_DIR and each `*.py` beside this script
(this one and the shared modules, whose names start with "_", excepted),
passing their output through, then prints one line per ratio found. A
benchmark needs no cooperation: any table whose header names a column
"ratio" (the scaling ratio: time per item at the larger size over time per
item at the smaller one) or "vs <something>" (our time over that of another
library or of a reference workload; every benchmark prints it this way
round) is read, the value of a row being the number printed under that
column's right edge. A benchmark without such a column, or one that fails,
still gets a line.
"""

import os
import re
import subprocess
import sys
from pathlib import Path

RATIO_HEADER = re.compile(r"\bratio\b|\bvs \S+(?: \S+)*?(?=\s{2,}|\s*$)")
NUMBER = re.compile(r"[-+]?(?:\d+\.?\d*|\.\d+)(?:[eE][-+]?\d+)?")


def is_number(token: str) -> bool:
    return NUMBER.fullmatch(token) is not None


def ratio_columns(header: str):
    """(column name, column of its last character) for each ratio column."""
    return [(match.group(0), match.end() - 1) for match in RATIO_HEADER.finditer(header)]


def is_header(line: str) -> bool:
    tokens = line.split()
    return bool(tokens) and tokens[0] == "workload" or bool(re.search(r"\bratio\b", line))


def token_at(line: str, column: int):
    for match in re.finditer(r"\S+", line):
        if match.start() <= column < match.end():
            return match
    return None


def describe(line: str, header_ends):
    """The row's label and its size: the size is the first number that ends
    under the end of a header word (numbers are right-aligned under their
    column names), so numbers inside a label ("1.5 * x") stay in the label."""
    for match in re.finditer(r"\S+", line):
        if is_number(match.group(0)) and match.end() in header_ends:
            return " ".join(line[: match.start()].split()), match.group(0)
    return " ".join(line.split()), ""


def read_ratios(output: str):
    """(workload, size, column name, value) for every ratio printed in `output`."""
    found = []
    columns = []
    header_ends = set()
    for line in output.splitlines():
        if is_header(line):
            columns = ratio_columns(line)
            # The first word names the left-aligned label column.
            header_ends = {match.end() for match in re.finditer(r"\S+", line)}
            header_ends.discard(re.search(r"\S+", line).end())
            continue
        for name, column in columns:
            value = token_at(line, column)
            if value is None or not is_number(value.group(0)):
                continue
            label, size = describe(line[: value.start()], header_ends)
            found.append((label, size, name, value.group(0)))
    return found


def benchmarks(binary_dir: Path, source_dir: Path):
    here = Path(__file__).resolve()
    if binary_dir.is_dir():
        for path in sorted(binary_dir.iterdir()):
            if path.is_file() and os.access(path, os.X_OK):
                yield path.name, [str(path)]
    # Modules named with a leading underscore are shared code, not benchmarks.
    for path in sorted(source_dir.glob("*.py")):
        if path.resolve() != here and not path.name.startswith("_"):
            yield path.stem, [sys.executable, str(path)]


def run(command):
    """Runs one benchmark, echoing its output; returns (output, exit code)."""
    process = subprocess.Popen(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    lines = []
    for line in process.stdout:
        sys.stdout.write(line)
        sys.stdout.flush()
        lines.append(line)
    return "".join(lines), process.wait()


def summary_lines(rows):
    header = ("benchmark", "workload", "size", "column", "value")
    widths = [max(len(str(row[i])) for row in [header, *rows]) for i in range(len(header))]
    lines = []
    for row in [header, *rows]:
        cells = [str(cell).ljust(width) if i < 2 else str(cell).rjust(width)
                 for i, (cell, width) in enumerate(zip(row, widths))]
        lines.append("  ".join(cells).rstrip())
    lines.insert(1, "-" * len(lines[0]))
    return lines


def main(argv):
    if len(argv) < 2:
        print(__doc__.strip().splitlines()[2], file=sys.stderr)
        return 2
    binary_dir = Path(argv[1])
    source_dir = Path(argv[2]) if len(argv) > 2 else Path(__file__).resolve().parent
    rows = []
    failed = 0
    for name, command in benchmarks(binary_dir, source_dir):
        print(f"\n=== {name}", flush=True)
        output, code = run(command)
        if code != 0:
            failed += 1
            rows.append((name, f"failed (exit {code})", "", "", ""))
            continue
        ratios = read_ratios(output)
        if not ratios:
            rows.append((name, "(no ratio column)", "", "", ""))
        for label, size, column, value in ratios:
            rows.append((name, label, size, column, value))
    print("\n=== summary (ratio: time per item at the larger size over the smaller;"
          " vs X: our time over X's, below 1.0 is faster than X)")
    print("\n".join(summary_lines(rows)))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
