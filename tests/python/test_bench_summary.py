"""The benchmark driver reads the ratio columns of tables it knows nothing else about."""

import importlib.util
from pathlib import Path

spec = importlib.util.spec_from_file_location("summary", Path(__file__).parents[2] / "bench" / "summary.py")
summary = importlib.util.module_from_spec(spec)
spec.loader.exec_module(summary)

OUTPUT = """\
model: 20 objective terms; one deep copy: 0.1 ms

workload                    passes     ms/run  us/extra pass   vs 1 pass
run of do-nothing passes         1      0.123          0.000        1.00
run of do-nothing passes        16      0.323          0.013        2.63
object   step    form       items    ns/item   ratio
model    encode  zstd        1000       55.3
model    encode  zstd     1000000       56.1    1.02   (stored: 12.0% of the record)
workload                          size     ns/item   ratio
PyVariable(binary)              100000        2389
PyVariable(binary)             1000000        2643    1.11
workload   nonzeros     ns/nonzero    ratio
lp          1000000           12.0
lp                                     0.95
workload                                     terms     ns/term  vs dimod
BQM to_vx, 10^6 terms                      1000000        12.5      0.31
workload                         items   ns/item   ratio
1.5 * x                        1000000       118    0.99
push 150 values + aggregate     100000      5515    1.09
"""


def test_ratios_are_read_under_their_column():
    assert summary.read_ratios(OUTPUT) == [
        ("run of do-nothing passes", "1", "vs 1 pass", "1.00"),
        ("run of do-nothing passes", "16", "vs 1 pass", "2.63"),
        ("model encode zstd", "1000000", "ratio", "1.02"),
        ("PyVariable(binary)", "1000000", "ratio", "1.11"),
        ("lp", "", "ratio", "0.95"),
        ("BQM to_vx, 10^6 terms", "1000000", "vs dimod", "0.31"),
        ("1.5 * x", "1000000", "ratio", "0.99"),
        ("push 150 values + aggregate", "100000", "ratio", "1.09"),
    ]


def test_output_without_a_ratio_column_gives_nothing():
    assert summary.read_ratios("workload  size  ns/item\nx  10  5\n") == []
