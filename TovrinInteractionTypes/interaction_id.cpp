/*
 * Builds the identifiers that depend on a key, an index, a UUID or the compact flag. Each function
 * picks a fixed prefix, converts its argument to text where needed, and hands the pieces to
 * joined, except the flag-only ones, which return one of two literals. Tag and section names pass
 * through lowercasedKey or hyphenatedKey first; other string keys go in unchanged. Nothing here
 * keeps state, so equal arguments give equal identifiers.
 */
#include "TovrinInteractionTypes/interaction_id.h"

#include "TovrinInteractionTypes/detail/unicode_text.h"

#include <QByteArray>

namespace tovrin::InteractionID {
namespace {

// Prefixes bring their own trailing dot, because no separator is added here. Arguments may be
// temporaries such as std::to_string(index): they live until the call ends, and the result owns
// its copy.
std::string joined(std::string_view prefix, std::string_view key, std::string_view suffix = {}, std::string_view last = {}) {
    std::string out;
    out.reserve(prefix.size() + key.size() + suffix.size() + last.size());
    out.append(prefix).append(key).append(suffix).append(last);
    return out;
}

// Identifier functions cannot fail, so broken UTF-8 becomes U+FFFD here.
std::string lowercasedKey(std::string_view key) {
    // Lower-casing works on UTF-16, hence the round trip. There is no normalization step, so a
    // composed "é" and an "e" with a combining accent stay different keys.
    return detail::utf8FromUtf16(detail::lowercased(detail::utf16FromUtf8Lossy(key)));
}

// Only U+0020 becomes "-": tabs and no-break spaces stay, runs stay runs.
std::string hyphenatedKey(std::string_view key) {
    std::string out = lowercasedKey(key);
    // Replacing single bytes is sound in UTF-8, where 0x20 never occurs inside a multi-byte
    // character. "Current Folder" arrives as "current folder" and leaves as "current-folder".
    for (char& c : out)
        if (c == ' ') c = '-';
    return out;
}

std::string uuidText(const UuidBytes& bytes) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    out.reserve(36);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // Hyphens go before bytes 4, 6, 8 and 10, which gives groups of 8-4-4-4-12 digits: 32
        // digits and 4 hyphens fill the 36 reserved characters.
        if (i == 4 || i == 6 || i == 8 || i == 10) out += '-';
        // The high half comes first: byte 0xAB gives 'a' (index 10), then 'b' (index 11).
        out += kHex[bytes[i] >> 4];
        out += kHex[bytes[i] & 0x0F];
    }
    return out;
}

std::string uuidText(const QUuid& identifier) {
    // toRfc4122 yields the 16 bytes in the order the text form shows them, whatever the host's
    // byte order, so both overloads write the same text for the same UUID.
    const QByteArray raw = identifier.toRfc4122();
    UuidBytes bytes{};
    // QByteArray holds plain char, which may be signed; the cast keeps bytes from 0x80 up
    // positive, as the table lookup needs.
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(raw.at(static_cast<qsizetype>(i)));
    return uuidText(bytes);
}

}  // namespace

