#pragma once
// What the evaluator and the presentation share about one query on one file:
// each clause's kind and the tag it names, the file's assignments and the
// texts its name and path clauses are tested on.

#include "Tovrin/search/canonical_search_query.h"
#include "Tovrin/tags/user_tag_archive.h"

#include "TovrinIntelligenceCore/foundation/uuid.h"

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace tovrin::detail {

enum class TagQueryClauseKind { transcript = 1, file, tag };

struct TagQueryClause {
    SearchQueryClause clause;
    TagQueryClauseKind kind = TagQueryClauseKind::transcript;
    std::optional<Uuid> tagID;             // a tag clause that names a tag
    CanonicalSearchExpression alone;       // the clause as an expression of its own
};

class TagQueryClauses {
public:
    TagQueryClauses(const CanonicalSearchExpression& expression, const UserTagArchive& archive,
                    const std::map<std::string, Uuid>& tagBindings);

    const std::vector<TagQueryClause>& all() const { return m_clauses; }
    // The clause's position in all(); duplicated ids share the first.
    std::size_t position(const SearchQueryClauseID& id) const { return m_positions.at(id.rawValue); }

    // Evaluates the expression with a truth value per clause position;
    // AND stops at the first false operand, OR at the first true one.
    template <class Truth>
    bool holds(const CanonicalSearchExpression& e, const Truth& truth) const {
        using K = CanonicalSearchExpression::Kind;
        switch (e.kind) {
        case K::clause: return truth(position(e.clause.id));
        case K::negation: return !holds(e.operands.front(), truth);
        case K::conjunction:
            for (const auto& operand : e.operands)
                if (!holds(operand, truth)) return false;
            return true;
        case K::disjunction:
            for (const auto& operand : e.operands)
                if (holds(operand, truth)) return true;
            return false;
        }
        return false;
    }

private:
    std::vector<TagQueryClause> m_clauses;
    std::unordered_map<std::int64_t, std::size_t> m_positions;
};

// The given assignments, else the archive's of the source in archive order.
std::vector<UserTagAssignment> fileAssignments(const UserTagArchive& archive, const Uuid& sourceID,
                                               const std::optional<std::vector<UserTagAssignment>>& assignments);
// {name: last path component, path: the path} of the given path, else of the
// archive's source, else of the empty path.
SearchFieldTexts fileTexts(const UserTagArchive& archive, const Uuid& sourceID, const std::optional<std::string>& path);

}  // namespace tovrin::detail
