/*
 * Pins the text of the interaction identifiers, both the fixed constants and the ones that
 * functions build from a key, an index, a flag or a UUID. The catalogue tests walk
 * interactionCatalogue() to check its order, its counts and the shape of its constants, then look
 * members up by qualified name. The builder tests reach each function through that same lookup by
 * way of invoke(), and compare the result with a literal. The remaining tests call the functions
 * directly to settle edge cases: lower-casing, spaces, empty keys, extreme numbers and UUID forms.
 * Expected values are written out in full, so a changed spelling shows up as a failure here.
 */
#include "TovrinInteractionTypes/interaction_types.h"

#include <gtest/gtest.h>

#include <QUuid>

#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace tovrin {
namespace {

namespace ID = InteractionID;

// A member added, removed or moved to another namespace has to be matched in this table, and the
// order of the rows counts as well as the numbers.
TEST(InteractionCatalogue, NamespacesInOrderWithTheirMemberCounts) {
    struct Expected {
        std::string nameSpace;
        int constants;
        int functions;
    };
    const std::vector<Expected> expected = {
        {"FileRename", 1, 0},  {"Tags", 5, 8},          {"FolderTags", 1, 1},      {"TagManager", 6, 1},
        {"SystemPanel", 6, 0}, {"TagFilter", 3, 1},     {"MergeReview", 1, 1},     {"Confirmation", 7, 1},
        {"Help", 3, 0},        {"Selection", 1, 0},     {"Location", 4, 4},        {"Pane", 11, 3},
        {"Browser", 37, 1},    {"DemoStudio", 1, 0},    {"MomentWatch", 30, 4},    {"Settings", 23, 9},
        {"Jobs", 19, 2},       {"Document", 16, 2},     {"TranscriptSearch", 4, 3}, {"TranscriptPanel", 12, 1},
        {"Viewer", 27, 0},     {"QuickViewer", 11, 0},
    };
    std::vector<Expected> actual;
    for (const auto& entry : interactionCatalogue()) {
        // A new row starts whenever the namespace differs from that of the previous entry, so
        // entries are grouped by runs. A namespace whose entries were split by another one would
        // give two rows and fail the size check below. The conditional that follows yields a
        // reference to one of the two counters, which is then raised in place.
        if (actual.empty() || actual.back().nameSpace != entry.nameSpace) actual.push_back({std::string(entry.nameSpace), 0, 0});
        (entry.isConstant() ? actual.back().constants : actual.back().functions) += 1;
    }
    // Stops the test here on a mismatch, because the loop below indexes both vectors up to the
    // expected size and would read past the end of a shorter one.
    ASSERT_EQ(actual.size(), expected.size());
    int constants = 0, functions = 0;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(actual[i].nameSpace, expected[i].nameSpace) << i;
        EXPECT_EQ(actual[i].constants, expected[i].constants) << expected[i].nameSpace;
        EXPECT_EQ(actual[i].functions, expected[i].functions) << expected[i].nameSpace;
        constants += actual[i].constants;
        functions += actual[i].functions;
    }
    // The totals are summed from the catalogue, not from the table. The constant total is the same
    // number that the uniqueness test expects for its set, so the two must be changed together.
    EXPECT_EQ(constants, 229);
    EXPECT_EQ(functions, 42);
}

