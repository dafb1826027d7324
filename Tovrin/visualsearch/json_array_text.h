#pragma once
// JSON array text of a list of strings, the form bound to "json_each(?)".
//
//   statement.bind(1, jsonArrayText({"/media/a", "/media/b"}));  // ["/media/a","/media/b"]

#include <stdexcept>
#include <string>
#include <vector>

namespace tovrin {

// A string that is not valid UTF-8 cannot be encoded; the message is the
// platform's corrupt-file text.
struct JsonArrayTextError : std::runtime_error {
    JsonArrayTextError();
};

// Throws JsonArrayTextError when a string is not valid UTF-8.
std::string jsonArrayText(const std::vector<std::string>& strings);

}  // namespace tovrin
