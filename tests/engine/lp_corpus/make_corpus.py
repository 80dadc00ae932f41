"""Writes the texts of the LP reader's corpus (corpus.txt beside this file).

The corpus holds the LP texts of the test suite (string literals of the LP
and MPS tests, as they stand and placed in each part of a file), names and
numbers of many spellings in every place they can stand, every section
header in several letter cases, generated files of several shapes, and
mutations of them (bad lines). What the reader makes of each text is
recorded by the program lp_corpus_record with the reader of the day:

    python3 tests/engine/lp_corpus/make_corpus.py
    cmake --build build/engine --target lp_corpus_record
    build/engine/tests/engine/lp_corpus_record tests/engine/lp_corpus/corpus.txt

after which the engine test lp_corpus_test.cpp compares every reading with
the record. Texts holding a byte order mark are left out. Run by hand; the
output is deterministic.
"""

import ast
import random
import struct
from pathlib import Path

HERE = Path(__file__).resolve().parent
ROOT = HERE.parents[2]
BOM = "\ufeff".encode()

CPP_SOURCES = [
    "tests/engine/lp_reader_test.cpp",
    "tests/engine/lp_model_test.cpp",
    "tests/engine/fuzz_translate_test.cpp",
    "tests/engine/mps_reader_test.cpp",
    "tests/engine/mps_model_test.cpp",
    "tests/engine/text_file_test.cpp",
]
PY_SOURCES = [
    "tests/python/test_lp_mps.py",
    "tests/python/test_lp_mps_peers.py",
    "tests/python/test_conformance.py",
]

# ---------------------------------------------------------------- literals

SIMPLE_ESCAPES = {"n": 10, "r": 13, "t": 9, "\\": 92, '"': 34, "'": 39, "0": 0, "a": 7, "b": 8, "f": 12, "v": 11,
                  "?": 63}


def decode_cpp_literal(body):
    out = bytearray()
    i = 0
    while i < len(body):
        c = body[i]
        if c != "\\":
            out += c.encode()
            i += 1
            continue
        e = body[i + 1]
        if e == "x":
            j = i + 2
            while j < len(body) and body[j] in "0123456789abcdefABCDEF":
                j += 1
            out.append(int(body[i + 2:j], 16) & 0xFF)
            i = j
        elif e in "01234567":
            j = i + 1
            while j < len(body) and j < i + 4 and body[j] in "01234567":
                j += 1
            out.append(int(body[i + 1:j], 8) & 0xFF)
            i = j
        else:
            out.append(SIMPLE_ESCAPES[e])
            i += 2
    return bytes(out)


def cpp_literals(source):
    """The string literals of C++ source, adjacent ones joined."""
    found = []
    joined = None
    i = 0
    n = len(source)
    while i < n:
        c = source[i]
        if source.startswith("//", i):
            i = source.find("\n", i)
            i = n if i < 0 else i
            continue
        if source.startswith("/*", i):
            i = source.find("*/", i) + 2
            continue
        if c == "'":
            j = i + 1
            while source[j] != "'":
                j += 2 if source[j] == "\\" else 1
            i = j + 1
            joined = None
            continue
        if c == 'R' and source.startswith('R"', i) and not (source[i - 1].isalnum() or source[i - 1] == "_"):
            open_end = source.index("(", i)
            delimiter = source[i + 2:open_end]
            close = source.index(")" + delimiter + '"', open_end)
            value = source[open_end + 1:close].encode()
            i = close + len(delimiter) + 2
        elif c == '"':
            j = i + 1
            while source[j] != '"':
                j += 2 if source[j] == "\\" else 1
            value = decode_cpp_literal(source[i + 1:j])
            i = j + 1
        else:
            if not c.isspace():
                joined = None
            i += 1
            continue
        if joined is not None:
            found[-1] += value
        else:
            found.append(value)
        joined = True
    return found