// Compact and full forms differ only by the leading "inspector.", here and in the other Tags
// functions. "tags.range.start" is a different identifier from the constant "tags.rangeStart".
std::string Tags::rangeStart(bool compact) { return compact ? "inspector.tags.range.start" : "tags.range.start"; }
std::string Tags::rangeEnd(bool compact) { return compact ? "inspector.tags.range.end" : "tags.range.end"; }
std::string Tags::name(bool compact) { return compact ? "inspector.tags.name" : "tags.name"; }
std::string Tags::add(bool compact) { return compact ? "inspector.tags.add" : "tags.add"; }
// The key keeps its case here, so "Beach" and "beach" give two identifiers, unlike in the tag
// functions that call lowercasedKey.
std::string Tags::token(std::string_view key, bool compact) {
    return joined(compact ? "inspector.tags.token." : "tags.token.", key);
}
std::string Tags::suggestion(std::string_view key, bool compact) {
    return joined(compact ? "inspector.tags.suggestion." : "tags.suggestion.", key);
}
std::string Tags::rangeTag(std::string_view key, bool compact) {
    return joined(compact ? "inspector.tags.rangeTag." : "tags.rangeTag.", key);
}
std::string Tags::rangeOpen(bool compact) { return compact ? "inspector.tags.range.open" : "tags.range.open"; }
std::string FolderTags::tag(std::string_view tagName) { return joined("inspector.folderTags.", lowercasedKey(tagName)); }
// The extra "tag." segment keeps tag names apart from the sheet's constants: a tag named "Done"
// gives "tags.manage.tag.done", not "tags.manage.done".
std::string TagManager::tag(std::string_view tagName) { return joined("tags.manage.tag.", lowercasedKey(tagName)); }
std::string TagFilter::tag(std::string_view tagName) { return joined("browser.tagFilter.", lowercasedKey(tagName)); }
// The index is written as passed, with no offset or range check: 0 gives "merge.review.image.0".
std::string MergeReview::image(std::int64_t index) { return joined("merge.review.image.", std::to_string(index)); }
std::string Confirmation::trashRow(std::string_view key) { return joined("confirmation.trash.row.", key); }
std::string Location::librarySection(std::string_view sectionName) {
    return joined("library.section.", hyphenatedKey(sectionName));
}
std::string Location::monitoredDirectory(std::string_view key) { return joined("library.monitored.", key); }
std::string Location::directoryDropTarget(std::string_view key) { return joined("location.directory-drop.", key); }
std::string Location::unavailableFavorite(std::string_view key) { return joined("library.favorite-unavailable.", key); }
std::string Pane::inspectorSection(std::string_view sectionName) {
    return joined("pane.inspector.section.", hyphenatedKey(sectionName));
}
std::string Pane::inspectorCapability(std::string_view key) { return joined("pane.inspector.capability.", key); }
// Equals inspectorCapability for the same key plus ".toggle", so a change to one prefix has to be
// made in both.
std::string Pane::inspectorCapabilityToggle(std::string_view key) { return joined("pane.inspector.capability.", key, ".toggle"); }
// Items that share a display name share this identifier, since nothing else goes into it.
std::string Browser::item(std::string_view key) { return joined("browser.item.", key); }
std::string MomentWatch::saved(std::string_view key) { return joined("moment-watch.saved.", key); }
std::string MomentWatch::unsupported(std::string_view key) { return joined("moment-watch.unsupported.", key); }
std::string MomentWatch::match(std::int64_t index) { return joined("moment-watch.match.", std::to_string(index)); }
std::string MomentWatch::source(std::string_view key) { return joined("moment-watch.source.", key); }
std::string Settings::issue(const QUuid& identifier) { return joined("settings.support.issue.", uuidText(identifier)); }
std::string Settings::issue(const UuidBytes& identifier) { return joined("settings.support.issue.", uuidText(identifier)); }
// Extends the identifier issue() gives for the same UUID with ".copy"; the prefixes must stay
// equal for that to hold.
std::string Settings::copyIssueDetails(const QUuid& identifier) {
    return joined("settings.support.issue.", uuidText(identifier), ".copy");
}
std::string Settings::copyIssueDetails(const UuidBytes& identifier) {
    return joined("settings.support.issue.", uuidText(identifier), ".copy");
}
std::string Settings::transcriptionDirectoryToggle(std::string_view key) {
    return joined("settings.transcription.directory-toggle.", key);
}
// Folder switches for visual search sit under "settings.intelligence.", those for transcription
// under "settings.transcription.", so one folder name can serve both without a clash.
std::string Settings::visualSearchDirectoryToggle(std::string_view key) {
    return joined("settings.intelligence.visual-search-toggle.", key);
}
std::string Settings::openTranscriptionDirectory(std::string_view key) {
    return joined("settings.transcription.directory-open.", key);
}
std::string Settings::transcriptionDirectoryMenu(std::string_view key) {
    return joined("settings.transcription.directory-menu.", key);
}
std::string Settings::rescanTranscriptionDirectory(std::string_view key) {
    return joined("settings.transcription.directory-rescan.", key);
}
// View and edit share a prefix and differ only in the suffix, which keeps the two controls of one
// entry distinct.
std::string Settings::viewMomentWatch(const QUuid& identifier) {
    return joined("settings.intelligence.moment-watch.", uuidText(identifier), ".view");
}
std::string Settings::viewMomentWatch(const UuidBytes& identifier) {
    return joined("settings.intelligence.moment-watch.", uuidText(identifier), ".view");
}
std::string Settings::editMomentWatch(const QUuid& identifier) {
    return joined("settings.intelligence.moment-watch.", uuidText(identifier), ".edit");
}
std::string Settings::editMomentWatch(const UuidBytes& identifier) {
    return joined("settings.intelligence.moment-watch.", uuidText(identifier), ".edit");
}
std::string Jobs::output(std::string_view key) { return joined("jobs.output.", key); }
std::string Jobs::transcriptionFailure(std::string_view key) { return joined("jobs.transcription.failure.", key); }
std::string Document::outlineRow(std::int64_t index) { return joined("inspector.document.outline.row.", std::to_string(index)); }
std::string Document::pageRow(std::int64_t index) { return joined("inspector.document.pages.row.", std::to_string(index)); }
std::string TranscriptSearch::group(std::string_view key) { return joined("search.group.", key); }
std::string TranscriptSearch::didYouMeanTag(std::string_view tagName) {
    return joined("search.tags.didYouMean.", lowercasedKey(tagName));
}
// The segment comes last because keys may contain dots: "clip.mp4" with segment 12 gives
// "transcript-search.match.clip.mp4.12", where the number is what follows the final dot.
std::string TranscriptSearch::match(std::string_view key, std::optional<std::int64_t> segmentIndex) {
    return joined("transcript-search.match.", key, ".", std::to_string(segmentIndex.value_or(-1)));
}
std::string TranscriptPanel::segment(std::int64_t index) { return joined("transcript.panel.segment.", std::to_string(index)); }

}  // namespace tovrin::InteractionID
