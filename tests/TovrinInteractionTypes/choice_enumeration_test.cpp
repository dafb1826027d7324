/*
 * Holds the choice enumerations to their stored names, their displayed titles and their order. A
 * shared helper walks a table of rows and checks listing, lookup and JSON coding together, and the
 * individual tests add texts specific to one enumeration, such as sort directions, search prompts
 * or file extensions. Later tests cover rejection: lookup returns an empty optional for an unknown
 * name, whereas JSON decoding throws. Raw values are what gets encoded, so changing one affects
 * data already written, while changing a title affects only what is shown.
 */
#include "TovrinInteractionTypes/interaction_types.h"

// Only header templates of the shared JSON coding are used, to show the
// tables plug into its enumeration decoder.
#include "TovrinIntelligenceCore/foundation/json_coding.h"

#include <gtest/gtest.h>

#include <set>
#include <unordered_set>
#include <vector>

namespace tovrin {
namespace {

// Byte-exact non-ASCII pieces.
#define ARROW " \xE2\x86\x92 "

// One expected enumerator with its encoded name and its displayed title. The position of a row in
// the table matters too, since it is compared with the order of allCases.
template <typename E>
struct Row {
    E value;
    std::string raw;
    std::string title;
};

// Checks order, raw values, titles, exact construction and JSON coding of every case.
template <typename E>
void expectCases(const std::vector<Row<E>>& rows) {
    const auto cases = allCases<E>();
    // The sizes must match before the loop indexes cases by row number. The assertion leaves only
    // this helper, not the calling test, and it works here because the helper returns void.
    ASSERT_EQ(cases.size(), rows.size());
    std::unordered_set<E> distinct;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const auto& row = rows[i];
        EXPECT_EQ(cases[i], row.value) << row.raw << " out of order";
        EXPECT_EQ(rawValue(row.value), row.raw);
        // The identifier is the raw value itself, so renaming a raw value changes the identity as
        // well.
        EXPECT_EQ(id(row.value), row.raw);
        EXPECT_EQ(title(row.value), row.title) << row.raw;
        EXPECT_EQ(fromRawValue<E>(row.raw), row.value);
        // The conversion goes through the enumeration's own JSON support. The dump below must be
        // the quoted name; without that support an enum would be written as a number.
        const nlohmann::json j = row.value;
        EXPECT_EQ(j.dump(), "\"" + row.raw + "\"");
        EXPECT_EQ(j.get<E>(), row.value);
        distinct.insert(row.value);
    }
    // A repeated enumerator would make the set smaller than the table. Filling the set also shows
    // that the enumeration can be hashed.
    EXPECT_EQ(distinct.size(), rows.size());
}

TEST(ChoiceEnumeration, BrowserMode) {
    expectCases<BrowserMode>({{BrowserMode::table, "table", "Table"},
                              {BrowserMode::grid, "grid", "Grid"},
                              {BrowserMode::gallery, "gallery", "Gallery"}});
}

TEST(ChoiceEnumeration, MediaFilter) {
    expectCases<MediaFilter>({{MediaFilter::images, "images", "Images"},
                              {MediaFilter::videos, "videos", "Videos"},
                              {MediaFilter::audio, "audio", "Audio"},
                              {MediaFilter::folders, "folders", "Folders"},
                              {MediaFilter::documents, "documents", "Documents"}});
}

TEST(ChoiceEnumeration, BrowserSortWithBothSetsOfLabels) {
    // The title can differ from the raw value by more than its case: modifiedDate is shown as
    // "Modified" and fileSize as "Size".
    expectCases<BrowserSort>({{BrowserSort::name, "name", "Name"},
                              {BrowserSort::modifiedDate, "modifiedDate", "Modified"},
                              {BrowserSort::dateAdded, "dateAdded", "Date Added"},
                              {BrowserSort::fileSize, "fileSize", "Size"},
                              {BrowserSort::mediaKind, "mediaKind", "Kind"},
                              {BrowserSort::tags, "tags", "Tags"}});
    struct Labels {
        BrowserSort sort;
        SortDirectionLabels browser;
        std::string momentWatchTitle;
        SortDirectionLabels momentWatch;
    };
    // The same sort reads differently in the two contexts. For modifiedDate the browser starts
    // with "Newest First" but moment watch with "Earliest First", so the meaning of the first
    // label is reversed and not just reworded. For fileSize the moment watch labels speak of
    // duration. The name, mediaKind and tags rows share their direction labels.
    const std::vector<Labels> rows = {
        {BrowserSort::name, {"A" ARROW "Z", "Z" ARROW "A"}, "Source", {"A" ARROW "Z", "Z" ARROW "A"}},
        {BrowserSort::modifiedDate, {"Newest First", "Oldest First"}, "Timeline", {"Earliest First", "Latest First"}},
        {BrowserSort::dateAdded, {"Newest First", "Oldest First"}, "Observed", {"Newest First", "Oldest First"}},
        {BrowserSort::fileSize, {"Largest First", "Smallest First"}, "Duration", {"Longest First", "Shortest First"}},
        {BrowserSort::mediaKind, {"A" ARROW "Z", "Z" ARROW "A"}, "Kind", {"A" ARROW "Z", "Z" ARROW "A"}},
        {BrowserSort::tags, {"A" ARROW "Z", "Z" ARROW "A"}, "Tags", {"A" ARROW "Z", "Z" ARROW "A"}},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(directionLabels(row.sort), row.browser) << rawValue(row.sort);
        EXPECT_EQ(momentWatchTitle(row.sort), row.momentWatchTitle) << rawValue(row.sort);
        EXPECT_EQ(momentWatchDirectionLabels(row.sort), row.momentWatch) << rawValue(row.sort);
    }
    // The arrow is one character with one plain space each side.
    EXPECT_EQ(directionLabels(BrowserSort::name).forward.size(), 7u);
}

TEST(ChoiceEnumeration, SearchScopeWithPrompts) {
    // Two titles have little in common with their raw values: folder is shown as "File Names" and
    // images as "Visual". Neither can be derived from the other.
    expectCases<SearchScope>({{SearchScope::all, "all", "All"},
                              {SearchScope::folder, "folder", "File Names"},
                              {SearchScope::tags, "tags", "Tags"},
                              {SearchScope::transcripts, "transcripts", "Transcripts"},
                              {SearchScope::images, "images", "Visual"}});
    // Each prompt is "Search " followed by the scope's title, so a changed title has to be
    // followed here as well.
    const std::vector<std::pair<SearchScope, std::string>> prompts = {
        {SearchScope::all, "Search All"},
        {SearchScope::folder, "Search File Names"},
        {SearchScope::tags, "Search Tags"},
        {SearchScope::transcripts, "Search Transcripts"},
        {SearchScope::images, "Search Visual"},
    };
    for (const auto& [scope, prompt] : prompts) EXPECT_EQ(searchPrompt(scope), prompt);
}

TEST(ChoiceEnumeration, TranscriptExportFormatWithExtensionsAndActions) {
    expectCases<TranscriptExportFormat>({{TranscriptExportFormat::srt, "srt", "SubRip Subtitles (.srt)"},
                                         {TranscriptExportFormat::webVTT, "webVTT", "WebVTT Captions (.vtt)"},
                                         {TranscriptExportFormat::json, "json", "Transcript JSON (.json)"}});
    struct Extra {
        TranscriptExportFormat format;
        std::string extension;
        std::string action;
    };
    // The extension is separate from the raw value: webVTT is written as "vtt", while srt and json
    // happen to match. The action is "Export as " followed by the title, which already contains
    // the extension in brackets.
    const std::vector<Extra> rows = {
        {TranscriptExportFormat::srt, "srt", "Export as SubRip Subtitles (.srt)"},
        {TranscriptExportFormat::webVTT, "vtt", "Export as WebVTT Captions (.vtt)"},
        {TranscriptExportFormat::json, "json", "Export as Transcript JSON (.json)"},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(fileExtension(row.format), row.extension);
        EXPECT_EQ(exportActionTitle(row.format), row.action);
    }
}

TEST(ChoiceEnumeration, HelpTopicWithSymbols) {
    expectCases<TovrinHelpTopic>({{TovrinHelpTopic::gettingStarted, "gettingStarted", "Get Started"},
                                  {TovrinHelpTopic::browseAndView, "browseAndView", "Browse and View"},
                                  {TovrinHelpTopic::searchAndTranscribe, "searchAndTranscribe", "Search & Transcribe"},
                                  {TovrinHelpTopic::tags, "tags", "Tags"},
                                  {TovrinHelpTopic::keyboardShortcuts, "keyboardShortcuts", "Keyboard Shortcuts"},
                                  {TovrinHelpTopic::privacyAndData, "privacyAndData", "Data and Privacy"}});
    // Symbol names are plain strings, so the compiler cannot notice a misspelled one; this table
    // is what pins them.
    const std::vector<std::pair<TovrinHelpTopic, std::string>> symbols = {
        {TovrinHelpTopic::gettingStarted, "sparkles"},
        {TovrinHelpTopic::browseAndView, "photo.on.rectangle.angled"},
        {TovrinHelpTopic::searchAndTranscribe, "text.magnifyingglass"},
        {TovrinHelpTopic::tags, "tag"},
        {TovrinHelpTopic::keyboardShortcuts, "keyboard"},
        {TovrinHelpTopic::privacyAndData, "hand.raised"},
    };
    for (const auto& [topic, symbolName] : symbols) EXPECT_EQ(symbol(topic), symbolName);
}

TEST(ChoiceEnumeration, ConstructionIsExactAndCaseSensitive) {
    EXPECT_EQ(fromRawValue<MediaFilter>("images"), MediaFilter::images);
    // Lookup neither trims spaces nor folds case, and it does not accept a near match such as the
    // singular "image".
    for (const char* raw : {"Images", "IMAGES", " images", "images ", "image", ""})
        EXPECT_FALSE(fromRawValue<MediaFilter>(raw).has_value()) << raw;
    // Titles are not raw values.
    EXPECT_FALSE(fromRawValue<SearchScope>("File Names").has_value());
    // Names with a capital in the middle are the easiest to get wrong, so an all-lowercase form is
    // tried for two of them.
    EXPECT_FALSE(fromRawValue<BrowserSort>("modifieddate").has_value());
    EXPECT_FALSE(fromRawValue<TranscriptExportFormat>("webvtt").has_value());
}

TEST(ChoiceEnumeration, DecodingUnknownOrMistypedValuesFails) {
    // Covers a wrong case, an empty and an unknown name, and then values that are not strings at
    // all. The array holds a valid name, which shows that a single-element array is not unwrapped.
    const std::vector<nlohmann::json> bad = {"Grid", "", "list", 2, nullptr, nlohmann::json::object(), nlohmann::json::array({"grid"})};
    // Unknown names have to throw; falling back to a first or default mode would hide damaged
    // data. The base exception class is expected, so the exact kind of JSON error is left open.
    for (const auto& j : bad) EXPECT_THROW((void)j.get<BrowserMode>(), nlohmann::json::exception) << j.dump();
}

TEST(ChoiceEnumeration, RecordFailsAsAWholeOnOneUnknownValue) {
    // The set is filled with documents first, yet the output starts with images, because std::set
    // sorts by the enumerators' order. The encoded text therefore does not depend on insertion
    // order, but reordering the enumerators would change it.
    const std::set<MediaFilter> active = {MediaFilter::documents, MediaFilter::images};
    const nlohmann::json encoded = active;
    EXPECT_EQ(encoded.dump(), R"(["images","documents"])");
    EXPECT_EQ(encoded.get<std::set<MediaFilter>>(), active);
    // The valid "images" entry is not salvaged: one unknown name makes the whole set fail, so a
    // caller gets either the full selection or an exception.
    const auto withUnknown = nlohmann::json::parse(R"(["images","pictures"])");
    EXPECT_THROW((void)withUnknown.get<std::set<MediaFilter>>(), nlohmann::json::exception);
}

TEST(ChoiceEnumeration, TablesFitTheSharedEnumerationDecoder) {
    // The same name table also works with the shared decoder, which reports failure with its own
    // json::DecodingError type.
    const auto& names = ChoiceEnumerationTraits<BrowserSort>::names;
    EXPECT_EQ(json::decodeEnum(Json("fileSize"), names), BrowserSort::fileSize);
    // The raw name comes back as a C string, so the contents are compared and not the pointers.
    EXPECT_STREQ(json::enumRaw(BrowserSort::mediaKind, names), "mediaKind");
    // "size" resembles the displayed title "Size", but the stored name is "fileSize", so it must
    // be refused.
    EXPECT_THROW((void)json::decodeEnum(Json("size"), names), json::DecodingError);
}

TEST(ActionTitles, FixedTexts) {
    // The three escaped bytes are the single ellipsis character U+2026; three separate dots would
    // not match. It appears on rename and tags but not on confirmRename, so the two rename titles
    // must stay distinct.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {TovrinActionTitles::rawDocument, "Raw"},
        {TovrinActionTitles::renderedDocument, "Rendered"},
        {TovrinActionTitles::rename, "Rename\xE2\x80\xA6"},
        {TovrinActionTitles::confirmRename, "Rename"},
        {TovrinActionTitles::tags, "Tags\xE2\x80\xA6"},
        {TovrinActionTitles::findVisuallySimilar, "Find Visually Similar"},
        {TovrinActionTitles::play, "Play"},
        {TovrinActionTitles::pause, "Pause"},
        {TovrinActionTitles::exportTranscript, "Export Transcript"},
        {TovrinActionTitles::copyQuote, "Copy Quote"},
        {TovrinFolderIntelligenceVocabulary::title, "Folder Intelligence"},
        {TovrinFolderIntelligenceVocabulary::transcription, "Transcription"},
        {TovrinFolderIntelligenceVocabulary::visualSearch, "Visual Search"},
        {TovrinFolderIntelligenceVocabulary::semanticSearch, "Semantic Search"},
    };
    for (const auto& [actual, expected] : cases) EXPECT_EQ(actual, expected);
}

}  // namespace
}  // namespace tovrin
