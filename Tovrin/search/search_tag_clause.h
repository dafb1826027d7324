#pragma once
// The query text that searches by tag names: one tag:"…" clause per name,
// the name escaped so that quotes, backslashes and operator words inside it
// stay part of that one term.
//
//   tagClauseText("Say \"hi\"")               // tag:"Say \"hi\""
//   tagNamesQueryText({"dog", "cats OR x"})   // tag:"dog" OR tag:"cats OR x"
//
// Pure; any thread.

#include <string>
#include <string_view>
#include <vector>

namespace tovrin {

// "tag:" and the name in double quotes, every backslash doubled first and
// then every double quote preceded by a backslash.
std::string tagClauseText(std::string_view name);

// The clauses of the names, in their order, joined by " OR "; "" for none.
std::string tagNamesQueryText(const std::vector<std::string>& names);

}  // namespace tovrin