// Walks the constants, skipping functions, and checks two separate things: that no two share a
// string, and that each dot-separated piece has an accepted form.
TEST(InteractionCatalogue, ConstantsAreUniqueAndWellFormed) {
    // Lower-case hyphenated segments, or one of the camel-case segments that
    // automation already depends on.
    const std::regex segment("[a-z0-9]+(-[a-z0-9]+)*|folderTags|manageTags|showFiles|tagFilter|followsTags|momentWatch|removeFileTags|removeFileTagsAndMoments");
    std::set<std::string> seen;
    for (const auto& entry : interactionCatalogue()) {
        if (!entry.isConstant()) continue;
        const std::string id = std::get<const char*>(entry.value);
        // insert() reports false for a string that is already in the set. This runs before the
        // namespace is looked at, so the SystemPanel strings also take part in the uniqueness
        // check.
        EXPECT_TRUE(seen.insert(id).second) << "duplicate " << id;
        // Identifiers such as OKButton and saveAsNameTextField do not fit the segment pattern, so
        // this namespace is excused from the shape check alone.
        if (entry.nameSpace == "SystemPanel") continue;
        std::size_t start = 0;
        // Splits at each dot and checks every piece, including the last. For inspector.folderTags
        // the first dot is at 9, giving "inspector"; the search resumes at 10, finds no dot, and
        // the rest, "folderTags", is checked before the loop ends.
        while (true) {
            const auto dot = id.find('.', start);
            const std::string piece = id.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
            // regex_match must cover the whole piece, so a camel-case piece passes only if it is
            // listed in the pattern. An empty piece matches nothing, which rules out a leading,
            // trailing or doubled dot.
            EXPECT_TRUE(std::regex_match(piece, segment)) << entry.nameSpace << "." << entry.member << ": " << id;
            if (dot == std::string::npos) break;
            start = dot + 1;
        }
    }
    // Guards against a catalogue that passes the loop merely by being short or empty.
    EXPECT_EQ(seen.size(), 229u);
}

// The lookup takes the namespace and member name joined by a dot, and gives a null pointer when
// nothing matches exactly. The pointer is asserted before each dereference so that a miss ends the
// test instead of crashing it.
TEST(InteractionCatalogue, FindsMembersByQualifiedName) {
    const auto* done = findInteractionMember("Tags.done");
    ASSERT_NE(done, nullptr);
    EXPECT_STREQ(std::get<const char*>(done->value), "tags.done");
    // delete and new are C++ keywords, so the constants are spelled delete_ and new_ in code while
    // the catalogue lists them without the underscore. The list below confirms that the
    // underscored form is not found.
    const auto* remove = findInteractionMember("TagManager.delete");
    ASSERT_NE(remove, nullptr);
    EXPECT_STREQ(std::get<const char*>(remove->value), ID::TagManager::delete_);
    ASSERT_NE(findInteractionMember("MomentWatch.new"), nullptr);
    // Matching is case-sensitive and needs both parts and nothing more. "tags.done" is the value
    // of a constant, not its qualified name, so it is not found either.
    for (const char* missing : {"", "Tags", "Tags.", ".done", "tags.done", "Tags.Done", "Tags.done.x", "Nope.done", "TagManager.delete_"})
        EXPECT_EQ(findInteractionMember(missing), nullptr) << missing;
}

// The prefix of an identifier cannot be derived from its namespace: FileRename::name starts with
// media.rename, and TagManager has members under inspector, tags.manage and tags.library. Renaming
// a C++ constant must therefore leave its string alone.
TEST(InteractionID, ConstantsKeepTheirExactSpelling) {
    // Both halves are held as std::string, so the comparison at the end is by content and not by
    // the address of a literal.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {ID::FileRename::name, "media.rename.name"},
        {ID::Location::libraryList, "library.list"},
        {ID::FolderTags::list, "inspector.folderTags"},
        {ID::TagManager::openFromInspector, "inspector.manageTags"},
        {ID::TagManager::showFiles, "tags.manage.showFiles"},
        {ID::TagManager::delete_, "tags.library.delete"},
        {ID::TagFilter::bar, "browser.tagFilter"},
        {ID::TagFilter::clear, "browser.tagFilter.clear"},
        {ID::MomentWatch::new_, "moment-watch.new"},
        {ID::MomentWatch::builderFollowsTags, "momentWatch.builder.followsTags"},
        {ID::SystemPanel::open, "open-panel"},
        {ID::SystemPanel::save, "save-panel"},
        {ID::SystemPanel::saveName, "saveAsNameTextField"},
        {ID::SystemPanel::confirm, "OKButton"},
        {ID::SystemPanel::goToFolderField, "PathTextField"},
        {ID::SystemPanel::goToFolderWindow, "GoToWindow"},
        {ID::Document::outline, "inspector.document.outline"},
        {ID::Document::openInDefaultApp, "viewer.document.open-default"},
        {ID::Viewer::timeReadout, "viewer.time"},
        {ID::Browser::fileTransferCancel, "browser.file-transfer.cancel"},
        {ID::Settings::rebuildEmbeddings, "settings.search-index.rebuild-embeddings"},
        {ID::Settings::automaticUpdateChecks, "settings.commercial.automatic-update-checks"},
        {ID::TranscriptPanel::tagSelection, "transcript.panel.selection.tags"},
        {ID::QuickViewer::done, "quick-viewer.done"},
    };
    for (const auto& [actual, expected] : cases) EXPECT_EQ(actual, expected);
}

