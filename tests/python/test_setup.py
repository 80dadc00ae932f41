"""Set-up (the Makefile) empties no folder outside the checkout, and names the
interpreter it needs before it makes anything."""

import os
import shutil
import subprocess
import sys
from pathlib import Path

import pytest

ROOT = Path(__file__).parents[2]

pytestmark = pytest.mark.skipif(shutil.which("make") is None, reason="make is not installed")

# The package tools that set-up may call, each replaced by a stand-in that
# installs nothing and says that it was called.
PACKAGE_TOOLS = ("apt-get", "dpkg-query", "brew", "sudo")


@pytest.fixture
def checkout(tmp_path):
    """The Makefile and what it reads, in a folder of their own: nothing that
    set-up runs here can reach the real checkout."""
    for name in ("Makefile", "pyproject.toml"):
        shutil.copy(ROOT / name, tmp_path / name)
    return tmp_path


@pytest.fixture
def make(checkout, tmp_path_factory):
    """Runs make in the checkout with the stand-ins first on the PATH."""
    tools = tmp_path_factory.mktemp("tools")
    for name in PACKAGE_TOOLS:
        (tools / name).write_text(f"#!/bin/sh\necho 'stand-in for {name} called' >&2\nexit 1\n")
        (tools / name).chmod(0o755)

    def run(*args, env=None):
        # A make above this one (as `make test` is) passes its own options and
        # command-line variables down through the environment.
        clean = {k: v for k, v in os.environ.items()
                 if k not in ("MAKEFLAGS", "MFLAGS", "MAKELEVEL", "MAKEOVERRIDES")}
        clean["PATH"] = f"{tools}{os.pathsep}{clean.get('PATH', '')}"
        result = subprocess.run(["make", "--no-print-directory", "-C", str(checkout), *args],
                                env={**clean, **(env or {})}, capture_output=True, text=True, timeout=120)
        assert "stand-in for" not in result.stderr
        return result

    return run


def test_folders_from_the_environment_are_not_emptied(make, tmp_path_factory):
    outside = tmp_path_factory.mktemp("outside")
    env = {"VENV": str(outside), "BUILD": "", "PYTHON": sys.executable}
    # -n prints what the recipes would run; -B runs them all, made or not.
    planned = make("-n", "-B", "venv", env=env)
    assert planned.returncode == 0, planned.stderr
    assert "rm -rf build/python build/engine build/bench build/sanitize" in planned.stdout
    assert "-m venv --clear .venv" in planned.stdout
    assert str(outside) not in planned.stdout and " /python" not in planned.stdout
    cleaning = make("-n", "clean", env=env)
    assert cleaning.stdout.split() == ["rm", "-rf", "build", ".venv"]
    # On the command line they are chosen on purpose.
    chosen = make("-n", "clean", "VENV=.venv-x", "BUILD=build/x", env=env)
    assert chosen.stdout.split() == ["rm", "-rf", "build/x", ".venv-x"]


# An interpreter that says it is 3.10 and makes nothing.
PYTHON_3_10 = f"""#!{sys.executable}
import sys
if sys.argv[1:2] != ["-c"]:
    sys.exit("this interpreter was asked to make something")
sys.version = "3.10.14 (main) [GCC]"
sys.version_info = (3, 10, 14, "final", 0)
exec(sys.argv[2])
"""


@pytest.mark.parametrize(("name", "script", "message"), [
    ("python3.10", PYTHON_3_10, "{} is Python 3.10.14: set-up needs CPython 3.11 or newer"),
    ("missing", None, "{} does not run: name the interpreter with PYTHON=..."),
], ids=["older than 3.11", "does not run"])
def test_the_interpreter_is_named_before_anything_is_made(checkout, make, name, script, message):
    interpreter = checkout / name
    if script:
        interpreter.write_text(script)
        interpreter.chmod(0o755)
    result = make("venv", f"PYTHON={interpreter}")
    assert result.returncode != 0
    assert message.format(interpreter) in result.stdout
    assert "asked to make something" not in result.stderr and "tomllib" not in result.stderr
    assert sorted(p.name for p in checkout.iterdir()) == sorted(["Makefile", "pyproject.toml"] + [name] * bool(script))
