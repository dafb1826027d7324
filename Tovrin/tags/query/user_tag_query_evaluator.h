#pragma once
// Transcript queries that name tags, answered on one tagged media file: the
// tag IDs a query names, the exact time ranges (or the whole file) on which
// it holds given the file's name, tag assignments and transcript segments,
// and what each such Moment shows.
//
//   auto query = compileTranscriptQuery("interview AND tag:client");  // throws
//   auto extents = UserTagQueryEvaluator::evaluate(query.expression, sourceID, 600.0, segments, archive, {});
//   for (const auto& extent : extents)
//       auto shown = UserTagQueryEvaluator::presentation(query, sourceID, rows, archive, {}, "Tagged moment",
//                                                        *extent.interval(), !rows.empty());
//
// Every operation is a pure function of its arguments; any thread.

#include "Tovrin/momentinterval/moment_interval.h"
#include "Tovrin/search/canonical_search_query.h"
#include "Tovrin/tags/user_tag.h"
#include "Tovrin/tags/user_tag_archive.h"
#include "Tovrin/tags/user_tag_extent.h"
#include "Tovrin/tags/user_tag_match_presentation.h"
#include "Tovrin/transcripts/transcript_document.h"

#include "TovrinIntelligenceCore/foundation/uuid.h"

#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace tovrin {

// Normalised tag-name key -> tag ID, as a Moment Watch rule binds its tag names.
using UserTagBindings = std::map<std::string, Uuid>;

// The IDs of the tags the expression's tag clauses name, through the
// bindings (resolved once through redirects), the tags' own names and the
// aliases. Clauses that name no tag contribute nothing.
std::set<Uuid> referencedTagIDs(const CanonicalSearchExpression& expression, const std::vector<UserTag>& tags,
                                const std::map<std::string, Uuid>& aliases, const std::map<Uuid, Uuid>& redirects,
                                const UserTagBindings& tagBindings);

namespace UserTagQueryEvaluator {

// One transcript segment as the evaluator sees it.
struct Segment {
    MomentInterval interval;  // seconds from the start of the media
    std::string text;
    friend bool operator==(const Segment&, const Segment&) = default;
};

// The extents of the file on which the expression holds: empty, the single
// whole-file extent, or disjoint ranges in ascending order (overlapping and
// touching stretches merged). Without a duration only the whole file can
// answer. assignments: the file's, else the archive's for sourceID; path:
// the file's, else the archive source's, else empty.
//
// Throws MomentWatchQueryCompileError noPositiveAnchor for an expression
// with a text clause or without a positive anchor; UserTagError invalidRange
// for a duration that is not finite and positive, or a range of a clause with
// a non-finite bound, a negative start or its end before its start.
std::vector<UserTagExtent> evaluate(const CanonicalSearchExpression& expression, const Uuid& sourceID,
                                    std::optional<double> duration, const std::vector<Segment>& segments,
                                    const UserTagArchive& archive, const UserTagBindings& tagBindings,
                                    const std::optional<std::vector<UserTagAssignment>>& assignments = std::nullopt,
                                    const std::optional<std::string>& path = std::nullopt);

// What one Moment (interval, start may equal end) of the file shows. rows:
// the file's transcript rows in any order; with includeTranscript false no
// transcript clause holds. fallbackSnippet stands in when no row gives text.
// Never fails.
UserTagMatchPresentation presentation(const CanonicalSearchQuery& query, const Uuid& sourceID,
                                      const std::vector<TranscriptSegment>& rows, const UserTagArchive& archive,
                                      const UserTagBindings& tagBindings, const std::string& fallbackSnippet,
                                      const MomentInterval& interval, bool includeTranscript,
                                      const std::optional<std::vector<UserTagAssignment>>& assignments = std::nullopt,
                                      const std::optional<std::string>& path = std::nullopt);

// The text with each range (UTF-16 code units of the text) between U+0001
// and U+0002: ranges out of the text or empty are skipped, overlapping and
// touching ones become one run. Without ranges the text comes back unchanged.
std::string highlightedText(std::string_view text, const std::vector<SearchQuerySourceRange>& ranges);

// The display names of the archive's tags whose ID is in the set, sorted by
// plain byte comparison; unknown IDs give nothing, equal names all appear.
std::vector<std::string> tagDisplayNames(const std::set<Uuid>& tagIDs, const std::vector<UserTag>& tags);

}  // namespace UserTagQueryEvaluator
}  // namespace tovrin