def py_literals(source):
    found = []
    for node in ast.walk(ast.parse(source)):
        if isinstance(node, ast.Constant) and isinstance(node.value, (str, bytes)):
            value = node.value if isinstance(node.value, bytes) else node.value.encode("utf-8", "surrogatepass")
            found.append(value)
    return found


def suite_literals():
    """(literal, whether it comes from an LP test) for each distinct literal."""
    seen = set()
    literals = []

    def note(values, lp):
        for value in values:
            if value not in seen:
                seen.add(value)
                literals.append((value, lp))

    for name in CPP_SOURCES:
        source = "".join(line for line in (ROOT / name).read_text().splitlines(True) if not line.startswith("#"))
        note(cpp_literals(source), "mps" not in name)
    for name in PY_SOURCES:
        note(py_literals((ROOT / name).read_text()), "conformance" not in name)
    return literals


def placed(piece):
    """A literal in each part of a file where text can stand."""
    return [
        b"min\n " + piece + b"\nend",
        b"st\n c: " + piece + b" >= " + piece + b"\nend",
        b"bounds\n " + piece + b"\ngen\n " + piece + b"\nend",
    ]


# ---------------------------------------------------------------- spellings

NAMES = [
    "x", "y", "z1", "X", "x_1", "ab_c", "x10", "x2", "e", "E", "e1", "E5x", "ex", "free", "FREE", "Free", "inf",
    "infinity", "nan", "NaN", "infx", "nanny", "end", "st", "min", "max", "bounds", "bin", "gen", "sos", "semi",
    "x" * 120, "a" + "_" * 5 + "b", "Z9_9z",
    "\u00e9t\u00e9", "\u00aa\u00b2", "\u00b5", "stra\u00dfe", "\u017ft", "\u03b1\u03b2", "\u0436\u0443\u043a",
    "\u53d8\u91cf", "\ud55c\uae00", "x\u00b2", "x\u2460", "x\u216b", "x\u0663", "\u216bx", "\U0001d465",
    "\u0915\u094d\u0937", "\u0915\u093e", "x\u0301", "\u0130", "\u0131", "\u1e9e", "\u01c5x",
]
# Names the model takes, for whole files.
MODEL_NAMES = [name for name in NAMES[:34] if name.isascii() and not name.lower().startswith(("inf", "nan"))]
# Names that only the bounds and type lists can hold, and not all of them
# the model.
LIST_NAMES = ["b.1", "x,y", "a(1)", "f(1,2)", "3x", "_x", "x:y", "x[1]", "-x", "+x", "\u00a9", "x\\y", "inf5",
              "nan_x", "\u2028x"]

NUMBERS = [
    "0", "1", "2", "-3", "+4", "0001", "00", "007.50", "2.5", ".5", "5.", "0.", ".0", "1e3", "1E3", "1e+3", "1e-3",
    "1.5e-7", "2.5E3", "-2.5e1", "+.5e+2", "1e0", "1e-0", "1e400", "-1e400", "1e-400", "-1e-400", "1e308",
    "1.7976931348623157e308", "1.7976931348623158e308", "1.7976931348623159e308", "2.2250738585072011e-308",
    "2.2250738585072014e-308", "4.9e-324", "5e-324", "2.4703282292062327e-324", "2.4703282292062328e-324",
    "9007199254740993", "9007199254740992.5", "18446744073709551616", "0.1", "0.30000000000000004",
    "123456789012345678901234567890", "0." + "0" * 30 + "1", "1" + "0" * 40 + ".0e-40",
    "3" * 60, "0." + "3" * 60, "7" * 400 + "e-400", "1" + "0" * 800, "0e999999999999", "1e999999999999",
    "1e-999999999999", "1e2147483648", "inf", "Inf", "-inf", "+INF", "infinity", "-Infinity", "nan", "NaN", "-nan",
]
BAD_NUMBERS = ["1.2.3", ".", "..", "1e", "1e+", "2e", "2ex", "1.0D2", "1,5", "0x10", "--5", "+-5", "5e5e5", "1_000"]


