"""PyLpTranslator and PyMpsTranslator: where the input comes from, text and
files out, errors, fresh environments, and round trips through both formats."""

import os
import subprocess
import sys

import pytest

from vexa_model import (
    PyCompressionError,
    PyDuplicateConstraintNameError,
    PyIllegalConstraintNameError,
    PyEnvironment,
    PyLpTranslator,
    PyModel,
    PyMpsTranslator,
    PySense,
    PyTranslationError,
    PyVariableNamesError,
    PyVariableNotExistingError,
    PyBounds,
    PyUnbounded,
    PyVtype,
)

TRANSLATORS = [PyLpTranslator, PyMpsTranslator]

LP_TEXT = "\\ Problem name: small\nMaximize\n obj: 2 x + 3 y\nSubject To\n c1: x + y <= 4\nBounds\n y <= 3\nEnd\n"


def demo_model():
    m = PyModel("demo", PySense.Min, PyEnvironment())
    x = m.add_variable("x")
    y = m.add_variable("y", PyVtype.Integer, -5, 10)
    z = m.add_variable("z", PyVtype.Binary)
    w = m.add_variable("w", PyVtype.Real, PyUnbounded, PyUnbounded)
    v = m.add_variable("v", PyVtype.Real, PyUnbounded, 4)
    m.objective = 3 * x + 2 * y - z + x * x + 4 * x * y + 5
    m.add_constraint(x + y <= 10, "c1")
    m.add_constraint(2 * y - z >= 1, "c2")
    m.add_constraint(w - v == 0, "c3")
    m.add_constraint(x * y + 2 * z <= 8, "q1")
    return m


def test_text_file_and_path_inputs(tmp_path):
    from_text = PyLpTranslator.to_vx(LP_TEXT)
    assert from_text.name == "small" and from_text.sense == PySense.Max
    path = tmp_path / "small.lp"
    path.write_text(LP_TEXT)
    for given in (str(path), path):
        model = PyLpTranslator.to_vx(given)
        assert model.equal_contents(from_text)
    # A str that names nothing is the text itself, never an I/O error; text
    # without any section header is refused, and a file name is said to name
    # no file.
    missing = str(tmp_path / "missing.lp")
    with pytest.raises(PyTranslationError) as error:
        PyLpTranslator.to_vx(missing)
    assert str(error.value) == (
        f"translation error: No section header found in LP text, and no file named '{missing}' exists"
    )
    with pytest.raises(PyTranslationError) as error:
        PyLpTranslator.to_vx("hello world")
    assert str(error.value) == "translation error: No section header found in LP text"
    assert PyLpTranslator.to_vx("End").num_variables == 0


# As in LP: a str that names nothing is the text itself, and a file name is
# said to name no file.
@pytest.mark.parametrize(
    "given,message",
    [
        ("no/such/missing.mps", "No section header found in MPS text, and no file named 'no/such/missing.mps' exists"),
        ("hello world", "line 1: Unexpected content before first section: hello world"),
    ],
)
def test_mps_str_naming_no_file_is_said_to(given, message):
    with pytest.raises(PyTranslationError) as error:
        PyMpsTranslator.to_vx(given)
    assert str(error.value) == "translation error: " + message


# Editors may put a byte order mark before the first line of a text or file.
@pytest.mark.parametrize("translator", TRANSLATORS)
def test_a_leading_byte_order_mark_is_read_as_nothing(translator, tmp_path):
    text = translator.from_vx(demo_model())
    path = tmp_path / "marked"
    path.write_bytes(b"\xef\xbb\xbf" + text.encode())
    for given in ("\ufeff" + text, str(path), path):
        model = translator.to_vx(given)
        assert model.name == "demo" and model.equal_contents(demo_model())


@pytest.mark.parametrize("translator", TRANSLATORS)
def test_input_refusals(translator, tmp_path):
    with pytest.raises(TypeError, match="argument 'file'"):
        translator.to_vx(b"min\nEnd")
    with pytest.raises(PyCompressionError, match="Is a directory"):
        translator.to_vx(str(tmp_path))
    with pytest.raises(PyCompressionError, match="No such file or directory"):
        translator.to_vx(tmp_path / "missing")
    bad = tmp_path / "bad.txt"
    bad.write_bytes(b"NAME \xff\n")
    with pytest.raises(PyCompressionError) as error:
        translator.to_vx(str(bad))
    assert str(error.value) == "compression failed: stream did not contain valid UTF-8"
    fifo = tmp_path / "fifo"
    os.mkfifo(fifo)
    with pytest.raises(PyCompressionError) as error:
        translator.to_vx(str(fifo))
    assert str(error.value) == "compression failed: not a regular file"


