#pragma once
// One tag store edit by its tovrin-dev name with its arguments as JSON, as
// `tags edit` reads them (see tags_edit_command.cpp); "restore" takes
// {"backup": FILE}. Throws the store's and the decoding failures.
#include "command_registry.h"

#include "Tovrin/tags/store/user_tag_store.h"

#include <string>

namespace tovrin::dev {

UserTagStore::Change runTagEdit(const UserTagStore& store, const std::string& op, const Json& args);

}  // namespace tovrin::dev