def random_number(rng):
    kind = rng.randrange(8)
    if kind == 0:
        return str(rng.randrange(0, 10 ** rng.randrange(1, 12)))
    if kind == 1:
        return f"{rng.uniform(-1000, 1000):.{rng.randrange(0, 18)}f}"
    if kind == 2:
        return f"{rng.uniform(-10, 10):.{rng.randrange(1, 25)}e}"
    if kind == 3:
        value = struct.unpack("<d", rng.getrandbits(64).to_bytes(8, "little"))[0]
        return repr(value) if value == value else "1"
    if kind == 4:
        digits = "".join(rng.choice("0123456789") for _ in range(rng.randrange(15, 40)))
        point = rng.randrange(len(digits) + 1)
        return digits[:point] + "." + digits[point:] + f"e{rng.randrange(-330, 310)}"
    if kind == 5:
        return "".join(rng.choice("0123456789") for _ in range(rng.randrange(1, 25)))
    if kind == 6:
        return rng.choice(NUMBERS)
    return f"{rng.choice(['', '.', '0.'])}{rng.randrange(1, 99999)}{rng.choice(['', 'e', 'E'])}" + (
        f"{rng.choice(['', '+', '-'])}{rng.randrange(0, 400)}")


HEADERS = {
    "objective": ["Minimize", "Maximize", "MINIMIZE", "maximize", "Min", "MAX", "minimum", "Maximum", "mInImIzE",
                  "max\u0131m\u0131ze", "m\u0131n"],
    "constraints": ["Subject To", "SUBJECT TO", "subject to", "Such That", "st", "ST", "s.t.", "S.T.",
                    "\u017ft", "\u017fubject to", "SuBjEcT tO"],
    "bounds": ["Bounds", "BOUNDS", "bound", "Bound"],
    "generals": ["Generals", "GENERALS", "general", "Gen", "Integers", "integer", "INTEGER"],
    "binaries": ["Binaries", "BINARIES", "binary", "Bin", "b\u0131nar\u0131es"],
    "end": ["End", "END", "end", "eNd"],
    "unsupported": ["SOS", "sos", "semi", "Semi-Continuous", "SEMIS", "G.C.", "Scenario", "User Cuts",
                    "Lazy Constraints", "multi-objectives", "General Constraint", "General Constraints", "\u017fos"],
    "not": ["Minimise", "bin\u0430ry", "binar\u0130es",
            "subject  to", "subjectto", "integers2", "free", "subject", "Min:", "st:", "End.",
            "Bounds x", "BOUNDS\u00a0", "\u00a0Bounds", "\tBounds\t", "Bounds \\ c", "Bounds\r"],
}

SPACES = [" ", " ", " ", "", "  ", "\t", "\u00a0", "\u2003", "\u3000"]
OPERATORS = ["<=", ">=", "=", "==", "<", ">", "=<", "=>", "<==", "< =", "<<", ">>"]


def sp(rng, plain=0.97):
    return " " if rng.random() < plain else rng.choice(SPACES)


def term(rng, names, numbers=True):
    name = rng.choice(names)
    kind = rng.randrange(10)
    coefficient = random_number(rng) if numbers and rng.random() < 0.3 else str(rng.randrange(1, 20))
    if kind < 4:
        return f"{coefficient} {name}"
    if kind == 4:
        return f"{coefficient}{name}" if not coefficient[-1:].isalpha() else f"{coefficient} {name}"
    if kind == 5:
        return name
    if kind == 6:
        return f"{coefficient} * {name}"
    if kind == 7:
        return f"[ {coefficient} {name} * {rng.choice(names)} + {name} ^ 2 ]{rng.choice(['/2', ' / 2', ''])}"
    if kind == 8:
        return f"{name} ^ 2"
    return f"{coefficient} {name} {rng.choice(names)}"