// Arguments for any builder; each row fills what its member takes.
struct Call {
    // The qualified name as findInteractionMember() takes it, for example "Tags.rangeStart".
    std::string member;
    std::string key;
    // Passed to the builders that take a flag; in the Tags cases true puts "inspector." in front
    // of the identifier.
    bool compact = false;
    std::int64_t index = 0;
    // Left empty to stand for a match without a segment, which is a different argument from
    // segment 0.
    std::optional<std::int64_t> segment;
    QUuid uuid;
};

// Looks the member up and calls whatever kind of value the catalogue holds for it, passing just
// the fields of the call that this kind takes. Going through the catalogue tests that each entry
// is bound to the right function, which a direct call would not show.
std::string invoke(const Call& call) {
    const auto* entry = findInteractionMember(call.member);
    // An unknown name becomes a readable string that matches no expected identifier, so the
    // comparison fails with the name in its message and no null pointer is followed.
    if (!entry) return "<missing " + call.member + ">";
    return std::visit(
        [&](auto&& value) -> std::string {
            using T = std::decay_t<decltype(value)>;
            // The branches are chosen at compile time, since a call with the wrong arguments for T
            // would not compile. The last branch has no type test: it takes whichever alternative
            // remains and passes a key and an optional segment, so a new alternative with another
            // signature needs its own branch before it.
            if constexpr (std::is_same_v<T, const char*>) return value;
            else if constexpr (std::is_same_v<T, InteractionCompactBuilder>) return value(call.compact);
            else if constexpr (std::is_same_v<T, InteractionKeyCompactBuilder>) return value(call.key, call.compact);
            else if constexpr (std::is_same_v<T, InteractionKeyBuilder>) return value(call.key);
            else if constexpr (std::is_same_v<T, InteractionIndexBuilder>) return value(call.index);
            else if constexpr (std::is_same_v<T, InteractionUuidBuilder>) return value(call.uuid);
            else return value(call.key, call.segment);
        },
        entry->value);
}

// The other helpers start from this one and then set the single field they add, which leaves the
// rest at the defaults in Call.
Call key(std::string member, std::string k) {
    Call c;
    c.member = std::move(member);
    c.key = std::move(k);
    return c;
}
// The flag comes before the key so that the key can be left out for builders that take the flag
// alone.
Call compact(std::string member, bool isCompact, std::string k = {}) {
    Call c = key(std::move(member), std::move(k));
    c.compact = isCompact;
    return c;
}
Call index(std::string member, std::int64_t i) {
    Call c = key(std::move(member), {});
    c.index = i;
    return c;
}
Call segment(std::string member, std::string k, std::optional<std::int64_t> s) {
    Call c = key(std::move(member), std::move(k));
    c.segment = s;
    return c;
}
// The text is parsed into a QUuid, so its letter case is lost here, and the case of the result is
// decided by the function under test.
Call uuid(std::string member, const char* text) {
    Call c = key(std::move(member), {});
    c.uuid = QUuid::fromString(QString::fromLatin1(text));
    return c;
}

// Upper case on purpose for the tests: the expected identifiers hold the same digits in lower
// case.
constexpr const char* kUpperUuid = "1B4E28BA-2FA1-4D2F-883F-0016D3CCA427";

