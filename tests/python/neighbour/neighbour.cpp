// A plain nanobind extension in nanobind's default domain, as another library
// in the same process would be (development builds only): the tests check
// that the bound classes of _vx share nothing with it.

#include <nanobind/nanobind.h>

namespace {
struct Plain {};
}  // namespace

NB_MODULE(_neighbour, module) { nanobind::class_<Plain>(module, "Plain"); }
