#pragma once
// How the tags commands report a tag error: {"error": case, "detail": text}, exit 1.
#include "command_registry.h"

#include "Tovrin/tags/user_tag_error.h"

namespace tovrin::dev {

inline int userTagFailure(const UserTagError& error) {
    printJson(Json{{"error", userTagErrorKindName(error.kind())}, {"detail", error.what()}});
    return 1;
}

}  // namespace tovrin::dev