@pytest.mark.parametrize("translator", TRANSLATORS)
def test_text_and_files_out(translator, tmp_path):
    m = demo_model()
    text = translator.from_vx(m)
    assert translator.from_vx(m, None) == text
    path = tmp_path / "out"
    path.write_text("earlier content that is longer than nothing" * 100)
    assert translator.from_vx(model=m, filepath=path) is None
    assert path.read_text() == text
    assert translator.from_vx(m, str(path)) is None
    with pytest.raises(PyTranslationError, match="No such file or directory"):
        translator.from_vx(m, tmp_path / "no" / "such")
    with pytest.raises(TypeError, match="argument 'model'"):
        translator.from_vx("not a model")
    with pytest.raises(TypeError, match="argument 'filepath'"):
        translator.from_vx(m, 3)


@pytest.mark.parametrize("translator", TRANSLATORS)
def test_round_trips(translator):
    m = demo_model()
    text = translator.from_vx(m)
    back = translator.to_vx(text)
    assert back.equal_contents(m) and m.equal_contents(back)
    assert translator.from_vx(translator.to_vx(translator.from_vx(back))) == translator.from_vx(back)


def test_translation_errors():
    with pytest.raises(PyTranslationError, match="Multiple objectives"):
        PyLpTranslator.to_vx("min\n a: x\n b: y\nEnd")
    with pytest.raises(PyTranslationError, match="No objective row found in MPS file"):
        PyMpsTranslator.to_vx("NAME m\n")
    with pytest.raises(PyIllegalConstraintNameError):
        PyMpsTranslator.to_vx("ROWS\n N obj\n L inflow\n")
    spin = PyModel("s", PySense.Min, PyEnvironment())
    spin.add_variable("s", PyVtype.Spin)
    with pytest.raises(PyTranslationError, match="LP files cannot contain variables of type SPIN"):
        PyLpTranslator.from_vx(spin)
    with pytest.raises(PyTranslationError, match="MPS files cannot contain variables of type Spin"):
        PyMpsTranslator.from_vx(spin)


@pytest.mark.parametrize("translator", TRANSLATORS)
def test_fresh_environment_each_time(translator):
    text = translator.from_vx(demo_model())
    with PyEnvironment() as active:
        first = translator.to_vx(text)
        second = translator.to_vx(text)
        assert active.num_variables == 0
    assert first.environment.id != second.environment.id
    assert first.equal_contents(second)


def test_classes_cannot_be_made_or_subclassed():
    for translator in TRANSLATORS:
        assert translator.to_vx.__text_signature__ == "(file)" and translator.to_vx.__doc__ is None
        assert translator.from_vx.__text_signature__ == "(model, filepath=None)"
        with pytest.raises(TypeError):
            translator()
        with pytest.raises(TypeError):
            type("Sub", (translator,), {})


PEERS = [(PyLpTranslator, ".lp"), (PyMpsTranslator, ".mps")]


def peer_model(sense, quadratic):
    m = PyModel("knap", sense, PyEnvironment())
    a = m.add_variable("a", PyVtype.Binary)
    b = m.add_variable("b", PyVtype.Binary)
    c = m.add_variable("c", PyVtype.Integer, 0, 3)
    d = m.add_variable("d", PyVtype.Real, 0, 2.5)
    e = m.add_variable("e", PyVtype.Real, 1, PyUnbounded)
    m.objective = 5 * a + 4 * b + 3 * c + d - e + (a * d if quadratic else 0)
    m.add_constraint(2 * a + 3 * b + c + d - e <= 6, "cap")
    m.add_constraint(a + b >= 1, "one")
    m.add_constraint(c - d == 1, "eq")
    return m


def same_model(read, original):
    """Peers do not carry the model name the same way; all else must match."""
    read.name = original.name
    return read.equal_contents(original) and original.equal_contents(read)


