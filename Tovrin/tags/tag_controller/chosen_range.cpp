/*
 * Builds the identifier strings of the tag editor's two forms, and gives chosen ranges their order
 * and hash so that they can be kept in sorted and hashed containers. Order, equality and hash all
 * rest on the same three values, and must go on agreeing if a field is added.
 */
#include "Tovrin/tags/tag_controller/chosen_range.h"

#include "Tovrin/files/detail/hash_combine.h"
#include "Tovrin/timecode/time_code.h"

#include "TovrinIntelligenceCore/foundation/uuid_hash.h"

namespace tovrin {

std::string tagEditorIdentifierPrefix(bool compact) { return compact ? "inspector.tags" : "tags"; }

std::string tagEditorIdentifier(bool compact, std::string_view suffix) {
    std::string identifier = tagEditorIdentifierPrefix(compact);
    identifier.append(suffix);
    return identifier;
}

std::string tagEditorRangesIdentifier(bool compact, std::string_view nameKey) {
    return tagEditorIdentifier(compact, ".ranges.") + std::string(nameKey);
}

// 30 to 45.5 comes before 30 to 50. Two tags with the same range differ by id, so a set keeps
// both.
bool operator<(const ChosenRange& a, const ChosenRange& b) {
    if (a.range.startSeconds() != b.range.startSeconds()) return a.range.startSeconds() < b.range.startSeconds();
    if (a.range.endSeconds() != b.range.endSeconds()) return a.range.endSeconds() < b.range.endSeconds();
    // The bytes in order are the upper-case text's order: each byte is two hex digits.
    return a.tagID < b.tagID;
}

// Both bounds are included, so two ranges of one tag get different texts.
std::string RetimeTarget::identityText() const {
    return tag.id.string() + secondsIdentityText(range.startSeconds()) + "-" + secondsIdentityText(range.endSeconds());
}

}  // namespace tovrin

std::size_t std::hash<tovrin::ChosenRange>::operator()(const tovrin::ChosenRange& chosen) const noexcept {
    std::size_t seed = 0;
    tovrin::detail::hashCombine(seed, chosen.tagID);
    // Adding 0.0 turns -0 into +0, so equal values hash alike.
    tovrin::detail::hashCombine(seed, chosen.range.startSeconds() + 0.0);
    tovrin::detail::hashCombine(seed, chosen.range.endSeconds() + 0.0);
    return seed;
}
