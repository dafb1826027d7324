#include "Tovrin/search/search_tag_clause.h"

namespace tovrin {

std::string tagClauseText(std::string_view name) {
    std::string clause = "tag:\"";
    clause.reserve(name.size() + 7);
    // One pass gives what doubling the backslashes and then escaping the
    // quotes gives: a quote's new backslash is never doubled.
    for (char c : name) {
        if (c == '\\') clause += "\\\\";
        else if (c == '"') clause += "\\\"";
        else clause += c;
    }
    clause += '"';
    return clause;
}

std::string tagNamesQueryText(const std::vector<std::string>& names) {
    std::string query;
    for (const std::string& name : names) {
        if (!query.empty()) query += " OR ";
        query += tagClauseText(name);
    }
    return query;
}

}  // namespace tovrin
