/*
 * Derives the texts, picture time and row lists of search matches from the match data. The labels
 * depend on whether a match has a hit, has a type and is time-based. The accessible text is put
 * together from the results of the other functions, so a changed label also changes what is read
 * out. The row builders place title rows among the matches, and a row's id depends on which kind
 * of row it is.
 */
#include "Tovrin/searchresults/model/match_row_text.h"

#include "Tovrin/browser/browser_vocabulary.h"
#include "Tovrin/files/document_kind.h"
#include "Tovrin/momentinterval/moment_interval.h"
#include "TovrinInteractionTypes/interaction_id.h"

#include <algorithm>
#include <cmath>

namespace tovrin {

bool matchIsTimeBased(const SearchMatch& match) {
    return isTimeBased(classifyMediaKind(match.file.filePath, std::nullopt, false).kind);
}

std::optional<std::string> matchTimeLabel(const SearchMatch& match) {
    // Being time-based is judged from the file path, so a hit in any other kind of file gets no
    // label even though it carries a start time.
    if (!match.hit || !matchIsTimeBased(match)) return std::nullopt;
    if (match.hit->isWholeFileTag) return std::string(kMatchEntireFile);
    return MomentCitation::timestamp(match.hit->startSeconds);
}

MatchTitleSource matchTitleSource(const SearchMatch& match) {
    if (match.hit) return {match.hit->snippet, true};
    if (!match.type) return {kMatchNameOrPathTitle, false};
    return {match.file.displayName, false};
}

std::string matchSubtitle(const SearchMatch& match) {
    if (match.type && !match.hit) return match.file.directoryPath;
    return match.file.displayName + kMatchSubtitleSeparator + match.file.directoryPath;
}

std::string matchActionHelp(const SearchMatch& match) {
    if (!match.hit || !matchIsTimeBased(match)) return "Open " + match.file.displayName;
    if (match.hit->isWholeFileTag) return "Play " + match.file.displayName;
    return "Play " + match.file.displayName + " from " + MomentCitation::timestamp(match.hit->startSeconds);
}

bool matchShowsRelatedMarker(const SearchMatch& match) {
    return match.type == SearchMatchType::transcripts && match.channel == SearchMatch::Channel::related;
}

double matchPictureSeconds(const SearchMatch& match) {
    if (!match.hit) return 0;
    const double start = match.hit->startSeconds;
    const double end = match.hit->endSeconds;
    // Damaged times never reach the decoder.
    if (!std::isfinite(start)) return 0;
    if (!std::isfinite(end)) return start;
    // A fifth of the way in: 10 to 20 gives 12. An end before the start, such as 10 to 4, counts
    // as a length of 0 and gives 10.
    return start + 0.2 * std::max(0.0, end - start);
}

std::string matchAccessibilityIdentifier(const SearchMatch& match) {
    return InteractionID::TranscriptSearch::match(match.file.displayName,
                                                  match.hit ? std::optional(match.hit->segmentIndex) : std::nullopt);
}

std::vector<std::string> matchTags(const SearchMatch& match) {
    return match.hit ? match.hit->matchedTags : std::vector<std::string>{};
}

std::string matchedTagsText(const std::vector<std::string>& tags) {
    std::string joined;
    for (const std::string& tag : tags) {
        if (!joined.empty()) joined += ", ";
        joined += tag;
    }
    return joined;
}

std::string matchedTagsAccessibleName(const std::vector<std::string>& tags) {
    return tags.empty() ? std::string() : kMatchedTagsPrefix + matchedTagsText(tags);
}

std::string matchAccessibleText(const SearchMatch& match) {
    std::vector<std::string> parts;
    if (auto time = matchTimeLabel(match)) parts.push_back(std::move(*time));
    MatchTitleSource title = matchTitleSource(match);
    // The bytes 1 and 2 are taken out of snippets so that they do not end up in the accessible
    // text.
    if (title.isSnippet) std::erase_if(title.text, [](char c) { return c == '\x01' || c == '\x02'; });
    parts.push_back(std::move(title.text));
    if (matchShowsRelatedMarker(match)) parts.emplace_back(kMatchRelatedMarker);
    if (std::string tags = matchedTagsAccessibleName(matchTags(match)); !tags.empty()) parts.push_back(std::move(tags));
    parts.push_back(matchSubtitle(match));
    std::string text;
    for (const std::string& part : parts) {
        // An empty part would otherwise leave two separators in a row.
        if (part.empty()) continue;
        if (!text.empty()) text += ", ";
        text += part;
    }
    return text;
}

std::string MatchListRow::id() const {
    // Tested first because unified group headers set sectionTitle as well; the other order would
    // give them a "section:" id.
    if (groupHeader) return unifiedHeaderRowID(groupHeader->type);
    return sectionTitle ? "section:" + *sectionTitle : match.id();
}

std::vector<MatchListRow> unifiedMatchListRows(const UnifiedResultsInputs& in) {
    std::vector<MatchListRow> rows;
    for (const UnifiedGroup* group : unifiedDisplayedGroups(in)) {
        UnifiedGroupHeader header = unifiedGroupHeader(in, *group);
        // Braced initialisers are evaluated left to right, so header.title is copied before header
        // is moved from; the title has to stay ahead of it.
        rows.push_back({header.title, {}, std::move(header)});
        // A collapsed group keeps its header row and loses only its matches.
        if (in.isCollapsed(group->type())) continue;
        for (const SearchMatch& match : group->matches) rows.push_back({std::nullopt, match, std::nullopt});
    }
    return rows;
}

std::vector<MatchListRow> matchListRows(const std::vector<SearchMatch>& exact, const std::vector<SearchMatch>& related) {
    std::vector<MatchListRow> rows;
    rows.reserve(exact.size() + related.size() + 2);
    // Titles depend on related matches being there: 3 exact and 0 related give 3 rows, 3 and 2
    // give 7 with both titles, 0 and 2 give 3 with the related title alone.
    const bool titled = !related.empty();
    if (titled && !exact.empty()) rows.push_back({std::string(kMatchSectionExact), {}, std::nullopt});
    for (const SearchMatch& match : exact) rows.push_back({std::nullopt, match, std::nullopt});
    if (titled) rows.push_back({std::string(kMatchSectionRelated), {}, std::nullopt});
    for (const SearchMatch& match : related) rows.push_back({std::nullopt, match, std::nullopt});
    return rows;
}

std::vector<MatchListRow> matchListRows(const std::vector<SearchMatch>& displayed) {
    std::vector<SearchMatch> exact, related;
    // The order within each channel is kept, and whatever is not marked related counts as exact.
    for (const SearchMatch& match : displayed)
        (match.channel == SearchMatch::Channel::related ? related : exact).push_back(match);
    return matchListRows(exact, related);
}

}  // namespace tovrin
