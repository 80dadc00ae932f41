#pragma once
// Expecting an engine error of one kind from an action.

#include <gtest/gtest.h>

#include <string>

#include "engine/error/error.hpp"

namespace vexa::test {

// Runs `action`, which must fail with `kind`; returns the error's message.
template <class Action>
std::string failure(Action&& action, ErrorKind kind) {
    try {
        action();
    } catch (const VexaModelError& error) {
        EXPECT_EQ(error.kind(), kind) << error.display();
        return error.display();
    }
    ADD_FAILURE() << "no error";
    return {};
}

}  // namespace vexa::test