@pytest.mark.parametrize("translator,suffix", PEERS)
def test_highs_reads_our_files_and_we_read_its_files(translator, suffix, tmp_path, peer):
    highspy = peer("highspy")
    m = peer_model(PySense.Max, quadratic=False)
    path = tmp_path / ("ours" + suffix)
    translator.from_vx(m, path)
    h = highspy.Highs()
    h.setOptionValue("output_flag", False)
    assert h.readModel(str(path)) == highspy.HighsStatus.kOk
    h.run()
    # Brute force over the integer variables: c - d = 1 fixes d, and e is
    # the least that the capacity allows (at least 1).
    best = max(
        5 * av + 4 * bv + 3 * cv + (cv - 1) - max(1, 2 * av + 3 * bv + cv + (cv - 1) - 6)
        for av in (0, 1)
        for bv in (0, 1)
        for cv in range(1, 4)
        if av + bv >= 1
    )
    assert h.getInfo().objective_function_value == pytest.approx(best)
    own = tmp_path / ("highs" + suffix)
    h.writeModel(str(own))
    assert same_model(translator.to_vx(str(own)), m)


@pytest.mark.parametrize("translator,suffix", PEERS)
def test_highs_reads_quadratic_objectives(translator, suffix, tmp_path, peer):
    highspy = peer("highspy")
    m = peer_model(PySense.Min, quadratic=True)
    d = m.get_variable("d")
    m.objective = m.objective + d * d
    path = tmp_path / ("ours" + suffix)
    translator.from_vx(m, path)
    h = highspy.Highs()
    h.setOptionValue("output_flag", False)
    assert h.readModel(str(path)) == highspy.HighsStatus.kOk
    own = tmp_path / ("highs" + suffix)
    h.writeModel(str(own))
    assert same_model(translator.to_vx(str(own)), m)


@pytest.mark.parametrize("translator,suffix", PEERS)
def test_we_read_pulp_files(translator, suffix, tmp_path, peer):
    pulp = peer("pulp")
    # PuLP's MPS carries a maximising sense only in a comment: minimise here.
    m = peer_model(PySense.Min, quadratic=False)
    prob = pulp.LpProblem("knap", pulp.LpMinimize)
    a = prob.add_variable("a", cat="Binary")
    b = prob.add_variable("b", cat="Binary")
    c = prob.add_variable("c", 0, 3, cat="Integer")
    d = prob.add_variable("d", 0, 2.5)
    e = prob.add_variable("e", 1)
    prob += 5 * a + 4 * b + 3 * c + d - e
    prob += 2 * a + 3 * b + c + d - e <= 6, "cap"
    prob += a + b >= 1, "one"
    prob += c - d == 1, "eq"
    path = tmp_path / ("pulp" + suffix)
    (prob.writeLP if suffix == ".lp" else prob.writeMPS)(str(path))
    assert same_model(translator.to_vx(path), m)


def encoding_of(model):
    return bytes(model.encode())


@pytest.mark.parametrize("name", ["st", "ST", "end", "bin", "bounds", "Generals", "integer", "INTEGERS", "minimize",
                                  "sos", "semi"])
def test_lp_writer_refuses_variables_named_like_section_headers(name):
    m = PyModel("m", PySense.Min, PyEnvironment())
    v = m.add_variable(name, PyVtype.Binary)
    m.objective = 6 * v
    before = encoding_of(m)
    with pytest.raises(PyTranslationError) as error:
        PyLpTranslator.from_vx(m)
    assert str(error.value) == (
        f"translation error: cannot write the variable name '{name}' to an LP file: it reads as a section header"
    )
    assert encoding_of(m) == before
    # Constraint names end in a colon and read back.
    ok = PyModel("m", PySense.Min, PyEnvironment())
    x = ok.add_variable("x", PyVtype.Binary)
    ok.add_constraint(x <= 1, name)
    assert PyLpTranslator.to_vx(PyLpTranslator.from_vx(ok)).equal_contents(ok)


@pytest.mark.parametrize("vtype", [PyVtype.Binary, PyVtype.Integer])
@pytest.mark.parametrize("first,second",
                         [("such", "that"), ("Subject", "TO"), ("user", "cuts"), ("lazy", "constraints")])
