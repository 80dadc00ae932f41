/*
 * Collects why each variant of a union argument failed and builds one TypeError from them. A
 * caller constructs UnionFailure with the variant names and calls record or record_as_is after
 * each failed attempt. Once no variant has succeeded, it calls raise. failures_ is sized to the
 * variants, so a variant never recorded shows an empty text.
 */
#include "python/args/union.hpp"

#include "engine/unwind/fault.hpp"
#include "python/args/arg_error.hpp"
#include "python/utils/guard.hpp"

namespace vexa::py {

UnionFailure::UnionFailure(const char* union_name, std::initializer_list<const char*> variants)
    : union_name_(union_name), variants_(variants), failures_(variants.size()) {}

std::string exception_chain_text(nb::handle exception) {
    std::string text;
    nb::object current = nb::borrow(exception);
    // A cause chain can be made circular from Python; stop after a bound.
    for (int depth = 0; current.is_valid() && !current.is_none() && depth < 64; ++depth) {
        if (depth > 0) text += ", caused by ";
        text += type_qualname(current);
        text += ": ";
        text += exception_message(current);
        // PyException_GetCause returns a new reference, hence steal. A null result ends the loop
        // through is_valid, and None ends it through is_none.
        current = nb::steal(PyException_GetCause(current.ptr()));
    }
    return text;
}

void UnionFailure::record(std::size_t index, nb::python_error& error) {
    check(index < failures_.size(), "union variant index out of range");
    resume_if_panic(error);
    // The variant's failure is wrapped in "failed to extract field U::V.0"
    // with the original as its cause; that is what the text shows.
    failures_[index] = "TypeError: failed to extract field " + std::string(union_name_) + "::" + variants_[index] +
                       ".0, caused by " + exception_chain_text(error.value());
}

void UnionFailure::record_as_is(std::size_t index, nb::python_error& error) {
    check(index < failures_.size(), "union variant index out of range");
    resume_if_panic(error);
    failures_[index] = exception_chain_text(error.value());
}

void UnionFailure::raise() const {
    // With variants Env and Bytes, the header is "failed to extract enum DecodeEnvData ('Env |
    // Bytes')". One "- variant" line per variant follows.
    std::string message = "failed to extract enum " + std::string(union_name_) + " ('";
    for (std::size_t i = 0; i < variants_.size(); ++i) {
        if (i) message += " | ";
        message += variants_[i];
    }
    message += "')";
    for (std::size_t i = 0; i < variants_.size(); ++i) {
        message += "\n- variant ";
        message += variants_[i];
        message += " (";
        message += variants_[i];
        message += "): ";
        message += failures_[i];
    }
    py::raise(PyExc_TypeError, message);
}

}  // namespace vexa::py
