"""Instances that did not go through their class's own construction: made by
`object.__new__(cls)`, for every class and Python subclass that allows it, they
are released silently and refuse every use with TypeError."""

import json
import os
import subprocess
import sys

import vexa_model

CHILD = os.path.join(os.path.dirname(__file__), "uninitialised_uses.py")


def test_uninitialised_instances_are_released_silently_and_refuse_every_use(tmp_path):
    # A child process: the fault this looks for ended the process.
    package_root = os.path.dirname(os.path.dirname(vexa_model.__file__))
    environment = dict(os.environ, PYTHONPATH=package_root)
    child = subprocess.run(
        [sys.executable, CHILD], env=environment, cwd=tmp_path, timeout=120, capture_output=True, text=True
    )
    # The child names each class before its checks: the last lines name the one it ended on.
    assert child.returncode == 0, f"ended with {child.returncode}: {child.stderr.splitlines()[-4:]}"
    report = json.loads(child.stdout)
    assert report["findings"] == []
    assert report["reports"] == [] and report["garbage"] == 0
    # Among them the classes that ended the process before.
    assert {
        "PyModel", "PyEnvironment", "PyVariable", "PyExpression", "PySolution", "PyTransformationPass",
        "PyChangeSensePass", "PyPipeline", "SubPyPipeline", "SubPyAnalysisPass", "ForgetfulPass",
    } <= set(report["made"])
