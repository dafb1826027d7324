// The toolbar snapshot's and events' JSON forms: what is read, what is
// refused and what the row prints.
#include "Tovrin/browsercontent/browser_toolbar_json.h"

#include <gtest/gtest.h>

namespace tovrin {
namespace {

TEST(BrowserToolbarJson, ReadsASnapshotAndPrintsItsRow) {
    // The values have to agree with one another to be accepted: an image query needs
    // hasVisualSearch, and the acknowledged focus request may not exceed the request itself, here
    // 3 against 4.
    const BrowserToolbarSnapshot s = decodeBrowserToolbarSnapshot(json::parse(R"({
        "paneLayoutTier": "minimum", "searchScope": "images", "hasVisualSearch": true,
        "imageQueryURL": "/m/Cover.png", "browserSearchFocusRequest": 4,
        "acknowledgedBrowserSearchFocusRequest": 3})"));
    EXPECT_EQ(s.tier, AppPaneLayoutTier::minimum);
    // The input names no destination, so this is the default: a directory.
    EXPECT_TRUE(s.isDirectoryDestination);
    EXPECT_EQ(s.visualReference, std::filesystem::path("/m/Cover.png"));
    EXPECT_EQ(s.focusRequest, 4);

    const Json row = encodeBrowserToolbarRow(browserToolbarRow(s, false));
    EXPECT_EQ(row.at("rowSpacing"), 6);
    // The search area is still encoded when it is not presented, with a null maximum width and its
    // chip filled in. The chip's title is the last part of the path, so /m/Cover.png gives
    // "Cover.png".
    EXPECT_EQ(row.at("searchArea").at("presented"), false);
    EXPECT_EQ(row.at("searchArea").at("maximumWidth"), nullptr);
    EXPECT_EQ(row.at("searchButtonColorRole"), "accent");
    EXPECT_EQ(row.at("clearSearch").at("identifier"), "browser.search.clear");
    EXPECT_EQ(row.at("leading").at("modeControl"), "compactMenu");
    EXPECT_EQ(row.at("searchArea").at("chip").at("title"), "Cover.png");

    // Setting the watch flag alone must clear the directory default; otherwise this input would
    // end in the pair of flags that is refused when given explicitly.
    const BrowserToolbarSnapshot watch =
        decodeBrowserToolbarSnapshot(json::parse(R"({"isMomentWatchDestination": true})"));
    EXPECT_FALSE(watch.isDirectoryDestination) << "a Moment Watch is not also a folder";
}

TEST(BrowserToolbarJson, RefusesWhatNoStateHolds) {
    // Each text is paired with a fragment of the expected message, so an input refused for some
    // other reason still fails. "tier" is the struct's field name, but the JSON member is
    // paneLayoutTier, which makes it an unknown member here.
    const std::vector<std::pair<const char*, const char*>> cases = {
        {R"([])", "expected an object"},
        {R"({"tier": "wide"})", "unknown member \"tier\""},
        {R"({"paneLayoutTier": "huge"})", "paneLayoutTier"},
        {R"({"viewerMode": "slideshow"})", "viewerMode"},
        {R"({"searchScope": 3})", "searchScope"},
        {R"({"selectedFileItemCount": -1})", "negative"},
        {R"({"imageQueryURL": "/m/a.png"})", "hasVisualSearch"},
        {R"({"browserSearchFocusRequest": 1, "acknowledgedBrowserSearchFocusRequest": 2})", "exceeds"},
        {R"({"isDirectoryDestination": true, "isMomentWatchDestination": true})", "not both"},
    };
    for (const auto& [text, why] : cases) {
        SCOPED_TRACE(text);
        try {
            decodeBrowserToolbarSnapshot(json::parse(text));
            ADD_FAILURE() << "accepted";
        } catch (const json::DecodingError& error) {
            EXPECT_NE(std::string(error.what()).find(why), std::string::npos) << error.what();
        }
    }
}

TEST(BrowserToolbarJson, ReadsEventsAndRefusesMalformedOnes) {
    // An event is a word, followed for some by one space and an argument. Text keeps everything
    // after that space, so "text " means an empty text and "text two words" keeps its inner space.
    const auto events = decodeBrowserToolbarEvents(json::parse(
        R"(["focus", "advance 0.18", "focus-request 7", "tier compact", "text ", "text two words", "escape"])"));
    ASSERT_EQ(events.size(), 7u);
    EXPECT_DOUBLE_EQ(events[1].seconds, 0.18);
    EXPECT_EQ(events[2].request, 7);
    EXPECT_EQ(events[3].tier, AppPaneLayoutTier::compact);
    EXPECT_EQ(events[4].text, "");
    EXPECT_EQ(events[5].text, "two words");

    // Numbers must be finite, non-negative, within a limit and used up to the last character, so
    // "2s" is refused and not read as 2. Arguments are checked both ways: "advance" needs one,
    // while "blur" takes none.
    for (const char* bad : {R"("focus")", R"([1])", R"(["advance"])", R"(["advance -1"])", R"(["advance nan"])",
                            R"(["advance 1e9"])", R"(["advance 2s"])", R"(["focus-request x"])",
                            R"(["focus-request -2"])", R"(["tier tiny"])", R"(["blur now"])", R"(["jump"])"}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(decodeBrowserToolbarEvents(json::parse(bad)), json::DecodingError);
    }
}

}  // namespace
}  // namespace tovrin
