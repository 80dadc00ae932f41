"""PyLpTranslator and PyMpsTranslator: where the input comes from, text and
files out, errors, fresh environments, and round trips through both formats."""

import os
import pathlib

import pytest

from vexa_model import (
    PyCompressionError,
    PyIllegalConstraintNameError,
    PyEnvironment,
    PyLpTranslator,
    PyModel,
    PyMpsTranslator,
    PySense,
    PyTranslationError,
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
    # A str that names nothing is the text itself, never an I/O error.
    assert PyLpTranslator.to_vx(str(tmp_path / "missing.lp")).name == "unnamed"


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
def test_highs_reads_our_files_and_we_read_its_files(translator, suffix, tmp_path):
    highspy = pytest.importorskip("highspy")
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
def test_highs_reads_quadratic_objectives(translator, suffix, tmp_path):
    highspy = pytest.importorskip("highspy")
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


@pytest.mark.filterwarnings("ignore::DeprecationWarning")
@pytest.mark.parametrize("translator,suffix", PEERS)
def test_we_read_pulp_files(translator, suffix, tmp_path):
    pulp = pytest.importorskip("pulp")
    # PuLP's MPS carries a maximising sense only in a comment: minimise here.
    m = peer_model(PySense.Min, quadratic=False)
    prob = pulp.LpProblem("knap", pulp.LpMinimize)
    a = pulp.LpVariable("a", cat="Binary")
    b = pulp.LpVariable("b", cat="Binary")
    c = pulp.LpVariable("c", 0, 3, cat="Integer")
    d = pulp.LpVariable("d", 0, 2.5)
    e = pulp.LpVariable("e", 1)
    prob += 5 * a + 4 * b + 3 * c + d - e
    prob += 2 * a + 3 * b + c + d - e <= 6, "cap"
    prob += a + b >= 1, "one"
    prob += c - d == 1, "eq"
    path = tmp_path / ("pulp" + suffix)
    (prob.writeLP if suffix == ".lp" else prob.writeMPS)(str(path))
    assert same_model(translator.to_vx(path), m)