def test_lp_type_lists_never_read_as_a_header_of_two_words(first, second, vtype):
    m = PyModel("m", PySense.Min, PyEnvironment())
    a, b = m.add_variable(first, vtype), m.add_variable(second, vtype)
    m.objective = a + 2 * b
    text = PyLpTranslator.from_vx(m)
    assert f"\n {first}\n{second}\n" in text
    assert PyLpTranslator.to_vx(text).equal_contents(m)


def test_mps_writer_refuses_a_constraint_named_like_the_objective_row():
    m = PyModel("m", PySense.Min, PyEnvironment())
    x = m.add_variable("x", PyVtype.Integer, 0, 10)
    m.objective = x
    m.add_constraint(x >= 8, "OBJ")
    with pytest.raises(PyTranslationError) as error:
        PyMpsTranslator.from_vx(m)
    assert str(error.value) == (
        "translation error: cannot write the constraint name 'OBJ' to an MPS file: it is the objective row's name"
    )
    ok = PyModel("m", PySense.Min, PyEnvironment())
    y = ok.add_variable("x", PyVtype.Integer, 0, 10)
    ok.objective = y
    ok.add_constraint(y >= 8, "obj")
    assert PyMpsTranslator.to_vx(PyMpsTranslator.from_vx(ok)).equal_contents(ok)


def test_mps_writer_refuses_a_model_name_that_would_not_read_back():
    m = PyModel("my model", PySense.Min, PyEnvironment())
    m.objective = m.add_variable("x")
    with pytest.raises(PyTranslationError) as error:
        PyMpsTranslator.from_vx(m)
    assert str(error.value) == (
        "translation error: cannot write the model name 'my model' to an MPS file: it holds white space"
    )


DOUBLED = "cannot write the objective term x * x to an MPS file: its doubled coefficient is not finite"
HALVED = "cannot write the term x * y of the constraint 'c1' to an MPS file: its halved coefficient is not exact"


# A square's objective coefficient is written doubled, a cross term's
# constraint coefficient halved on each side of the diagonal.
@pytest.mark.parametrize("objective,coefficient,message", [
    (True, 1e308, DOUBLED), (False, 5e-324, HALVED), (False, 1.5e-323, HALVED),
    (True, 8.988465674311579e307, None), (False, 1e-323, None),
])
def test_mps_writer_refuses_quadratic_coefficients_that_would_read_back_as_others(objective, coefficient, message):
    m = PyModel("m", PySense.Min, PyEnvironment())
    x, y = m.add_variable("x", PyVtype.Real), m.add_variable("y", PyVtype.Real)
    m.objective = x + y
    if objective:
        m.objective += coefficient * x * x
    else:
        m.add_constraint(coefficient * x * y + x <= 1, "c1")
    if message is None:
        back = PyMpsTranslator.to_vx(PyMpsTranslator.from_vx(m))
        assert back.equal_contents(m) and m.equal_contents(back)
        return
    before = encoding_of(m)
    with pytest.raises(PyTranslationError) as error:
        PyMpsTranslator.from_vx(m)
    assert str(error.value) == "translation error: " + message
    assert encoding_of(m) == before


def test_an_empty_model_name_is_written_to_mps_and_reads_back_unnamed():
    m = PyModel("", PySense.Min, PyEnvironment())
    m.objective = m.add_variable("x")
    # An LP file whose problem-name comment is empty reads as a model named "".
    read = PyLpTranslator.to_vx("\\ Problem name: \nMinimize\n obj: x\nEnd\n")
    assert read.name == ""
    for model in (m, read):
        text = PyMpsTranslator.from_vx(model)
        assert text.startswith("NAME          \n")
        back = PyMpsTranslator.to_vx(text)
        assert back.name == "unnamed"
        assert PyMpsTranslator.from_vx(back) == text.replace("NAME          \n", "NAME          unnamed\n")


