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


@pytest.fixture
def checkout(tmp_path):
    """The Makefile and what it reads, in a folder of their own: nothing that
    set-up runs here can reach the real checkout."""
    for name in ("Makefile", "pyproject.toml"):
        shutil.copy(ROOT / name, tmp_path / name)
    return tmp_path


def make(checkout, *args, env=None):
    # A make above this one (as `make test` is) passes its own options and
    # command-line variables down through the environment.
    clean = {k: v for k, v in os.environ.items() if k not in ("MAKEFLAGS", "MFLAGS", "MAKELEVEL", "MAKEOVERRIDES")}
    return subprocess.run(["make", "--no-print-directory", "-C", str(checkout), *args], env={**clean, **(env or {})},
                          capture_output=True, text=True, timeout=120)


def test_folders_from_the_environment_are_not_emptied(checkout, tmp_path_factory):
    outside = tmp_path_factory.mktemp("outside")
    env = {"VENV": str(outside), "BUILD": "", "PYTHON": sys.executable}
    # -n prints what the recipes would run; -B runs them all, made or not.
    planned = make(checkout, "-n", "-B", "venv", env=env)
    assert planned.returncode == 0, planned.stderr
    assert "rm -rf build/python build/engine build/bench build/sanitize" in planned.stdout
    assert "-m venv --clear .venv" in planned.stdout
    assert str(outside) not in planned.stdout and " /python" not in planned.stdout
    cleaning = make(checkout, "-n", "clean", env=env)
    assert cleaning.stdout.split() == ["rm", "-rf", "build", ".venv"]
    # On the command line they are chosen on purpose.
    chosen = make(checkout, "-n", "clean", "VENV=.venv-x", "BUILD=build/x", env=env)
    assert chosen.stdout.split() == ["rm", "-rf", "build/x", ".venv-x"]


def test_an_interpreter_older_than_3_11_is_named_before_anything_is_made(checkout):
    # An interpreter that says it is 3.10 and makes nothing.
    old = checkout / "python3.10"
    old.write_text(f"""#!{sys.executable}
import sys
if sys.argv[1:2] != ["-c"]:
    sys.exit("this interpreter was asked to make something")
sys.version = "3.10.14 (main) [GCC]"
sys.version_info = (3, 10, 14, "final", 0)
exec(sys.argv[2])
""")
    old.chmod(0o755)
    result = make(checkout, "venv", f"PYTHON={old}")
    assert result.returncode != 0
    assert f"{old} is Python 3.10.14: set-up needs CPython 3.11 or newer" in result.stdout
    assert "asked to make something" not in result.stderr and "tomllib" not in result.stderr
    assert sorted(p.name for p in checkout.iterdir()) == ["Makefile", "pyproject.toml", "python3.10"]