// Each row gives a call and its complete identifier. Some functions keep the key as given and
// others change it: Tags.token leaves "Road Trip" alone, FolderTags.tag lowers it to "road trip",
// and Pane.inspectorSection turns "Moment Details" into "moment-details".
TEST(InteractionID, EveryFunctionBuildsItsIdentifier) {
    const std::vector<std::pair<Call, std::string>> cases = {
        {compact("Tags.rangeStart", true), "inspector.tags.range.start"},
        {compact("Tags.rangeStart", false), "tags.range.start"},
        {compact("Tags.rangeEnd", true), "inspector.tags.range.end"},
        {compact("Tags.rangeEnd", false), "tags.range.end"},
        {compact("Tags.name", true), "inspector.tags.name"},
        {compact("Tags.name", false), "tags.name"},
        {compact("Tags.add", true), "inspector.tags.add"},
        {compact("Tags.add", false), "tags.add"},
        {compact("Tags.rangeOpen", true), "inspector.tags.range.open"},
        {compact("Tags.rangeOpen", false), "tags.range.open"},
        {compact("Tags.token", false, "Road Trip"), "tags.token.Road Trip"},
        {compact("Tags.token", true, "road trip"), "inspector.tags.token.road trip"},
        {compact("Tags.suggestion", false, "Beach"), "tags.suggestion.Beach"},
        {compact("Tags.suggestion", true, "Beach"), "inspector.tags.suggestion.Beach"},
        {compact("Tags.rangeTag", false, "Beach"), "tags.rangeTag.Beach"},
        {compact("Tags.rangeTag", true, "Beach"), "inspector.tags.rangeTag.Beach"},
        {key("FolderTags.tag", "Road Trip"), "inspector.folderTags.road trip"},
        {key("TagManager.tag", "Road Trip"), "tags.manage.tag.road trip"},
        {key("TagFilter.tag", "Clear"), "browser.tagFilter.clear"},
        {index("MergeReview.image", 3), "merge.review.image.3"},
        {key("Confirmation.trashRow", "My File.MOV"), "confirmation.trash.row.My File.MOV"},
        {key("Location.librarySection", "Monitored"), "library.section.monitored"},
        {key("Location.librarySection", "Two  Words"), "library.section.two--words"},
        {key("Location.monitoredDirectory", "Home Videos"), "library.monitored.Home Videos"},
        {key("Location.directoryDropTarget", "a.b"), "location.directory-drop.a.b"},
        {key("Location.unavailableFavorite", "Disk"), "library.favorite-unavailable.Disk"},
        {key("Pane.inspectorSection", "Moment Details"), "pane.inspector.section.moment-details"},
        {key("Pane.inspectorCapability", "transcription"), "pane.inspector.capability.transcription"},
        {key("Pane.inspectorCapabilityToggle", "transcription"), "pane.inspector.capability.transcription.toggle"},
        {key("Browser.item", "IMG 1.JPG"), "browser.item.IMG 1.JPG"},
        {key("MomentWatch.saved", "Goals"), "moment-watch.saved.Goals"},
        {key("MomentWatch.unsupported", "x"), "moment-watch.unsupported.x"},
        {index("MomentWatch.match", 12), "moment-watch.match.12"},
        {key("MomentWatch.source", "clip.mov"), "moment-watch.source.clip.mov"},
        {uuid("Settings.issue", kUpperUuid), "settings.support.issue.1b4e28ba-2fa1-4d2f-883f-0016d3cca427"},
        {uuid("Settings.copyIssueDetails", kUpperUuid), "settings.support.issue.1b4e28ba-2fa1-4d2f-883f-0016d3cca427.copy"},
        {key("Settings.transcriptionDirectoryToggle", "Movies"), "settings.transcription.directory-toggle.Movies"},
        {key("Settings.visualSearchDirectoryToggle", "Movies"), "settings.intelligence.visual-search-toggle.Movies"},
        {key("Settings.openTranscriptionDirectory", "Movies"), "settings.transcription.directory-open.Movies"},
        {key("Settings.transcriptionDirectoryMenu", "Movies"), "settings.transcription.directory-menu.Movies"},
        {key("Settings.rescanTranscriptionDirectory", "Movies"), "settings.transcription.directory-rescan.Movies"},
        {uuid("Settings.viewMomentWatch", kUpperUuid), "settings.intelligence.moment-watch.1b4e28ba-2fa1-4d2f-883f-0016d3cca427.view"},
        {uuid("Settings.editMomentWatch", kUpperUuid), "settings.intelligence.moment-watch.1b4e28ba-2fa1-4d2f-883f-0016d3cca427.edit"},
        {key("Jobs.output", "out.srt"), "jobs.output.out.srt"},
        {key("Jobs.transcriptionFailure", "F1"), "jobs.transcription.failure.F1"},
        {index("Document.outlineRow", 0), "inspector.document.outline.row.0"},
        {index("Document.pageRow", 41), "inspector.document.pages.row.41"},
        {key("TranscriptSearch.group", "Interview"), "search.group.Interview"},
        {key("TranscriptSearch.didYouMeanTag", "Beach"), "search.tags.didYouMean.beach"},
        {segment("TranscriptSearch.match", "r1", 7), "transcript-search.match.r1.7"},
        {segment("TranscriptSearch.match", "r1", std::nullopt), "transcript-search.match.r1.-1"},
        {index("TranscriptPanel.segment", 5), "transcript.panel.segment.5"},
    };
    // Collects the qualified names that have a row, for the completeness check that follows.
    std::set<std::string> covered;
    for (const auto& [call, expected] : cases) {
        EXPECT_EQ(invoke(call), expected) << call.member;
        covered.insert(call.member);
    }
    // Goes the other way, from the catalogue to the rows, so a function added to the catalogue
    // without a case above fails by name. Constants are skipped, having tests of their own.
    for (const auto& entry : interactionCatalogue()) {
        if (entry.isConstant()) continue;
        const std::string name = std::string(entry.nameSpace) + "." + std::string(entry.member);
        EXPECT_TRUE(covered.count(name)) << name << " has no case";
    }
}

