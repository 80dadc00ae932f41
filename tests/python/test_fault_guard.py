import re
import threading

import pytest

from vexa_model import _vx
from vexa_model import (
    PyActionType,
    PyEnvironment,
    PyExpression,
    PyIfElsePass,
    PyModel,
    PyPassManager,
    PyPipeline,
    PySense,
    PySolution,
    PyTransformationOutcome,
    PyTransformationPass,
    PyVtype,
    quicksum,
)


def test_fault_in_a_body_raises_internal_panic_and_is_recorded(testing, capfd):
    with pytest.raises(_vx.PyInternalPanicError) as raised:
        testing.fault_in_body("broken invariant")
    assert raised.value.args == ("internal panic: broken invariant",)
    assert isinstance(raised.value, _vx.PyVexaModelError)
    err = capfd.readouterr().err
    assert err.count("broken invariant") == 1
    record = testing.last_panic()
    assert record.startswith("panicked at ")
    assert ":\nbroken invariant\n" in record


def test_fault_without_text_uses_the_fallback(testing):
    with pytest.raises(_vx.PyInternalPanicError) as raised:
        testing.fault_without_text()
    assert raised.value.args[0].startswith("internal panic: ")
    assert ":\n" not in testing.last_panic().splitlines()[0]


def test_fault_in_argument_conversion_raises_the_base_exception_panic(testing):
    with pytest.raises(BaseException) as raised:
        try:
            testing.fault_in_arguments({"key": "value"})
        except Exception:  # must not catch it
            pytest.fail("the panic exception derives from Exception")
    assert not isinstance(raised.value, Exception)
    assert "argument conversion fault on value" in str(raised.value)


def test_dict_changed_while_converting_is_a_panic(testing):
    data = {"a": 1.0, "b": 2.0}
    with pytest.raises(BaseException) as raised:
        testing.convert_dict(data, lambda key: data.pop("b", None))
    assert not isinstance(raised.value, Exception)
    assert "dictionary changed size during iteration" in str(raised.value)


def test_records_are_per_thread_and_the_latest_wins(testing):
    for message in ("first", "second"):
        with pytest.raises(_vx.PyInternalPanicError):
            testing.fault_in_body(message)

    def elsewhere():
        with pytest.raises(_vx.PyInternalPanicError):
            testing.fault_in_body("other thread")

    worker = threading.Thread(target=elsewhere)
    worker.start()
    worker.join()
    assert "\nsecond\n" in testing.last_panic()


def test_nested_guarded_calls(testing):
    def inner():
        with pytest.raises(_vx.PyInternalPanicError):
            testing.fault_in_body("inner")
        return 7

    assert testing.call_guarded(inner) == 7
    assert "\ninner\n" in testing.last_panic()


def test_panic_from_python_code_resumes_as_internal_panic(testing, capfd):
    def calls_unguarded():
        testing.fault_in_arguments({"k": "v"})

    with pytest.raises(_vx.PyInternalPanicError) as raised:
        testing.call_guarded(calls_unguarded)
    assert raised.value.args == ("internal panic: argument conversion fault on v",)
    assert "Python stack trace below:" in capfd.readouterr().err


def test_python_errors_pass_through_the_guard(testing):
    def fails():
        raise KeyError("plain")

    with pytest.raises(KeyError):
        testing.call_guarded(fails)


def test_objects_stay_usable_after_a_fault(testing):

    e = PyExpression(PyEnvironment())
    with pytest.raises(_vx.PyInternalPanicError, match="locked for writing"):
        testing.fault_while_changing(e)
    # The borrow and the lock were given back as the fault left the body; the
    # change made before the fault stays.
    e += 1
    assert e.get_offset() == 2.0


# --- Fault records and report hooks -------------------------------------------------------


def test_fault_record_names_the_location_then_the_message_then_a_backtrace(testing):
    with pytest.raises(_vx.PyInternalPanicError):
        testing.fault_in_body("where it broke")
    first, message, *backtrace = testing.last_panic().split("\n")
    assert re.fullmatch(r"panicked at .+:\d+:\d+:", first)
    assert message == "where it broke"
    assert backtrace and backtrace[0].strip()


def test_an_engine_error_writes_no_report_and_keeps_the_record(testing, capfd):
    with pytest.raises(_vx.PyInternalPanicError):
        testing.fault_in_body("kept")
    capfd.readouterr()
    with pytest.raises(_vx.PyVariableExistsError):
        testing.engine_error(1, "", "x")
    assert capfd.readouterr().err == ""
    assert testing.last_panic().split("\n")[1] == "kept"


def test_the_recording_hook_is_gone_once_the_guarded_call_ends(testing, capfd):
    with pytest.raises(_vx.PyInternalPanicError):
        testing.fault_in_body("recorded")
    capfd.readouterr()
    # A fault outside any guarded call is reported by the default hook only.
    with pytest.raises(BaseException):
        testing.fault_in_arguments({"k": "outside"})
    assert "argument conversion fault on outside" in capfd.readouterr().err
    assert testing.last_panic().split("\n")[1] == "recorded"


