#pragma once
// The sections of a search over everything: which of files, tags,
// transcripts and visual matches a typed query asks for (and the plain words
// a visual search may use), the query rewritten for matching folder items by
// name or path, exact tag-name hits first, the count a section header shows,
// and stepping the selection through the listed matches.
//
//   auto kinds = UnifiedSearchSection::matchTypes("red barn");   // all four, plain text "red barn"
//   auto next = UnifiedSearchSection::nextSelection(selected, +1, orderedIDs, visibleIDs);
//
// Pure values and functions; any thread.

#include "Tovrin/search/canonical_search_expression.h"
#include "Tovrin/search/search_match_type.h"
#include "Tovrin/transcriptsearch/search_result.h"

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace tovrin {

struct UnifiedSearchSection {
    SearchMatchType type = SearchMatchType::files;
    std::vector<SearchResultFile> results;  // in display order
    std::optional<std::string> status;      // what the results view says of the section, if anything

    // One section per kind: its raw value.
    const char* id() const { return searchMatchTypeName(type); }
    friend bool operator==(const UnifiedSearchSection&, const UnifiedSearchSection&) = default;

    struct MatchTypes {
        std::set<SearchMatchType> types;       // in section order
        std::optional<std::string> plainText;  // the words as a plain description
        friend bool operator==(const MatchTypes&, const MatchTypes&) = default;
    };

    // A tag field gives tags alone, else a transcript field transcripts
    // alone, else any other field files alone; a query without fields gives
    // all four, with the clauses' words as plain text unless it uses an
    // operator, a grouping or a quoted phrase. Nothing for a query that is
    // empty, unfinished or invalid.
    static MatchTypes matchTypes(std::string_view query);
    // Each clause without a field becomes (name:clause OR path:clause).
    static CanonicalSearchExpression nameOrPathExpression(const CanonicalSearchExpression& expression);
    // The files with a matched tag named as the whole query first, both
    // groups in their order; unchanged for a query with a field or one that
    // does not parse.
    static std::vector<SearchResultFile> exactTagMatchesFirst(std::vector<SearchResultFile> files,
                                                              std::string_view query);
    // What the header shows: files for files and visual; segment hits for
    // tags and transcripts, a file with fewer than two counting 1.
    std::int64_t matchCount() const;
    // The match to select after a step of step from after among the visible
    // listed ones; nothing when none is visible.
    static std::optional<std::string> nextSelection(const std::optional<std::string>& after, std::int64_t step,
                                                    const std::vector<std::string>& orderedIDs,
                                                    const std::set<std::string>& visibleIDs);
};

// Some segment hit of the file lists a matched tag that equals name in the
// current locale's collation with case ignored (accents count).
bool hasMatchedTag(const SearchResultFile& file, std::string_view name);

}  // namespace tovrin
