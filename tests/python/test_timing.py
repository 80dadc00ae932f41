import datetime

import pytest

from vexa_model import PyTimer


UTC = datetime.timezone.utc


def test_stop_measures_from_the_same_start_and_leaves_the_timer():
    timer = PyTimer.start()
    first = timer.stop()
    second = timer.stop()
    assert first.start == second.start
    assert second.end >= first.end
    assert first.qpu is None and second.qpu is None
    assert first.start.tzinfo is UTC
    assert first.total_seconds >= 0.0
    assert isinstance(first.total, datetime.timedelta)
    assert first.start <= datetime.datetime.now(UTC)
    # start() is static: callable on an instance too.
    assert timer.start().stop().start >= first.start


def test_timer_and_timing_cannot_be_made_directly():
    with pytest.raises(TypeError):
        PyTimer()
    timing = PyTimer.start().stop()
    with pytest.raises(TypeError):
        type(timing)()


def test_qpu_setter_and_add_qpu():
    timing = PyTimer.start().stop()
    timing.add_qpu(0.5)
    assert timing.qpu == 0.5
    timing.add_qpu(0.25)
    assert timing.qpu == 0.75
    with pytest.raises(ValueError, match="^QPU time must not be negative.$"):
        timing.add_qpu(-1)
    assert timing.qpu == 0.75
    with pytest.raises(ValueError, match="^QPU time must not be negative.$"):
        timing.qpu = -0.5
    assert timing.qpu == 0.75
    timing.qpu = -0.0
    assert timing.qpu == 0.0
    timing.qpu = None
    assert timing.qpu is None
    assert str(timing).endswith("qpu=None)")
    with pytest.raises(TypeError, match="value"):
        timing.qpu = "x"
    with pytest.raises(TypeError, match="value"):
        timing.add_qpu("x")
    with pytest.raises(AttributeError, match="can't delete attribute"):
        del timing.qpu


def test_equality_and_text():
    timing = PyTimer.start().stop()
    same = PyTimer.start().stop()
    assert timing == timing
    assert timing != 5 and not (timing == "x")
    # The instants are finer than the datetimes they show: distinct datetimes
    # mean distinct timings, equal ones may still differ below a microsecond.
    if (timing.start, timing.end) != (same.start, same.end):
        assert timing != same
    with pytest.raises(TypeError):
        timing < same
    with pytest.raises(TypeError):
        hash(timing)
    text = str(timing)
    assert text == repr(timing)
    assert text.startswith("Timing(start=") and ", stop=" in text
    timing.qpu = 0.25
    assert str(timing).endswith("qpu=0.25)")
    other = PyTimer.start().stop()
    other.qpu = 1.0
    assert str(other).endswith("qpu=1)")
