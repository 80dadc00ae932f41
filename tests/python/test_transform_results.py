import pytest

from vexa_model import PyActionType, PyAnalysisCache, PyModelSpecs, PySense, PyVtype


MEMBERS = ["DidTransform", "DidAnalysis", "DidAnalysisTransform", "DidIfElse", "DidPipeline", "DidNothing"]


def test_action_type_members():
    for value, name in enumerate(MEMBERS):
        member = getattr(PyActionType, name)
        assert int(member) == value
        assert repr(member) == str(member) == f"PyActionType.{name}"
    assert [n for n in vars(PyActionType) if n in MEMBERS] == MEMBERS
    assert PyActionType.__module__ == "builtins"
    assert not hasattr(PyActionType, "_to_capsule")


@pytest.mark.parametrize(
    "left, right, equal",
    [
        (PyActionType.DidIfElse, 3, True),
        (PyActionType.DidAnalysis, True, True),
        (PyActionType.DidTransform, 0.0, False),
        (PyActionType.DidTransform, PyActionType.DidTransform, True),
        (PyActionType.DidTransform, PyActionType.DidNothing, False),
        (PyActionType.DidNothing, 2**70, False),
        (PyActionType.DidNothing, "DidNothing", False),
    ],
)
def test_action_type_equality(left, right, equal):
    assert (left == right) is equal
    assert (left != right) is (not equal)


def test_action_type_is_unordered_unhashable_and_not_constructible():
    with pytest.raises(TypeError):
        PyActionType.DidTransform < PyActionType.DidNothing
    with pytest.raises(TypeError):
        hash(PyActionType.DidPipeline)
    with pytest.raises(TypeError):
        PyActionType()
    with pytest.raises(TypeError):
        type("Sub", (PyActionType,), {})


def test_empty_cache_and_key_type():
    cache = PyAnalysisCache()
    assert cache["max-bias"] is None
    with pytest.raises(TypeError, match="argument 'key'"):
        cache[1]
    with pytest.raises(TypeError):
        PyAnalysisCache(1)


def test_cache_elements_come_out_as_records(testing):
    marker = object()
    cache = testing.analysis_cache(marker)
    assert cache["if-else"].fulfilled_condition is True
    assert cache["max-bias"].val == 2.5
    assert cache["min-value-for-constraint"].vals == {"c1": -1.5, "c2": 0.0}
    assert cache["le-to-eq-constraints"] == ["slack_c1", "slack_c2"]
    assert cache["integer-to-binary"].varmap == {"x": {"x_b0": 1, "x_b1": 2}}
    assert cache["integer-to-binary"].offsetmap == {"x": 3}
    assert cache["empty-integer-to-binary"].varmap == {} == cache["empty-integer-to-binary"].offsetmap
    spins = cache["binary-spin"]
    assert spins.map == {"s": "b_s"}
    assert spins.old_vtype == PyVtype.Spin and spins.new_vtype == PyVtype.Binary
    specs = cache["specs"]
    assert isinstance(specs, PyModelSpecs)
    assert specs.sense == PySense.Max
    assert cache["python"] is marker
    assert cache["missing"] is None


def test_records_are_read_only_new_on_every_read_and_not_constructible(testing):
    cache = testing.analysis_cache(None)
    values = cache["min-value-for-constraint"]
    first = values.vals
    first["c1"] = 100.0
    assert values.vals is not first and values.vals["c1"] == -1.5
    info = cache["if-else"]
    with pytest.raises(AttributeError):
        info.fulfilled_condition = False
    for record in (values, info, cache["max-bias"], cache["integer-to-binary"], cache["binary-spin"]):
        assert type(record).__module__ == "builtins"
        with pytest.raises(TypeError):
            type(record)()
    assert type(cache["max-bias"]).__name__ == "MaxBias"


def test_python_objects_in_caches_are_counted(testing):
    import sys

    marker = object()
    before = sys.getrefcount(marker)
    cache = testing.analysis_cache(marker)
    assert sys.getrefcount(marker) == before + 1
    del cache
    assert sys.getrefcount(marker) == before


@pytest.mark.parametrize(
    "value, expected",
    [
        (["a", "b"], ["a", "b"]),
        (("a", 1), ("a", 1)),
        ("ab", "ab"),
        (None, None),
        (3.5, 3.5),
    ],
)
def test_python_results_become_elements(testing, value, expected):
    result = testing.cache_element(value)
    assert result == expected
    if isinstance(value, list):
        assert result is not value  # a list of names is copied
    elif value is not None:
        assert result is value


def test_record_results_are_copied(testing):
    cache = testing.analysis_cache(None)
    for key in ("max-bias", "if-else", "min-value-for-constraint", "integer-to-binary", "binary-spin", "specs"):
        record = cache[key]
        copied = testing.cache_element(record)
        assert type(copied) is type(record) and copied is not record
    assert testing.cache_element(cache["max-bias"]).val == 2.5
