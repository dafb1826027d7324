#pragma once
// The segment index's kept lists: for each word prefix in more than a set
// share of the segments, its best segments, from which the first page of a
// one-word prefix query ("pre"*), or of a conjunction of them, is known
// without ranking every match.
//
// A segment's bm25 for one phrase depends only on its count of the phrase's
// instances (tf) and its length (the index's global counts are shared by
// every row): for a fixed tf, the shorter the better. So each (prefix, tf)
// keeps every segment with that tf whose length is at most a limit (no
// limit: all of them). A segment left out ranks no better than the limit's
// next length at its tf, which bounds what the lists have not seen; the
// prefix's match count is kept too, for its idf. When the next length's
// segments are too many (a tie of one-word replies), its first ones in path
// order are kept: the page's order among equal ranks. Triggers on "segments" keep
// the lists and counts current in the transaction that writes a segment; a
// prefix that is not kept, or a page the bound cannot settle, is ranked by
// the index as before.
//
//   createRankLists(c);                          // tables and triggers (the migration)
//   rebuildRankLists(c, RankListLimits{});       // from the stored segments
//   auto candidates = rankListCandidates(c, "budg");
//   prefixPhrasesOf("(\"budg\"* AND \"rev\"*)")   -> {"budg", "rev"}

#include "Tovrin/database/database.h"

#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tovrin::detail {

struct RankListLimits {
    double share = 0.01;              // of the segments a prefix must be in to be kept
    std::int64_t minimumRows = 5000;  // and at least this many: fewer are ranked fast enough
    std::int64_t keptPerTf = 1024;    // segments a (prefix, tf) keeps, at most, when built
};

void createRankLists(Connection& connection);

// Chooses the prefixes again and fills their lists from the stored segments.
void rebuildRankLists(Connection& connection, const RankListLimits& limits);

// Keeps nothing, until the library grows again (when every segment goes:
// the triggers then pass over each deleted segment).
void clearRankLists(Connection& connection);

// True once the segments are at least twice as many as when the lists were
// built (and enough for any prefix to be kept): prefixes grow common as a
// library grows.
bool rankListsDue(Connection& connection, const RankListLimits& limits);

struct RankedCandidate {
    double rank = 0;  // bm25, as the index's rank gives it
    std::int64_t segmentID = 0;
    int tf = 0;
    int length = 0;
};

// The row count and the token count FTS5's bm25 divides by: its own totals.
struct FullTextTotals {
    std::int64_t rows = 0;
    std::int64_t tokens = 0;
};

// A segment's place among equal ranks: file path, segment index, then ID.
struct SegmentKey {
    std::string path;
    std::int64_t index = 0;
    std::int64_t id = 0;
    friend auto operator<=>(const SegmentKey&, const SegmentKey&) = default;
};

// Where the segments a list leaves out begin: each ranks after `rank`, or
// at it and (when `after` is set) after that key in path order.
struct RankBound {
    double rank = std::numeric_limits<double>::infinity();
    std::optional<SegmentKey> after;

    bool whole() const { return rank == std::numeric_limits<double>::infinity(); }
    // Whether a segment of this rank and key comes before every segment left out.
    bool admits(double segmentRank, const SegmentKey& key) const {
        return segmentRank < rank || (segmentRank == rank && after && key <= *after);
    }
    friend bool operator<(const RankBound& a, const RankBound& b) {
        if (a.rank != b.rank) return a.rank < b.rank;
        if (!a.after || !b.after) return a.after < b.after;  // no key: before every key
        return *a.after < *b.after;
    }
};

struct RankListCandidates {
    std::vector<RankedCandidate> candidates;  // best rank first
    // Every matching segment missing from the candidates comes after it.
    RankBound bound;
    std::int64_t matching = 0;  // segments the prefix is in
    FullTextTotals totals;
    std::map<int, int> limits;  // tf -> the length through which it is kept whole; no entry: all kept
};

// The kept segments of a prefix, ranked; none when the prefix is not kept.
std::optional<RankListCandidates> rankListCandidates(Connection& connection, std::string_view prefix);

// The prefixes of a match expression that is one one-word prefix phrase
// ("budg"*) or a conjunction of them (("budg"* AND "rev"*)), in order,
// folded as the index's prefix queries fold them; none for anything else.
std::vector<std::string> prefixPhrasesOf(std::string_view matchExpression);

FullTextTotals fullTextTotals(Connection& connection);

// FTS5's bm25 of one phrase with tf instances in a row of this length.
double phraseRank(std::int64_t matchingRows, const FullTextTotals& totals, int tf, int length);

// The same of several phrases: tfs[i] instances of the phrase in matchingRows[i] segments.
double phrasesRank(const std::vector<std::int64_t>& matchingRows, const FullTextTotals& totals, const std::vector<int>& tfs,
                   int length);

}  // namespace tovrin::detail