def expression(rng, names, count, clean=True):
    parts = []
    for k in range(count):
        sign = rng.choice(["+", "-"]) if k else rng.choice(["", "", "-", "+"])
        parts.append((sign + (" " if rng.random() < 0.7 else "") if sign else "") + term(rng, names, not clean))
    return (" " if clean else sp(rng)).join(parts)


def bound_line(rng, name, clean=True):
    value = lambda: rng.choice(["0", "1", "-1", "2.5", "10", "-inf", "inf", "+inf", "1e30", "-1e30", "3", "-5"]) \
        if clean or rng.random() < 0.6 else random_number(rng)  # noqa: E731
    forms = [
        f"{name} <= {value()}", f"{name} >= {value()}", f"{value()} <= {name} <= {value()}", f"{name} free",
        f"{name} FREE", f"{name} = {value()}", f"{value()} >= {name}", f"{value()} <= {name}",
        f"-inf <= {name} <= +inf", f"{name} >= -Infinity", f"{name}<={value()}", f"{value()}<={name}<={value()}",
        f"{name} =< {value()}", f"{name} => {value()}",
    ]
    return rng.choice(forms[:12] if clean else forms)


def model_text(rng, names, rows, width, clean=True, crlf=False):
    """A whole file: objective, rows of `width` terms, bounds, type lists."""
    lines = []
    if rng.random() < 0.5:
        lines.append("\\ Problem name: " + rng.choice(["p", "my model", "m:1", "\u00e9", ""]))
    lines.append(rng.choice(HEADERS["objective"]))
    objective = expression(rng, names, max(1, width), clean)
    lines.append(f" {rng.choice(['obj: ', 'obj:', '', 'cost : '])}{objective}")
    lines.append(rng.choice(HEADERS["constraints"]))
    for r in range(rows):
        label = rng.choice([f"c{r}: ", f"r_{r}:", "", f"row{r} : "])
        body = expression(rng, names, width, clean)
        op = rng.choice(OPERATORS[:6] if clean or rng.random() < 0.9 else OPERATORS)
        rhs = rng.choice(["1", "0", "-2.5", "1e3", str(rng.randrange(100))]) if clean else random_number(rng)
        split = rng.randrange(4)
        if split == 0:
            lines.append(f" {label}{body} {op} {rhs}")
        elif split == 1:
            lines += [f" {label}{body}", f" {op} {rhs}"]
        elif split == 2:
            lines += [f" {label}{body} {op}", f" {rhs}"]
        else:
            half = body.split(" + ")
            lines += [f" {label}" + " + ".join(half[: len(half) // 2 + 1])]
            lines += ([" + " + " + ".join(half[len(half) // 2 + 1:])] if len(half) > 1 else []) + [f" {op} {rhs}"]
        if rng.random() < 0.1:
            lines.append("\\ a comment " + rng.choice(["", "<= 5", "Problem"]))
        if rng.random() < 0.05:
            lines.append("")
    lines.append(rng.choice(HEADERS["bounds"]))
    for name in rng.sample(names, k=min(len(names), rng.randrange(len(names) + 1))):
        lines.append(" " + bound_line(rng, name, clean))
    if rng.random() < 0.7:
        lines.append(rng.choice(HEADERS["generals"]))
        lines.append(" " + " ".join(rng.sample(names, k=rng.randrange(1, min(4, len(names)) + 1))))
    if rng.random() < 0.5:
        lines.append(rng.choice(HEADERS["binaries"]))
        lines.append(" " + " ".join(rng.sample(names, k=rng.randrange(1, min(3, len(names)) + 1))))
    if rng.random() < 0.8:
        lines.append(rng.choice(HEADERS["end"]))
    return ("\r\n" if crlf else "\n").join(lines) + rng.choice(["\n", "", "\n\n"])


# ---------------------------------------------------------------- mutations

MUTATION_PIECES = [
    "\n", " ", "\t", "\r", "\x00", "\u00a0", "\u2028", "\u0085", "\u3000", ":", "<=", ">=", "=", "<", ">", "+", "-",
    "*", "^", "^ 2", "^ 3", "(", ")", "[", "]", "] / 2", "/", "\\", ".", ",", "e", "E", "1e", "inf", "nan", "free",
    "End\n", "\nst\n", "\nBounds\n", "\nbin\n", "\nSOS\n", "\nmin\n", "x", "\u00e9", "\u017f", "0", "1.5", "#", "$",
    "\xff", "\u0301", "\U0001d465",
]


def mutate(rng, text):
    data = bytearray(text.encode("utf-8", "surrogateescape"))
    for _ in range(rng.randrange(1, 4)):
        if not data:
            break
        at = rng.randrange(len(data))
        kind = rng.randrange(5)
        if kind == 0:
            data[at] = rng.randrange(32, 127)
        elif kind == 1:
            piece = rng.choice(MUTATION_PIECES)
            data[at:at] = piece.encode("utf-8") if piece != "\xff" else b"\xff"
        elif kind == 2:
            del data[at:at + rng.randrange(1, 8)]
        elif kind == 3:
            start = data.rfind(b"\n", 0, at) + 1
            stop = data.find(b"\n", at)
            stop = len(data) if stop < 0 else stop
            data[start:start] = data[start:stop] + b"\n"
        else:
            start = data.rfind(b"\n", 0, at) + 1
            stop = data.find(b"\n", at)
            stop = len(data) if stop < 0 else stop + 1
            del data[start:stop]
    return bytes(data)


# ---------------------------------------------------------------- corpus


def corpus():
    rng = random.Random(20240535)
    texts = []  # (named_no_file, bytes)

    def add(text, named_no_file=False):
        data = text if isinstance(text, bytes) else text.encode("utf-8", "surrogateescape")
        texts.append((named_no_file, data))

    # The suite's literals, as they stand and placed in a file.
    for literal, lp in suite_literals():
        add(literal)
        if lp and len(literal) <= 40 and b"\n" not in literal:
            for text in placed(literal):
                add(text)

    # Names in every place.
    for name in NAMES + LIST_NAMES:
        add(f"Minimize\n obj: 2 {name} + 3 y\nSubject To\n c1: {name} + y <= 4\n {name}: y >= 1\nEnd\n")
        add(f"Minimize\n {name} ^ 2 + [ {name} * y ] / 2\nEnd\n")
        add(f"Minimize\n x\nBounds\n {name} <= 5\n -2 <= {name}\n{name} free\nEnd\n")
        add(f"Minimize\n x\nBounds\n 0 <= {name} <= 1\nGenerals\n {name}\nEnd\n")
        add(f"Minimize\n x\nBinaries\n {name} x\nEnd\n")
        add(f"Minimize\n 3{name} + 2.5{name}\nEnd\n")
        add(f"\\ Problem name: {name}\nMaximize\n x\nEnd\n")
        add(name, named_no_file=True)
        add(f" {name}\n", named_no_file=True)

    # Numbers in every place.
    for number in NUMBERS + BAD_NUMBERS:
        add(f"Minimize\n obj: {number} x + {number}\nEnd\n")
        add(f"Minimize\n x\nSubject To\n c1: x + y <= {number}\n c2: {number} x >= -{number}\nEnd\n")
        add(f"Minimize\n x\nBounds\n x <= {number}\n {number} <= y <= {number}\n z = {number}\nEnd\n")
        add(f"Minimize\n x\nBounds\n x >= {number}\nGenerals\n x\nEnd\n")
        add(f"Minimize\n x\nBounds\n x <= {number}\nBinaries\n x\nEnd\n")
        add(f"Minimize\n x ^ {number} + {number} ^ 2 y + 2 ^ {number}\nEnd\n")
        add(f"Minimize\n [ {number} x * y ] / 2\nEnd\n")
    for _ in range(300):
        number = random_number(rng)
        add(f"Minimize\n {number} x\nSubject To\n c: x >= {number}\nBounds\n x <= {number}\nEnd\n")

    # Every header, and lines that only look like one.
    for section, spellings in HEADERS.items():
        for header in spellings:
            add(f"{header}\n x + y\nEnd\n")
            add(f"Minimize\n x\n{header}\n c1: x + y <= 1\nEnd\n")
            add(f"Minimize\n x\n{header}\n x <= 1\nEnd\n")
            add(f"Minimize\n x\n{header}\n x y\nEnd\n")
            add(f"Minimize\n x\n{header}\n\nEnd\n")
            add(f"Minimize\n x\n{header} \\ comment\n x\nEnd\n")
            add(f"Minimize\n x\n{header}:\n c: x >= 1\nEnd\n")
            add(f"{header}")

    # Operators, spaces and lines around constraints.
    for op in OPERATORS:
        for space in SPACES:
            add(f"Minimize\n x\nSubject To\n c1:{space}x{space}+{space}y{space}{op}{space}2\nEnd\n")
        add(f"Minimize\n x\nSubject To\n c1: x + y {op}\n 2\n c2: x\n {op} 3\nEnd\n")
        add(f"Minimize\n x\nBounds\n x {op} 2\n 1 {op} y {op} 3\nEnd\n")

    # Whole files of several shapes, clean and with varied spellings.
    for k in range(450):
        names = rng.sample(MODEL_NAMES, k=rng.randrange(1, 12))
        add(model_text(rng, names, rng.randrange(0, 8), rng.randrange(1, 6), clean=k % 3 != 0, crlf=k % 7 == 0))
    for k in range(4):
        names = [f"x{i}" for i in range(100)]
        add(model_text(rng, names, 40, 10, clean=k % 2 == 0))

    # Bad lines: mutations of whole files.
    for k in range(1000):
        names = rng.sample(MODEL_NAMES + NAMES[34:], k=rng.randrange(1, 6))
        add(mutate(rng, model_text(rng, names, rng.randrange(0, 4), rng.randrange(1, 4), clean=k % 3 != 0)))

    unique = []
    seen = set()
    for named_no_file, data in texts:
        if BOM in data or (named_no_file, data) in seen:
            continue
        seen.add((named_no_file, data))
        unique.append((named_no_file, data))
    return unique


def escape(data):
    """One line: printable characters as they stand, other bytes as \\xHH
    (\\n, \\r, \\t and \\\\ for the usual four)."""
    out = []
    for ch in data.decode("utf-8", "surrogateescape"):
        if ch == "\\":
            out.append("\\\\")
        elif ch == "\n":
            out.append("\\n")
        elif ch == "\r":
            out.append("\\r")
        elif ch == "\t":
            out.append("\\t")
        elif "\udc80" <= ch <= "\udcff":
            out.append(f"\\x{ord(ch) - 0xDC00:02X}")
        elif ch.isprintable():
            out.append(ch)
        else:
            out.extend(f"\\x{b:02X}" for b in ch.encode())
    return "".join(out)


def main():
    lines = [
        "# The LP reader's corpus: a text per 'T' line (read as given where a file name could stand"
        " when the line starts 'N'),",
        "# each followed by what the reader made of it ('M' and the model, or 'E' and the error).",
        "# Texts by make_corpus.py, readings recorded by lp_corpus_record (record_corpus.cpp).",
    ]
    for named_no_file, data in corpus():
        lines.append(("N " if named_no_file else "T ") + escape(data))
    (HERE / "corpus.txt").write_text("\n".join(lines) + "\n", encoding="utf-8")


if __name__ == "__main__":
    main()