@pytest.mark.parametrize(
    "text,message",
    [
        ("ROWS\n N obj\nCOLUMNS\n x obj 1 c9 1\n", "line 4: Unknown row 'c9': ROWS does not declare it"),
        ("NAME m\nROWS\n N obj\nQSECTION obj\n x x 1\n", "line 4: Unsupported section 'QSECTION'"),
        ("NAME m\nROWS\n N obj\nCOLUMNS\n x obj 1\nQMATRIX\n x x 1\n", "line 6: Unsupported section 'QMATRIX'"),
        ("NAME m\nROWS\n N obj\n E c\nCOLUMNS\n x c 1\nINDICATORS\n IF c x 1\n",
         "line 7: Unsupported section 'INDICATORS'"),
        ("ROWS\n N obj\n L c1\nCOLUMNS\n x c1 1\nRHS\n RHS1 c1 1 c2 4\n",
         "line 7: Unknown row 'c2': ROWS does not declare it"),
        ("ROWS\n N obj\n L c1\n G c1\nCOLUMNS\n x c1 1\n", "line 4: Duplicate row 'c1': ROWS declares it on line 3"),
        ("ROWS\n N obj\nCOLUMNS\n x obj 1,5\n", "line 4: Invalid coefficient: 1,5"),
        ("NAME m\nROWS\n N obj\nBOUNDS\n XX B x 1\n", "line 5: Invalid bound type: XX"),
        ("NAME m\nROWS\n N obj\n L c\nCOLUMNS\n x c 1\nBOUNDS\n BV B x\n UP B x 2\n",
         "line 9: Invalid upper bound for binary variable 'x'. Is 2, expected 1"),
    ],
)
def test_mps_refusals_name_the_line(text, message):
    with pytest.raises(PyTranslationError) as error:
        PyMpsTranslator.to_vx(text)
    assert str(error.value) == "translation error: " + message


@pytest.mark.parametrize(
    "text,message",
    [
        ("min\n x\nst\n c1: x + y\n >= abc\nEnd", "line 5: Invalid RHS value ' abc' for constraint 'c1: x + y >= abc'"),
        ("min\n x\n\nbounds\n x <= 1\n x = 1 = 2\nEnd",
         "line 6: invalid bounds with '3' parts, expected '2': x = 1 = 2"),
        ("min\n x + 2 y\n - 3 z % 2\nEnd", "line 3: Unexpected character: %"),
        ("min\n x\nst\n c1: [ x * y\n + y <= 1\nEnd", "line 4: Unclosed bracket: no ']' follows the '['"),
        ("min\n obj: [ x * y ] / 2.5 + x\nEnd", "line 2: Unexpected character: /"),
        ("min\n x\nst\n c1: [ x * y ]\n / 20 + x <= 1\nEnd", "line 5: Unexpected character: /"),
        ("min\n obj: [ [ x * y ] / 2 + z\nEnd", "line 2: Nested bracket: a '[' inside brackets"),
        ("min\n x\nst\n c1: x +\n y ] + z <= 1\nEnd", "line 5: Unopened bracket: the ']' closes no '['"),
        ("Minimize\n obj: x\nSubject To\n x + y\n", "line 4: unexpected rest in LP file:   x + y"),
        ("Minimize\n obj: x\nSubject To\n x + y\nEnd", "line 4: No comparison operator found in constraint: x + y"),
        ("max\n x\nbounds\n x <= 2.5\ngenerals\n x\nEnd",
         "line 4: Invalid bound for variable 'x'. Is 2.5, expected integer"),
        ("max\n x\nsemi\n x\nEnd", "line 3: Unsupported section 'semi'"),
    ],
)
def test_lp_refusals_name_the_line(text, message):
    with pytest.raises(PyTranslationError) as error:
        PyLpTranslator.to_vx(text)
    assert str(error.value) == "translation error: " + message


LP_BOUND_LINE = "min\n a\nst\n c: a >= 0\nbounds\n {}\nEnd"
MPS_BOUND_LINE = "NAME m\nROWS\n N obj\n L c1\nCOLUMNS\n x obj 1 c1 1\nRHS\n RHS c1 4\nBOUNDS\n {}\nENDATA\n"
ONE_OBJECTIVE = "Only a single objective is supported."


