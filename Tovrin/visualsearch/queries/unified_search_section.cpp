/*
 * Works out which result types a query calls for, widens bare terms to name or path, puts exact
 * tag matches first, counts matches and picks the next selected result. The functions that take
 * query text parse it through validQuery and inspect the leaf clauses; a clause that names a field
 * turns off the handling meant for plain text. Tag names are compared through one collator shared
 * by the whole process. Counting and selection work on results alone and parse nothing.
 */
#include "Tovrin/visualsearch/queries/unified_search_section.h"

#include "Tovrin/search/canonical_search_query.h"

#include <QLocale>

#include <unicode/coll.h>
#include <unicode/locid.h>

#include <algorithm>
#include <memory>

namespace tovrin {
namespace {

using Kind = CanonicalSearchExpression::Kind;
using Role = SearchQuerySyntaxToken::Role;

// The default QLocale's collation, case ignored, accents kept apart; made
// once, read-only afterwards. The C locale collates as the root order (ICU's
// POSIX order would tell case apart at every strength).
const icu::Collator* tagNameCollator() {
    static const std::unique_ptr<icu::Collator> collator = [] {
        const QLocale locale;
        const std::string name = locale.language() == QLocale::C ? std::string() : locale.name().toStdString();
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::Collator> made(icu::Collator::createInstance(icu::Locale(name.c_str()), status));
        // A failure is stored as null and not tried again, so sameTagName compares bytes from then
        // on.
        if (U_FAILURE(status) || !made) return std::unique_ptr<icu::Collator>();
        made->setStrength(icu::Collator::SECONDARY);
        return made;
    }();
    return collator.get();
}

// "Beach" and "beach" are the same tag, "Resume" and "Résumé" are not. Without a collator, or when
// the comparison fails, only identical bytes match, so case then counts.
bool sameTagName(std::string_view a, std::string_view b) {
    const icu::Collator* collator = tagNameCollator();
    if (!collator) return a == b;
    UErrorCode status = U_ZERO_ERROR;
    const UCollationResult result = collator->compareUTF8(icu::StringPiece(a.data(), std::int32_t(a.size())),
                                                          icu::StringPiece(b.data(), std::int32_t(b.size())), status);
    return U_SUCCESS(status) ? result == UCOL_EQUAL : a == b;
}

std::optional<CanonicalSearchQuery> validQuery(std::string_view text) {
    CanonicalSearchParseResult parsed = CanonicalSearchQueryParser::parse(text);
    if (parsed.kind != CanonicalSearchParseResult::Kind::valid) return std::nullopt;
    return std::move(parsed.query);
}

// Copies the clause and replaces only its field, so the match mode and source text carry over.
CanonicalSearchExpression withField(const SearchQueryClause& clause, SearchQueryField field) {
    CanonicalSearchExpression leaf;
    leaf.kind = Kind::clause;
    leaf.clause = clause;
    leaf.clause.field = field;
    return leaf;
}

}  // namespace

UnifiedSearchSection::MatchTypes UnifiedSearchSection::matchTypes(std::string_view query) {
    const auto parsed = validQuery(query);
    if (!parsed) return {};
    const auto leaves = clauses(parsed->expression);
    // Passing nullopt asks whether any clause names a field at all.
    const auto hasField = [&](std::optional<SearchQueryField> field) {
        return std::any_of(leaves.begin(), leaves.end(), [&](const SearchQueryClause& clause) {
            return field ? clause.field == field : clause.field.has_value();
        });
    };
    // The order decides mixed queries: one with both a tag and a transcript clause searches tags
    // only. The test for any field comes last because it would also be true for the first two.
    if (hasField(SearchQueryField::tag)) return {{SearchMatchType::tags}, std::nullopt};
    if (hasField(SearchQueryField::transcript)) return {{SearchMatchType::transcripts}, std::nullopt};
    if (hasField(std::nullopt)) return {{SearchMatchType::files}, std::nullopt};

    MatchTypes all{{kSearchMatchTypes.begin(), kSearchMatchTypes.end()}, std::nullopt};
    const bool hasSyntax = std::any_of(parsed->syntaxTokens.begin(), parsed->syntaxTokens.end(),
                                       [](const SearchQuerySyntaxToken& token) { return token.role != Role::term; });
    const bool hasPhrase = std::any_of(leaves.begin(), leaves.end(), [](const SearchQueryClause& clause) {
        return clause.mode == SearchQueryMatchMode::exactTokenOrPhrase;
    });
    // Syntax or a phrase still searches every type but leaves plainText unset, as the text is then
    // more than a row of bare terms.
    if (hasSyntax || hasPhrase) return all;
    // Joined with single spaces, whatever spacing was typed: the leaves "red" and "car" give "red
    // car".
    std::string plain;
    for (const auto& clause : leaves) {
        if (!plain.empty()) plain += ' ';
        plain += clause.sourceText;
    }
    all.plainText = std::move(plain);
    return all;
}

// Rebuilds the tree with the same shape and replaces each leaf that has no field by a choice of
// two. A conjunction of red and car becomes (name red or path red) and (name car or path car).
CanonicalSearchExpression UnifiedSearchSection::nameOrPathExpression(const CanonicalSearchExpression& expression) {
    if (expression.kind != Kind::clause) {
        CanonicalSearchExpression rebuilt;
        rebuilt.kind = expression.kind;
        rebuilt.operands.reserve(expression.operands.size());
        for (const auto& operand : expression.operands) rebuilt.operands.push_back(nameOrPathExpression(operand));
        return rebuilt;
    }
    // A field the user chose is kept as it is.
    if (expression.clause.field) return expression;
    CanonicalSearchExpression either;
    either.kind = Kind::disjunction;
    either.operands = {withField(expression.clause, SearchQueryField::name),
                       withField(expression.clause, SearchQueryField::path)};
    return either;
}

std::vector<SearchResultFile> UnifiedSearchSection::exactTagMatchesFirst(std::vector<SearchResultFile> files,
                                                                         std::string_view query) {
    const auto parsed = validQuery(query);
    if (!parsed) return files;
    const auto leaves = clauses(parsed->expression);
    // Once a field is named, the query text is no longer a bare tag name, so the order is left
    // alone.
    if (std::any_of(leaves.begin(), leaves.end(), [](const SearchQueryClause& clause) { return clause.field.has_value(); }))
        return files;
    // Stable, so files keep their incoming rank within both groups. The whole query text is
    // compared with each tag: "red car" lifts a file tagged "red car", not one tagged "red".
    std::stable_partition(files.begin(), files.end(),
                          [&](const SearchResultFile& file) { return hasMatchedTag(file, query); });
    return files;
}

bool hasMatchedTag(const SearchResultFile& file, std::string_view name) {
    for (const auto& hit : file.segmentHits)
        for (const auto& tag : hit.matchedTags)
            if (sameTagName(name, tag)) return true;
    return false;
}

// Files and visual results count one per file, the other types one per segment hit. A file without
// hits still counts as one, so files with 3, 0 and 1 hits make 5.
std::int64_t UnifiedSearchSection::matchCount() const {
    if (type == SearchMatchType::files || type == SearchMatchType::visual) return std::int64_t(results.size());
    std::int64_t count = 0;
    for (const auto& file : results) count += std::max<std::int64_t>(1, std::int64_t(file.segmentHits.size()));
    return count;
}

std::optional<std::string> UnifiedSearchSection::nextSelection(const std::optional<std::string>& after,
                                                                std::int64_t step,
                                                                const std::vector<std::string>& orderedIDs,
                                                                const std::set<std::string>& visibleIDs) {
    // The visible results in listed order; a visible ID that is not in orderedIDs is left out.
    std::vector<std::string> kept;
    for (const auto& id : orderedIDs)
        if (visibleIDs.contains(id)) kept.push_back(id);
    if (kept.empty()) return std::nullopt;

    const auto listed = after ? std::find(orderedIDs.begin(), orderedIDs.end(), *after) : orderedIDs.end();
    // With no current selection, or one that is no longer listed, selection starts at the first
    // visible result and step is ignored.
    if (listed == orderedIDs.end()) return kept.front();
    if (const auto shown = std::find(kept.begin(), kept.end(), *after); shown != kept.end()) {
        // Clamped without overflow, whatever the step.
        const std::int64_t position = std::int64_t(shown - kept.begin());
        const std::int64_t last = std::int64_t(kept.size()) - 1;
        // The step is compared with the room left before anything is added. At position 2 with
        // last 4, a step of 5 is at least 2 and gives 4, while a step of -3 is at most -2 and
        // gives 0.
        const std::int64_t at = step >= 0 ? (step >= last - position ? last : position + step)
                                          : (step <= -position ? 0 : position + step);
        return kept[std::size_t(at)];
    }
    // Listed but out of view: the nearest visible one in the step's direction.
    std::optional<std::string> next;
    for (auto it = listed + 1; it != orderedIDs.end() && !next; ++it)
        if (visibleIDs.contains(*it)) next = *it;
    std::optional<std::string> previous;
    // A reverse iterator made from listed points at the element before it, so the scan starts with
    // the preceding neighbour.
    for (auto it = std::make_reverse_iterator(listed); it != orderedIDs.rend() && !previous; ++it)
        if (visibleIDs.contains(*it)) previous = *it;
    // With a, b, c, d listed, a and d visible and b selected, step 1 gives d and step -1 gives a;
    // a step of 0 counts as backward. The other side is the fallback, and one of the two is set
    // because kept is not empty.
    if (step > 0) return next ? next : previous;
    return previous ? previous : next;
}

}  // namespace tovrin