def test_a_resumed_panic_is_reported_once_and_recorded_as_the_first_fault(testing, capfd):
    def calls_an_unguarded_member():
        testing.fault_in_arguments({"k": "first"})

    with pytest.raises(_vx.PyInternalPanicError):
        testing.call_guarded(calls_an_unguarded_member)
    report_lines = capfd.readouterr().err.splitlines()
    assert report_lines.count("argument conversion fault on first") == 1
    assert testing.last_panic().split("\n")[1] == "argument conversion fault on first"


# --- The panic exception raised by Python code that the module calls ---------------------


class PanickingPass(PyTransformationPass):
    name = "panicking"

    def __init__(self, testing, step):
        self.testing, self.step = testing, step

    def run(self, model, cache):
        return self._run(model, cache)

    def backwards(self, solution, cache):
        return self._backwards(solution, cache)

    def _run(self, model, cache):
        if self.step == "run":
            panic_in_python(self.testing)
        return PyTransformationOutcome(model, PyActionType.DidTransform)

    def _backwards(self, solution, cache):
        panic_in_python(self.testing)


def panic_in_python(testing, *_):
    testing.fault_in_arguments({"k": "in a callback"})


def small_model():
    m = PyModel("m", PySense.Min, PyEnvironment())
    m.objective = m.add_variable("x", PyVtype.Binary)
    return m


def run_pass(testing):
    PyPassManager([PanickingPass(testing, "run")]).run(small_model())


def run_backwards(testing):
    manager = PyPassManager([PanickingPass(testing, "backwards")])
    ir = manager.run(small_model())
    found = PySolution([{"x": 1}], [1], None, None, None, None, None, None, None, ir.model.environment, None, None)
    manager.backwards(found, ir)


def run_condition(testing):
    condition = PyIfElsePass([], lambda cache: panic_in_python(testing), PyPipeline([]), PyPipeline([]))
    PyPassManager([condition]).run(small_model())


def run_filter(testing):
    solution = PySolution([{"x": 0}, {"x": 1}], [1, 1], None, None, None, None, None, None, None, None,
                          [PyVtype.Binary], None)
    solution.filter(lambda row: panic_in_python(testing))


@pytest.mark.parametrize("call", [run_pass, run_backwards, run_condition, run_filter],
                         ids=["pass run", "pass backwards", "if-else condition", "filter predicate"])
def test_a_panic_in_a_callback_of_a_body_resumes_as_internal_panic(testing, capfd, call):
    with pytest.raises(_vx.PyInternalPanicError) as raised:
        call(testing)
    assert raised.value.args == ("internal panic: argument conversion fault on in a callback",)
    assert raised.value.__cause__ is None
    err = capfd.readouterr().err
    assert "Python stack trace below:" in err
    # Reported once, when it was raised; resuming it reports nothing more.
    assert err.splitlines().count("argument conversion fault on in a callback") == 1


class Carrier:
    """Carries nothing: reading its carrier attribute faults."""

    def __init__(self, testing):
        self.testing = testing

    @property
    def _v(self):
        panic_in_python(self.testing)

    @property
    def _c(self):
        panic_in_python(self.testing)


@pytest.mark.parametrize(
    "call",
    [
        lambda m, item: m.add_constraint(item),
        lambda m, item: m.add_constraints([item], None),
        lambda m, item: m.objective + item,
        lambda m, item: quicksum([item]),
    ],
    ids=["constraint", "constraint list", "operand", "quicksum entry"],
)
def test_a_panic_in_a_carrier_attribute_is_not_a_type_error(testing, capfd, call):
    # Read while the arguments are converted, outside the guarded body: the
    # call frame takes the resumed fault, as the binding layer's panic.
    with pytest.raises(BaseException) as raised:
        call(small_model(), Carrier(testing))
    assert not isinstance(raised.value, Exception)
    assert raised.value.args == ("argument conversion fault on in a callback",)
    assert "Python stack trace below:" in capfd.readouterr().err


class PanickingIndex:
    """An `__index__` object whose conversion faults."""

    def __init__(self, testing):
        self.testing = testing

    def __index__(self):
        panic_in_python(self.testing)


@pytest.mark.parametrize(
    "call",
    [
        lambda samples, index: samples[0][index],
        lambda samples, index: samples[index],
        lambda samples, index: samples[0, index],
    ],
    ids=["sample view key", "samples index", "samples index pair"],
)
def test_a_panic_in_an_index_conversion_is_not_discarded(testing, capfd, call):
    # An index that does not fit is discarded for the next kind of key; a
    # fault in its conversion is not.
    solution = PySolution([{"x": 0}], [1], None, None, None, None, None, None, None, None, [PyVtype.Binary], None)
    with pytest.raises(BaseException) as raised:
        call(solution.samples, PanickingIndex(testing))
    assert not isinstance(raised.value, Exception)
    assert raised.value.args == ("argument conversion fault on in a callback",)
    assert "Python stack trace below:" in capfd.readouterr().err