@pytest.mark.parametrize(
    "translator,text,error,message",
    [
        # A typo in a line that used to be read as if it were not there.
        *((PyLpTranslator, LP_BOUND_LINE.format(line), PyTranslationError,
           f"translation error: line 6: invalid bound value '{value}' for variable 'a'")
          for line, value in [("a <= 5e", "5e"), ("a <= z", "z"), ("a <= --5", "--5"), ("a <= 5 6", "5 6"),
                              ("-3 <= a <= 5 7", "5 7"), ("5e <= a <= 3", "5e"), ("a >= 5e", "5e"),
                              ("a = 5e", "5e")]),
        (PyMpsTranslator, MPS_BOUND_LINE.format("UP b y 4"), PyTranslationError,
         "translation error: line 10: BOUNDS entry for column 'y' that COLUMNS does not declare"),
        # Refusals that name the word and the line at fault.
        (PyLpTranslator, "min\n obj1: x\n + y\n obj2: z\nEnd", PyTranslationError,
         f"translation error: line 4: Multiple objectives found in LP file: 'obj2'. {ONE_OBJECTIVE}"),
        (PyLpTranslator, "min\n x\nst\n c1: x +\n y > 1\n c2: x << 2\nEnd", PyTranslationError,
         "translation error: line 6: Invalid RHS value '< 2' for constraint 'c2: x << 2'"),
        (PyMpsTranslator, "ROWS\n N obj\nCOLUMNS\n x obj 1\nQUADOBJ\n x x 2\n x z 1\n", PyVariableNotExistingError,
         "variable does not exist: line 7: z"),
    ],
)
def test_lines_that_would_change_the_model_are_refused(translator, text, error, message):
    with pytest.raises(error) as refused:
        translator.to_vx(text)
    assert type(refused.value) is error and str(refused.value) == message


@pytest.mark.parametrize(
    "line,lower,upper",
    [("a <= +Infinity", 0, float("inf")), ("-INF <= a <= 1e3", float("-inf"), 1000),
     ("a >= -infinity", float("-inf"), PyUnbounded), ("a free", PyUnbounded, PyUnbounded), ("2.5 = a", 2.5, 2.5)],
)
def test_lp_bound_values_in_every_spelling_still_read(line, lower, upper):
    a = PyLpTranslator.to_vx(LP_BOUND_LINE.format(line)).get_variable("a")
    assert str(a.bounds) == str(PyBounds(lower, upper))


NAME_RULE = "must only contain alphanumeric characters, '_', ',', ')' or '('"


@pytest.mark.parametrize(
    "translator,text,error,message",
    [
        (PyLpTranslator, "min\n x\nst\n c: x >= 0\nbin\n x\n b.1\nEnd", PyVariableNamesError,
         f"variable name 'b.1' invalid: line 7: {NAME_RULE}"),
        (PyLpTranslator, "min\n x\nst\n c: x >= 0\n 1c: x <= 1\nEnd", PyIllegalConstraintNameError,
         "constraint name invalid: line 5: constraint names must start with an alphabetical character, is 1"),
        (PyLpTranslator, "min\n x\nst\n c: x >= 0\n d: x <= 2\n c: x <= 1\nEnd", PyDuplicateConstraintNameError,
         "duplicate constraint name: line 6: c"),
        (PyMpsTranslator, "NAME m\nROWS\n N obj\n L c\nCOLUMNS\n x c 1\n C10. c 1\nRHS\n RHS c 1\nENDATA\n",
         PyVariableNamesError, f"variable name 'C10.' invalid: line 7: {NAME_RULE}"),
        (PyMpsTranslator, "ROWS\n N obj\n L c\n L 1c\n", PyIllegalConstraintNameError,
         "constraint name invalid: line 4: constraint names must start with an alphabetical character, is 1"),
    ],
)
def test_names_the_model_refuses_are_refused_with_their_line(translator, text, error, message):
    with pytest.raises(error) as refused:
        translator.to_vx(text)
    assert str(refused.value) == message


def test_lp_bracket_expansion_is_bounded_by_the_text_length():
    row = " ".join(f"( x{k} + y{k} )" for k in range(15)) + " <= 1"
    small = "min\n x0\nst\n" + "\n".join(f" r{n}: {row}" for n in range(2)) + "\nEnd"
    assert PyLpTranslator.to_vx(small).num_constraints == 2
    hostile = "min\n x0\nst\n" + "\n".join(f" r{n}: {row}" for n in range(40)) + "\nEnd"
    with pytest.raises(PyTranslationError) as error:
        PyLpTranslator.to_vx(hostile)
    assert str(error.value).startswith("translation error: line ")
    assert "expression too large: the products of groups in the text hold too many terms" in str(error.value)


