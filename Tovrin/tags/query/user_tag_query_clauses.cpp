#include "Tovrin/tags/query/user_tag_query_clauses.h"

#include "TovrinInteractionTypes/tag_name.h"

namespace tovrin::detail {
namespace {

TagQueryClauseKind kindOf(const SearchQueryClause& clause) {
    if (clause.field == SearchQueryField::tag) return TagQueryClauseKind::tag;
    if (clause.field == SearchQueryField::name || clause.field == SearchQueryField::path) return TagQueryClauseKind::file;
    return TagQueryClauseKind::transcript;  // no field, transcript or text
}

std::string lastPathComponent(std::string_view path) {
    while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
    if (path == "/") return std::string(path);
    const auto slash = path.rfind('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

}  // namespace

TagQueryClauses::TagQueryClauses(const CanonicalSearchExpression& expression, const UserTagArchive& archive,
                                 const std::map<std::string, Uuid>& tagBindings) {
    const auto lookup =
        UserTagArchive::tagIDsByNameKey(tagBindings, archive.tags, archive.aliases, archive.redirects);
    for (auto& clause : clauses(expression)) {
        TagQueryClause entry;
        entry.kind = kindOf(clause);
        if (entry.kind == TagQueryClauseKind::tag) {
            if (const auto name = TovrinTagName::normalized(clause.sourceText)) {
                const auto found = lookup.find(name->key);
                if (found != lookup.end()) entry.tagID = found->second;
            }
        }
        entry.alone.kind = CanonicalSearchExpression::Kind::clause;
        entry.alone.clause = clause;
        entry.clause = std::move(clause);
        m_positions.try_emplace(entry.clause.id.rawValue, m_clauses.size());
        m_clauses.push_back(std::move(entry));
    }
}

std::vector<UserTagAssignment> fileAssignments(const UserTagArchive& archive, const Uuid& sourceID,
                                               const std::optional<std::vector<UserTagAssignment>>& assignments) {
    if (assignments) return *assignments;
    std::vector<UserTagAssignment> own;
    for (const auto& assignment : archive.assignments)
        if (assignment.target.sourceID == sourceID) own.push_back(assignment);
    return own;
}

SearchFieldTexts fileTexts(const UserTagArchive& archive, const Uuid& sourceID, const std::optional<std::string>& path) {
    std::string filePath;
    if (path) {
        filePath = *path;
    } else {
        for (const auto& source : archive.sources)
            if (source.id == sourceID) {
                filePath = source.path;
                break;
            }
    }
    return {{SearchQueryField::name, lastPathComponent(filePath)}, {SearchQueryField::path, filePath}};
}

}  // namespace tovrin::detail
