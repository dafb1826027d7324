/*
 * Builds identifiers by plain concatenation: the host's prefix, a fixed dotted suffix and, for
 * three of them, the caller's key or title appended unchanged. Nothing is escaped or checked, so
 * an empty key leaves a trailing dot and two equal keys give the same identifier.
 */
#include "Tovrin/tags/tag_controller/user_tag_editor_identifiers.h"

namespace tovrin::UserTagEditorIdentifiers {

namespace {

// The tail defaults to empty, so identifiers with and without a key share this path: joined(true,
// ".ranges.", "beach") gives "inspector.tags.ranges.beach".
std::string joined(bool compact, std::string_view suffix, std::string_view tail = {}) {
    std::string text = prefix(compact);
    text += suffix;
    text += tail;
    return text;
}

}  // namespace

std::string prefix(bool compact) { return compact ? "inspector.tags" : "tags"; }
std::string rangeSummary(bool compact) { return joined(compact, ".range.summary"); }
std::string rangeSpans(bool compact) { return joined(compact, ".range.spans"); }
std::string current(bool compact) { return joined(compact, ".current"); }
std::string currentEmpty(bool compact) { return joined(compact, ".current.empty"); }
std::string addToAll(std::string_view key, bool compact) { return joined(compact, ".addToAll.", key); }
std::string choices(std::string_view title, bool compact) { return joined(compact, ".choices.", title); }
std::string wholeFileContext(bool compact) { return joined(compact, ".wholeFileContext"); }
std::string error(bool compact) { return joined(compact, ".error"); }
std::string ranges(std::string_view key, bool compact) { return joined(compact, ".ranges.", key); }

}  // namespace tovrin::UserTagEditorIdentifiers