// The result must not depend on the language settings of the machine, or the same tag would get
// different identifiers on different computers.
TEST(InteractionID, LowerCasingIsUnicodeAndLocaleFree) {
    // This is lower-casing and not case folding: the last sigma of a word becomes its final form,
    // and sharp s stays one letter. Some literals are split in two because a hex escape takes in
    // every hex digit after it, so an E written directly after \x9F would become part of the
    // escape.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"Caf\xC3\x89", "caf\xC3\xA9"},                      // É
        {"\xCE\xA3\xCE\x9F\xCE\xA6\xCE\x9F\xCE\xA3", "\xCF\x83\xCE\xBF\xCF\x86\xCE\xBF\xCF\x82"},  // final sigma in context
        {"I", "i"},                                           // no Turkish dotless i
        {"\xC4\xB0", "i\xCC\x87"},                            // İ keeps its dot as a combining mark
        {"\xEF\xBC\xA1", "\xEF\xBD\x81"},                     // full-width A
        {"\xE6\x97\xA5\xE6\x9C\xAC 2", "\xE6\x97\xA5\xE6\x9C\xAC 2"},  // no case: unchanged
        {"Stra\xC3\x9F" "E", "stra\xC3\x9F" "e"},             // ß is already lower case
        {"", ""},
    };
    // The key goes through TagManager::tag, which adds a fixed prefix, so the remainder shows the
    // lower-casing alone. The empty key leaves just the prefix.
    for (const auto& [input, lowered] : cases) EXPECT_EQ(ID::TagManager::tag(input), "tags.manage.tag." + lowered) << input;
    // Broken bytes cannot fail an identifier; they become U+FFFD.
    EXPECT_EQ(ID::FolderTags::tag("A\xFF"), "inspector.folderTags.a\xEF\xBF\xBD");
}

// Each U+0020 gives one hyphen, with no trimming and no merging, so two leading spaces give two
// hyphens. Tabs and no-break spaces stay as they are. Letters are lowered in the same step.
TEST(InteractionID, OnlyPlainSpacesBecomeHyphens) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"Moment Details", "moment-details"},
        {"  Lead", "--lead"},
        {"Tail ", "tail-"},
        {"Tab\tKept", "tab\tkept"},
        {"No\xC2\xA0" "Break", "no\xC2\xA0" "break"},
        {"Already-Hyphen", "already-hyphen"},
    };
    // Both section functions must treat a title identically, so each input is run through the two
    // of them.
    for (const auto& [input, expected] : cases) {
        EXPECT_EQ(ID::Pane::inspectorSection(input), "pane.inspector.section." + expected) << input;
        EXPECT_EQ(ID::Location::librarySection(input), "library.section." + expected) << input;
    }
}

