/*
 * Replaces a property already on a class with a new `property` built from the old one's getter and
 * setter, changing only its deleter or its docstring.
 */
#include "python/utils/properties.hpp"

namespace vexa::py {

void refuse_deletion(nb::handle cls, const char* name) {
    nb::object property = nb::getattr(cls, name);
    // The deleter receives the instance and raises on every call; .none() lets it accept any
    // receiver, None included.
    nb::object deleter = nb::cpp_function([](nb::handle) { raise(PyExc_AttributeError, "can't delete attribute"); },
                                          nb::arg("self").none());
    nb::handle property_type = reinterpret_cast<PyObject*>(&PyProperty_Type);
    nb::setattr(cls, name,
                property_type(property.attr("fget"), property.attr("fset"), deleter, property.attr("__doc__")));
}

void document_property(nb::handle cls, const char* name, const char* doc) {
    nb::object property = nb::getattr(cls, name);
    nb::handle property_type = reinterpret_cast<PyObject*>(&PyProperty_Type);
    nb::setattr(cls, name, property_type(property.attr("fget"), property.attr("fset"), property.attr("fdel"), doc));
}

}  // namespace vexa::py
