#pragma once
// The kind of UserTagError a call throws; a test failure when it throws none.

#include "Tovrin/tags/tags.h"

#include <gtest/gtest.h>

#include <utility>

namespace tovrin::test {

template <typename F>
UserTagError::Kind userTagErrorOf(F&& body) {
    try {
        std::forward<F>(body)();
    } catch (const UserTagError& error) {
        return error.kind();
    }
    ADD_FAILURE() << "no UserTagError";
    return UserTagError::Kind::invalidName;
}

}  // namespace tovrin::test
