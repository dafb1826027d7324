/*
 * Orders two Moment identities so that ordered containers can hold them: the plain fields are
 * compared first, and only when they tie are the evidence sets copied, sorted and compared element
 * by element.
 */
#include "Tovrin/momentwatch/results/moment_match_order.h"

#include <algorithm>
#include <tuple>
#include <vector>

namespace tovrin {

namespace {

// The tuple holds the identity's string by reference, so it must not outlive id.
auto evidenceKey(const MomentEvidenceID& id) {
    return std::tuple<MomentSourceIdentity::Kind, const std::string&, std::int64_t, double, double>(
        id.sourceIdentity.kind(), id.sourceIdentity.value(), id.segmentIndex, id.interval.startSeconds(),
        id.interval.endSeconds());
}

bool evidenceLess(const MomentEvidenceID& a, const MomentEvidenceID& b) { return evidenceKey(a) < evidenceKey(b); }

std::vector<MomentEvidenceID> sortedEvidence(const std::unordered_set<MomentEvidenceID>& ids) {
    std::vector<MomentEvidenceID> out(ids.begin(), ids.end());
    std::sort(out.begin(), out.end(), evidenceLess);
    return out;
}

}  // namespace

bool operator<(const MomentMatchID& a, const MomentMatchID& b) {
    const auto head = [](const MomentMatchID& id) {
        return std::tuple<MomentSourceIdentity::Kind, const std::string&, double, double, std::size_t>(
            id.sourceIdentity.kind(), id.sourceIdentity.value(), id.interval.startSeconds(), id.interval.endSeconds(),
            id.evidenceIDs.size());
    };
    if (head(a) != head(b)) return head(a) < head(b);
    // Both lists have the same length here, since the head includes the count. Sorting is needed
    // because equal unordered sets may iterate in different orders.
    const auto left = sortedEvidence(a.evidenceIDs), right = sortedEvidence(b.evidenceIDs);
    return std::lexicographical_compare(left.begin(), left.end(), right.begin(), right.end(), evidenceLess);
}

}  // namespace tovrin