# A 20 MB objective of few tokens: many blanks, or long names. Reading it
# takes address space by its tokens, not by its length; a text that fails
# part way takes it by the tokens before its fault.
READ_IN_LIMITED_ADDRESS_SPACE = """
import resource, sys
from vexa_model import PyLpTranslator
term, fault = sys.argv[1], sys.argv[2]
terms = lambda numbers: "".join(term.format(i % 5000) for i in numbers)
text = "Minimize\\n obj:" + terms(range(40_000)) + fault + terms(range(40_000, 20_000_000 // len(term))) + "\\nEnd\\n"
size = next(int(line.split()[1]) for line in open("/proc/self/status") if line.startswith("VmSize"))
resource.setrlimit(resource.RLIMIT_AS, ((size << 10) + (160 << 20), resource.RLIM_INFINITY))
try:
    print(PyLpTranslator.to_vx(text).num_variables)
except Exception as error:
    print(type(error).__name__)
"""


@pytest.mark.skipif(not os.path.exists("/proc/self/status"), reason="address space limits are Linux's")
@pytest.mark.skipif("asan" in os.environ.get("LD_PRELOAD", ""), reason="the sanitizer reserves more than the limit")
@pytest.mark.parametrize(
    "term, fault, read",
    [
        (" + 3 x{}" + " " * 140, "", "5000"),
        (" + 3 name_{:06d}_" + "a" * 48, "", "5000"),
        (" + x{}", " @", "PyTranslationError"),
    ],
    ids=["blanks", "long names", "short terms, a fault after 40,000"],
)
def test_lp_text_of_few_tokens_reads_in_little_address_space(term, fault, read, tmp_path):
    # Away from the checkout, whose source folder would shadow the package.
    result = subprocess.run([sys.executable, "-c", READ_IN_LIMITED_ADDRESS_SPACE, term, fault], capture_output=True,
                            text=True, timeout=120, cwd=tmp_path)
    assert result.returncode == 0, result.stderr
    assert result.stdout.split() == [read]


def test_lp_integer_bounds_written_as_infinite_are_unbounded():
    text = (
        "Minimize\n obj: m + k + r\nSubject To\n c1: m + k >= -3\nBounds\n -inf <= m <= 4\n 0 <= k <= +inf\n"
        " k >= -infinity\n -inf <= r <= inf\nGenerals\n m k\nEnd\n"
    )
    model = PyLpTranslator.to_vx(text)
    m, k, r = (model.get_variable(n) for n in "mkr")
    assert m.vtype == PyVtype.Integer and k.vtype == PyVtype.Integer
    assert str(m.bounds) == str(PyBounds(PyUnbounded, 4))
    assert str(k.bounds) == str(PyBounds(PyUnbounded, PyUnbounded))
    # Real variables keep reading infinite numbers as today.
    assert r.vtype == PyVtype.Real and str(r.bounds) == str(PyBounds(float("-inf"), float("inf")))
    with pytest.raises(Exception) as error:
        PyLpTranslator.to_vx("min\n k\nbounds\n k >= inf\ngenerals\n k\nEnd")
    assert "line 4, variable 'k'" in str(error.value)


def test_lp_row_continues_until_its_right_side():
    model = PyLpTranslator.to_vx("Minimize\n obj: x + y\nSubject To\n c1: x + y >=\n +2\n c2: x - y <= 1\nEnd\n")
    assert model.num_constraints == 2
    assert str(model.constraints["c1"]) == "x + y >= 2"
    assert str(model.constraints["c2"]) == "x - y <= 1"


def test_lp_integer_section_word():
    # glpk writes "integer" for its general section.
    model = PyLpTranslator.to_vx("Maximize\n obj: a + b\nSubject To\n c: a + b <= 7\nBounds\n a <= 5\n"
                                 "binary\n b\ninteger\n a\nEnd\n")
    assert model.get_variable("a").vtype == PyVtype.Integer
    assert model.get_variable("b").vtype == PyVtype.Binary
    assert model.num_variables == 2