TEST(InteractionID, KeysAreAppendedUnchanged) {
    // No escaping, no case change, dots and spaces kept.
    const std::string odd = "A.b C/d\xC3\x89\t";
    // Nothing marks where the key begins, so a key that contains dots cannot be split off again by
    // counting segments.
    EXPECT_EQ(ID::Browser::item(odd), "browser.item." + odd);
    // Keys that differ just in case must stay distinct here, whereas the tag functions that lower
    // their key would merge them.
    EXPECT_NE(ID::Browser::item("Photo.JPG"), ID::Browser::item("photo.jpg"));
    EXPECT_EQ(ID::Tags::token("Road Trip", false), "tags.token.Road Trip");
    EXPECT_EQ(ID::TagManager::tag("Road Trip"), "tags.manage.tag.road trip");
}

// An empty key is accepted and its place stays visible: the dot before it is kept, and where a
// suffix follows, two dots meet, as in "capability..toggle".
TEST(InteractionID, EmptyKeysGiveTheBarePrefix) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {ID::Browser::item(""), "browser.item."},
        {ID::Tags::token("", true), "inspector.tags.token."},
        {ID::FolderTags::tag(""), "inspector.folderTags."},
        {ID::Pane::inspectorSection(""), "pane.inspector.section."},
        {ID::Pane::inspectorCapabilityToggle(""), "pane.inspector.capability..toggle"},
        {ID::TranscriptSearch::match("", std::nullopt), "transcript-search.match..-1"},
    };
    for (const auto& [actual, expected] : cases) EXPECT_EQ(actual, expected);
}

// Plain decimal with no grouping, padding or plus sign. The smallest value is the hard one, since
// its magnitude, 9223372036854775808, does not fit in a signed 64-bit integer, so a conversion
// that negates first would overflow.
TEST(InteractionID, DecimalForms) {
    const std::vector<std::pair<std::int64_t, std::string>> cases = {
        {0, "0"}, {7, "7"}, {1000000, "1000000"}, {-3, "-3"},
        {INT64_MAX, "9223372036854775807"}, {INT64_MIN, "-9223372036854775808"},
    };
    for (const auto& [value, text] : cases) {
        EXPECT_EQ(ID::MergeReview::image(value), "merge.review.image." + text);
        EXPECT_EQ(ID::TranscriptSearch::match("k", value), "transcript-search.match.k." + text);
    }
    // A match without a segment and one with segment -1 share an identifier.
    EXPECT_EQ(ID::TranscriptSearch::match("k", std::nullopt), ID::TranscriptSearch::match("k", -1));
}

// The functions accept a QUuid or the raw bytes, and both must give the same lower-case text
// without braces.
TEST(InteractionID, UuidFormsAreLowerCaseFromEitherType) {
    const QUuid upper = QUuid::fromString(QString::fromLatin1(kUpperUuid));
    // A text that fails to parse gives a null QUuid; stopping here makes that cause plain instead
    // of leaving it to the comparisons below.
    ASSERT_FALSE(upper.isNull());
    // The bytes stand in the order in which the text shows them: 1B 4E 28 BA is the first group,
    // 2F A1 the second. No group is byte-swapped, as it would be in a little-endian layout.
    const UuidBytes bytes = {0x1B, 0x4E, 0x28, 0xBA, 0x2F, 0xA1, 0x4D, 0x2F, 0x88, 0x3F, 0x00, 0x16, 0xD3, 0xCC, 0xA4, 0x27};
    const std::string text = "1b4e28ba-2fa1-4d2f-883f-0016d3cca427";
    EXPECT_EQ(ID::Settings::issue(upper), "settings.support.issue." + text);
    EXPECT_EQ(ID::Settings::issue(bytes), "settings.support.issue." + text);
    EXPECT_EQ(ID::Settings::copyIssueDetails(bytes), "settings.support.issue." + text + ".copy");
    EXPECT_EQ(ID::Settings::viewMomentWatch(bytes), "settings.intelligence.moment-watch." + text + ".view");
    EXPECT_EQ(ID::Settings::editMomentWatch(upper), "settings.intelligence.moment-watch." + text + ".edit");
    // The null UUID is not refused; it is written out as zeros like any other value.
    EXPECT_EQ(ID::Settings::issue(QUuid()), "settings.support.issue.00000000-0000-0000-0000-000000000000");
}

}  // namespace
}  // namespace tovrin
