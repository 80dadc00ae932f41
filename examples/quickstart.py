"""A first look at vexa_model: its value types and its errors."""

import vexa_model
from vexa_model import (
    PyComparator,
    PyCtype,
    PySense,
    PyVexaModelError,
    PyVtype,
)

print(f"vexa_model {vexa_model.__version__}")

print("variable types:", [PyVtype.Binary, PyVtype.InvertedBinary, PyVtype.Spin, PyVtype.Integer, PyVtype.Real])
print("senses:", PySense.Min, PySense.Max, "- Max as a number:", int(PySense.Max))
print("constraint types:", PyCtype.Equality, PyCtype.LessEqual, "comparators:", PyComparator.Le)
print("PyVtype.Spin == 2:", PyVtype.Spin == 2)

token = PyVtype.Integer._to_capsule()
print("capsule token:", token, "->", PyVtype._from_capsule(token))

try:
    PyVtype._from_capsule("integer")
except PyVexaModelError as error:
    print(f"{type(error).__name__}: {error}")

print("errors:", ", ".join(name for name in vexa_model.__all__ if name.endswith("Error"))[:120], "...")
