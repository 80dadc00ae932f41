// PyLpTranslator and PyMpsTranslator: two static methods each, the same but
// for the engine translator they call.

#include "python/translate/lp_mps.hpp"

#include <sys/stat.h>

#include <optional>
#include <string>
#include <variant>

#include "engine/translate/lp_translate.hpp"
#include "engine/translate/mps_translate.hpp"
#include "engine/translate/text_file.hpp"
#include "python/args/sequence.hpp"
#include "python/args/union.hpp"
#include "python/translate/translate.hpp"
#include "python/utils/shell.hpp"

namespace vexa::py {
namespace {

struct PyLpTranslator : Instance {
    static constexpr ClassId CLASS = ClassId::LpTranslator;
};
struct PyMpsTranslator : Instance {
    static constexpr ClassId CLASS = ClassId::MpsTranslator;
};

// A path object through the interpreter's path protocol, which must give a
// str; encoded with the file-system encoding.
std::string extract_path(nb::handle value) {
    nb::object path = nb::steal(PyOS_FSPath(value.ptr()));
    if (!path.is_valid()) throw nb::python_error();
    if (!PyUnicode_Check(path.ptr())) {
        raise(PyExc_TypeError,
              std::string("expected a path that gives str, not '") + Py_TYPE(path.ptr())->tp_name + "'");
    }
    nb::object encoded = nb::steal(PyUnicode_EncodeFSDefault(path.ptr()));
    if (!encoded.is_valid()) throw nb::python_error();
    return std::string(PyBytes_AS_STRING(encoded.ptr()), static_cast<std::size_t>(PyBytes_GET_SIZE(encoded.ptr())));
}

// The `file` argument of to_vx: a str (text or the name of a file), else a path.
struct Text {
    std::string value;
};
struct Path {
    std::string value;
};
using FileInput = std::variant<Text, Path>;

template <class Tag>
FileInput extract_file_input(nb::handle value) {
    UnionFailure failure(Tag::INPUT_NAME, {"Str", "Buf"});
    try {
        return Text{extract_text(value)};
    } catch (nb::python_error& error) {
        failure.record(0, error);
    }
    try {
        return Path{extract_path(value)};
    } catch (nb::python_error& error) {
        failure.record(1, error);
    }
    failure.raise();
}

// The text to translate: a path is read; a str naming an existing entry is
// read as that file (read_text_file refuses directories and entries that are
// not regular files); any other str is the text itself, and names no file.
struct Input {
    std::string text;
    bool named_no_file = false;
};

Input text_of(FileInput& input) {
    if (auto* path = std::get_if<Path>(&input)) return Input{read_text_file(path->value)};
    std::string& text = std::get<Text>(input).value;
    struct stat status{};
    if (text.find('\0') == std::string::npos && ::stat(text.c_str(), &status) == 0) return Input{read_text_file(text)};
    return Input{std::move(text), true};
}

struct Lp {
    using Class = PyLpTranslator;
    static constexpr const char* INPUT_NAME = "PyLpTranslatorToVxInput";
    static Model translate(const Input& input) { return LpTranslator::translate(input.text, input.named_no_file); }
    static std::optional<std::string> back_translate(const Model& model, const std::optional<std::string>& path) {
        return LpTranslator::back_translate(model, path);
    }
};

struct Mps {
    using Class = PyMpsTranslator;
    static constexpr const char* INPUT_NAME = "PyMpsTranslatorToVxInput";
    static Model translate(const Input& input) { return MpsTranslator::translate(input.text, input.named_no_file); }
    static std::optional<std::string> back_translate(const Model& model, const std::optional<std::string>& path) {
        return MpsTranslator::back_translate(model, path);
    }
};

template <class Tag>
void bind_translator(nb::module_& module) {
    auto cls = declare_class<typename Tag::Class>();
    cls.def(static_method(
                "to_vx", [](FileInput& file) { return make_model(Tag::translate(text_of(file))); },
                param("file", &extract_file_input<Tag>)))
        .def(static_method(
            "from_vx",
            [](const ModelArg& model, std::optional<std::string>& filepath) -> nb::object {
                std::optional<std::string> text =
                    read_model(model, [&](const Model& locked) { return Tag::back_translate(locked, filepath); });
                if (!text) return nb::none();
                return nb::str(text->data(), text->size());
            },
            model_param("model"), optional_param("filepath", &extract_path)));
    finish_class(module, cls);
}

}  // namespace

void bind_lp_mps_translators(nb::module_& module) {
    bind_translator<Lp>(module);
    bind_translator<Mps>(module);
}

}  // namespace vexa::py
