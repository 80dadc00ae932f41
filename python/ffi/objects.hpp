#pragma once
// `_to_capsule()` and the static `_from_capsule(capsule)` of the classes that
// hand their objects to other native extensions (capsule.hpp). Each class's
// binding adds its pair with `bind_capsules(cls)`.
//
// `_from_capsule` always makes an object of the class itself, also when it
// is called through a Python subclass.

#include "python/utils/nb.hpp"

namespace vexa::py {

struct PyBounds;
struct PyVariable;
struct PyEnvironment;
struct PyExpression;
struct PyConstraint;
struct PyConstraintCollection;
struct PyModel;
struct PySolution;

void bind_capsules(nb::class_<PyBounds>& cls);
// (variable id, environment capsule)
void bind_capsules(nb::class_<PyVariable>& cls);
void bind_capsules(nb::class_<PyEnvironment>& cls);
// An expression of its own, or a live view of a model's objective.
void bind_capsules(nb::class_<PyExpression>& cls);
void bind_capsules(nb::class_<PyConstraint>& cls);
// A collection of its own, or a live view of a model's constraints.
void bind_capsules(nb::class_<PyConstraintCollection>& cls);
// (metadata capsule, model capsule)
void bind_capsules(nb::class_<PyModel>& cls);
void bind_capsules(nb::class_<PySolution>& cls);

}  // namespace vexa::py
