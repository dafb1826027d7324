/*
 * Encodes a list of strings as JSON through nlohmann::json and turns the library's type error into
 * JsonArrayTextError, so callers need not know the library.
 */
#include "Tovrin/visualsearch/json_array_text.h"

#include <nlohmann/json.hpp>

namespace tovrin {

JsonArrayTextError::JsonArrayTextError()
    : std::runtime_error("The file couldn't be opened because it isn't in the correct format.") {}

std::string jsonArrayText(const std::vector<std::string>& strings) {
    try {
        // An empty list gives "[]".
        return nlohmann::json(strings).dump();
    } catch (const nlohmann::json::type_error&) {
        // dump() refuses invalid UTF-8 with type error 316.
        throw JsonArrayTextError();
    }
}

}  // namespace tovrin
