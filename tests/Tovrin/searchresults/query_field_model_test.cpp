// The query fields' decisions without widgets: the styling derived from a
// parse and clamped to the text, capabilities by scope and the Visual-scope
// rule, help texts, the scope menu and when it is replaced, both focus
// request protocols, outside clicks, key commands, and the image drop with
// its pending record on a virtual clock and its trace lines.
#include "Tovrin/appstate/ui_test_drag_event_recorder.h"
#include "Tovrin/searchresults/model/query_field_model.h"
#include "Tovrin/searchresults/model/search_field_drop.h"

#include <gtest/gtest.h>

#include <QString>

#include <fstream>
#include <sstream>

using namespace tovrin;
using namespace std::chrono_literals;

namespace {

using Style = QuerySyntaxStyle;

// Checks the search fields' rules as plain functions and small value types, with no widget
// involved. Most tests walk a table of cases: a text, scope or event goes in, and the styled
// ranges, help sentence, command or focus decision is compared. Positions are counted in UTF-16
// units, as QString does, which is why this helper converts before searching; it gives -1 when the
// part is absent. The image drop comes last, on a virtual clock that moves only when a test
// advances it, with its trace lines collected in a list.
std::int64_t at(const std::string& text, const char* part) { return QString::fromStdString(text).indexOf(QString::fromUtf8(part)); }

// Passes the text's length in UTF-16 units, since styled ranges are clamped to the length they are
// given.
std::vector<QuerySyntaxStyledRange> runs(const QuerySyntaxPresentation& p, const std::string& text) {
    return p.styledRanges(QString::fromStdString(text).size());
}

// Keeps the runs of one style in their original order, so the results can be compared as lists.
std::vector<QuerySyntaxStyledRange> only(const std::vector<QuerySyntaxStyledRange>& all, Style style) {
    std::vector<QuerySyntaxStyledRange> picked;
    for (const auto& r : all)
        if (r.style == style) picked.push_back(r);
    return picked;
}

// Parses two valid queries and compares the styled runs with the places of their operators,
// qualifier and parentheses.
TEST(QuerySyntaxPresentationTest, OperatorsAreEmphasisedFieldsAndParenthesesMutedTermsLeftAlone) {
    const std::string text = "budget AND draft";
    const auto p = searchFieldPresentation(text, SearchScope::all, true);
    // The whole list is compared, so it also proves that "budget" and "draft" get no run. The only
    // one covers AND, at position 7 with length 3.
    EXPECT_EQ(runs(p, text), (std::vector<QuerySyntaxStyledRange>{{Style::emphasized, at(text, "AND"), 3}}));
    EXPECT_FALSE(p.diagnostic);

    const std::string grouped = "name:clip AND (alpha OR beta)";
    const auto g = runs(searchFieldPresentation(grouped, SearchScope::folder, true), grouped);
    // AND sits at 10 and OR at 21; the runs come in the order of the text.
    EXPECT_EQ(only(g, Style::emphasized), (std::vector<QuerySyntaxStyledRange>{{Style::emphasized, at(grouped, "AND"), 3},
                                                                         {Style::emphasized, at(grouped, "OR"), 2}}));
    const auto muted = only(g, Style::muted);
    // Stops the test on an empty list, because front() on the next line needs an element.
    ASSERT_FALSE(muted.empty());
    EXPECT_EQ(muted.front().start, 0) << "the qualifier is muted";
    // Asks whether a position lies in some muted run, with the end excluded. That way the test
    // doesn't depend on how muted text is split into runs.
    const auto covers = [&](std::int64_t i) {
        for (const auto& r : muted)
            if (r.start <= i && i < r.start + r.length) return true;
        return false;
    };
    EXPECT_TRUE(covers(at(grouped, "(")));
    EXPECT_TRUE(covers(at(grouped, ")")));
    EXPECT_FALSE(covers(at(grouped, "alpha")));
    EXPECT_TRUE(only(g, Style::errorUnderline).empty());
}

// A failed parse drops all tokens, so the AND in this text loses its emphasis and the error
// underline is the only run left.
TEST(QuerySyntaxPresentationTest, AQueryThatDoesNotParseLosesItsEmphasisAndShowsOnlyTheProblem) {
    const std::string text = "budget AND \"draft";
    const auto p = searchFieldPresentation(text, SearchScope::all, true);
    EXPECT_TRUE(p.tokens.empty());
    ASSERT_TRUE(p.diagnostic);
    EXPECT_EQ(p.diagnostic->kind, SearchQueryDiagnosticKind::unterminatedQuote);
    const auto r = runs(p, text);
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].style, Style::errorUnderline);
    // Text of nothing but blanks isn't an error: it gives the same value as a default
    // presentation, with no tokens and no diagnostic.
    EXPECT_EQ(QuerySyntaxPresentation::derive(CanonicalSearchQueryParser::parse("   "), {}), QuerySyntaxPresentation{});
}

TEST(QuerySyntaxPresentationTest, RangesCountUtf16UnitsSoATokenAfterAnEmojiLandsOnItsCharacters) {
    // The literal is split because "b" is a hex digit and would otherwise be read as part of the
    // escape before it. AND starts at unit 5: "a" is 0, the emoji 1 and 2, "b" 3, the space 4.
    // Counting bytes would give 7, counting code points 4.
    const std::string text = "a\xF0\x9F\x98\x80" "b AND c";  // U+1F600 is two units
    const auto r = runs(searchFieldPresentation(text, SearchScope::all, true), text);
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].start, 5);
    EXPECT_EQ(QString::fromStdString(text).mid(int(r[0].start), int(r[0].length)), "AND");
}

TEST(QuerySyntaxPresentationTest, RangesAreClampedToTheTextAndEmptyOnesSkipped) {
    struct Case {
        // The input is a start and a length, the expected span a start and an end. So 8 with
        // length 5 in a text of 10 ends at 13 and becomes 8 to 10, and -3 with length 5 becomes 0
        // to 2.
        std::int64_t location, length, textLength;
        std::optional<QueryTextSpan> span;
    };
    const Case cases[] = {
        {2, 3, 10, QueryTextSpan{2, 5}},
        {8, 5, 10, QueryTextSpan{8, 10}},  // past the end: clipped
        {12, 3, 10, std::nullopt},         // starts past the end: nothing
        {10, 1, 10, std::nullopt},
        {-3, 5, 10, QueryTextSpan{0, 2}},
        {4, 0, 10, std::nullopt},
        {4, -2, 10, std::nullopt},
        {0, 4, 0, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(clampedQueryRange({c.location, c.length}, c.textLength), c.span) << c.location << "+" << c.length;

    // A diagnostic past a shortened text paints nothing; tokens keep their order, the underline comes last.
    QuerySyntaxPresentation p;
    // Three tokens, of which the term produces no run. The operator covers 5 to 8 and is cut to
    // length 2 in a text of 7.
    p.tokens = {{SearchQuerySyntaxToken::Role::grouping, std::nullopt, {0, 1}},
                {SearchQuerySyntaxToken::Role::term, std::nullopt, {1, 3}},
                {SearchQuerySyntaxToken::Role::booleanOperator, std::nullopt, {5, 3}}};
    p.diagnostic = SearchQueryDiagnostic{SearchQueryDiagnosticKind::missingClosingParenthesis, "", std::nullopt, {0, 9}};
    EXPECT_EQ(p.styledRanges(7), (std::vector<QuerySyntaxStyledRange>{
                                     {Style::muted, 0, 1}, {Style::emphasized, 5, 2}, {Style::errorUnderline, 0, 7}}));
    // The diagnostic now starts beyond the 7 units of text, so its underline disappears and the
    // two token runs remain.
    p.diagnostic->range = {9, 2};
    EXPECT_EQ(p.styledRanges(7).size(), 2u);
}

// Each scope offers its own set of searchable fields. Without the menu the scope has no influence
// and only file names are left.
TEST(SearchFieldModelTest, CapabilitiesByScope_WithoutTheMenuSourceNames) {
    struct Case {
        SearchScope scope;
        bool menu;
        const CanonicalSearchCapabilities& caps;
    };
    const Case cases[] = {
        {SearchScope::all, true, CanonicalSearchCapabilities::transcriptsAndTags()},
        {SearchScope::folder, true, CanonicalSearchCapabilities::folderItems()},
        {SearchScope::tags, true, CanonicalSearchCapabilities::transcriptsAndTags()},
        {SearchScope::transcripts, true, CanonicalSearchCapabilities::transcriptsAndTags()},
        {SearchScope::images, true, CanonicalSearchCapabilities::fileNames()},
        {SearchScope::all, false, CanonicalSearchCapabilities::fileNames()},
        {SearchScope::transcripts, false, CanonicalSearchCapabilities::fileNames()},
    };
    // Compares addresses, not contents: the function has to return the shared instance itself, so
    // an equal copy would fail.
    for (const Case& c : cases) EXPECT_EQ(&searchFieldCapabilities(c.scope, c.menu), &c.caps) << rawValue(c.scope) << c.menu;
}

// Checks the underline and the help sentence together, since both come from the same diagnostic.
TEST(SearchFieldModelTest, UnsupportedFieldsAreUnderlinedAndExplained_ATagQueryUsesTheTagCapabilities) {
    struct Case {
        const char* text;
        SearchScope scope;
        bool menu;
        bool underlined;
        const char* help;  // the scope sentence is checked apart
    };
    // The first and fifth rows belong together: in the folder scope a transcript field alone is
    // refused, but next to a tag field it is accepted, because the tag changes which capabilities
    // apply.
    const Case cases[] = {
        {"transcript:budget", SearchScope::folder, true, true, nullptr},
        {"path:archive", SearchScope::folder, true, false, nullptr},
        {"path:archive", SearchScope::all, false, true, nullptr},
        {"name:clip", SearchScope::all, false, false, nullptr},
        {"tag:red AND transcript:budget", SearchScope::folder, true, false, nullptr},
        {"transcript:budget", SearchScope::transcripts, true, false, nullptr},
    };
    for (const Case& c : cases) {
        const auto p = searchFieldPresentation(c.text, c.scope, c.menu);
        EXPECT_EQ(!only(runs(p, c.text), Style::errorUnderline).empty(), c.underlined) << c.text;
        const std::string help = searchFieldHelp(c.scope, c.menu, p);
        const std::string scopeSentence = c.menu ? "Search scope: " + title(c.scope) + ". Choose another scope from the search menu."
                                                 : "Search source names in this Moment Watch.";
        // The message follows the scope sentence after one space. It is read only for underlined
        // cases, so the optional is never dereferenced when there is no diagnostic.
        EXPECT_EQ(help, c.underlined ? scopeSentence + " " + *p.message() : scopeSentence) << c.text;
    }
    const auto p = searchFieldPresentation("transcript:budget", SearchScope::folder, true);
    ASSERT_TRUE(p.diagnostic);
    EXPECT_EQ(p.diagnostic->kind, SearchQueryDiagnosticKind::unsupportedCapability);
    EXPECT_EQ(p.diagnostic->range.location, 0);
}

// In this scope the text is normally a description of a picture, so a word like AND may be plain
// language. Styling appears only when the text compiles, has a tag field, and every clause names a
// file field.
TEST(SearchFieldModelTest, InTheVisualScopeOnlyATagQueryOverFileFieldsIsStyled) {
    struct Case {
        const char* text;
        bool styled;
    };
    const Case cases[] = {
        {"sunset AND beach", false},  // a description for visual search
        {"tag:red", true},
        {"tag:red AND name:clip", true},
        {"tag:red OR path:archive", true},
        {"tag:red AND transcript:budget", false},
        {"tag:red AND beach", false},  // a clause without a field
        {"tag:\"red", false},          // does not compile
        {"", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(!searchFieldPresentation(c.text, SearchScope::images, true).isEmpty(), c.styled) << c.text;
    // The same words are styled in the folder scope, so it is the scope and not the text that
    // suppressed them above.
    EXPECT_FALSE(searchFieldPresentation("sunset AND beach", SearchScope::folder, true).isEmpty());
}

// Covers building the menu, reading a choice back, and remembering the inputs so that an unchanged
// menu isn't rebuilt.
TEST(SearchFieldModelTest, TheScopeMenuMarksTheCurrentScopeAndIsReplacedOnlyWhenAnInputChanges) {
    const std::vector<SearchScope> scopes{SearchScope::all, SearchScope::folder, SearchScope::tags, SearchScope::transcripts,
                                          SearchScope::images};
    const auto menu = SearchScopeMenuModel::make(SearchScope::folder, true, scopes);
    ASSERT_TRUE(menu);
    // Each item holds a visible title, the scope's raw value and the check mark. Title and value
    // can differ: "folder" is shown as "File Names".
    EXPECT_EQ(menu->items, (std::vector<SearchScopeMenuItem>{{"All", "all", false},
                                                             {"File Names", "folder", true},
                                                             {"Tags", "tags", false},
                                                             {"Transcripts", "transcripts", false},
                                                             {"Visual", "images", false}}));
    // The current scope isn't among those offered. A menu is still made, but no item is checked.
    const auto missing = SearchScopeMenuModel::make(SearchScope::images, true, {SearchScope::all, SearchScope::folder});
    ASSERT_TRUE(missing);
    for (const auto& item : missing->items) EXPECT_FALSE(item.checked) << item.title;
    EXPECT_FALSE(SearchScopeMenuModel::make(SearchScope::all, false, scopes));
    // A choice is read back from the raw value, not from the visible title, so "File Names" yields
    // nothing.
    EXPECT_EQ(SearchScopeMenuModel::chosenScope("folder"), SearchScope::folder);
    EXPECT_EQ(SearchScopeMenuModel::chosenScope("File Names"), std::nullopt);
    EXPECT_EQ(SearchScopeMenuModel::chosenScope(""), std::nullopt);

    SearchScopeMenuConfiguration configured;
    EXPECT_TRUE(configured.needsReplacement(SearchScope::all, true, scopes)) << "the first configuration installs one";
    // From here on the scope, the menu flag and the list of scopes are each compared with the
    // stored values; a difference in one of them is enough for a replacement.
    configured.store(SearchScope::all, true, scopes);
    EXPECT_FALSE(configured.needsReplacement(SearchScope::all, true, scopes));
    EXPECT_TRUE(configured.needsReplacement(SearchScope::folder, true, scopes));
    EXPECT_TRUE(configured.needsReplacement(SearchScope::all, false, scopes));
    EXPECT_TRUE(configured.needsReplacement(SearchScope::all, true, {SearchScope::all}));
}

// In this protocol the owner keeps the acknowledged number and the field only compares. A request
// stays wanted until the owner stores its number.
TEST(FocusRequestTest, TheSearchFieldServesANewRequestOnceTheOwnerHasNotAcknowledgedIt) {
    // The values are the request, the acknowledged number and whether the field is presented. Both
    // numbers are 3, so nothing is outstanding.
    AcknowledgedFocusRequest focus{3, 3, true};
    EXPECT_FALSE(focus.wanted(true)) << "equal to the acknowledged number";
    focus.request = 4;
    EXPECT_FALSE(focus.wanted(false)) << "outside a window: served once attached";
    EXPECT_TRUE(focus.wanted(true));
    // A second check for when the focus is really set: the number seen earlier must still be the
    // current one and the field still presented.
    EXPECT_TRUE(focus.stillWanted(4, true));
    EXPECT_FALSE(focus.stillWanted(3, true)) << "superseded meanwhile";
    focus.presented = false;
    EXPECT_FALSE(focus.stillWanted(4, true));
    focus.presented = true;
    focus.acknowledged = 4;
    EXPECT_FALSE(focus.wanted(true)) << "stored by the owner";
}

// Here the field itself remembers the last number it honoured, so no owner has to write anything
// back.
TEST(FocusRequestTest, TheQueryFieldRecordsWhatItHonoured_Requests0_1_1_2) {
    RecordedFocusRequest focus;
    struct Step {
        std::int64_t request;
        bool inWindow;
        bool focuses;
    };
    // Request 1 arrives outside a window and isn't used up, so its next appearance inside one gets
    // the focus. The third time it is already recorded. After 2 is honoured, -4 does nothing.
    const Step steps[] = {{0, true, false}, {1, false, false}, {1, true, true}, {1, true, false}, {2, true, true}, {-4, true, false}};
    for (const Step& s : steps) {
        const bool wanted = focus.wanted(s.request, s.inWindow);
        // honour() runs only if the request was wanted; it takes the number seen at first and the
        // number current now.
        EXPECT_EQ(wanted && focus.honour(s.request, s.request, s.inWindow), s.focuses) << s.request;
    }
    EXPECT_EQ(focus.applied(), 2);
    // Number 3 was seen but 4 is current by then, so nothing is focused and the record stays at 2.
    EXPECT_FALSE(focus.honour(3, 4, true)) << "the request changed before the next turn";
    EXPECT_EQ(focus.applied(), 2);
}

// A press is classified by where it lands, and only an outside one can end editing, on a release
// that hasn't moved too far.
TEST(OutsideClickTest, APressNearTheFieldOrADragEndsNothing_AClickElsewhereDoes) {
    // The field spans 100 to 300 across and 50 to 72 down. The margin around it is uneven: 150 to
    // the right still counts as near, while 25 to the left is already outside.
    const QRectF field(100, 50, 200, 22);
    // This button lies within the field. A press at 110, 60 is inside both and is reported as the
    // button, so that test takes precedence.
    const QRectF button(104, 53, 16, 16);
    struct Case {
        QPointF press, release;
        OutsideClickTracker::Press kind;
        bool ends;
    };
    const Case cases[] = {
        {{80, 60}, {80, 60}, OutsideClickTracker::Press::nearField, false},   // 20 left
        {{450, 60}, {450, 60}, OutsideClickTracker::Press::nearField, false},  // 150 right
        {{200, 39}, {200, 39}, OutsideClickTracker::Press::nearField, false},  // 11 above
        {{75, 60}, {75, 60}, OutsideClickTracker::Press::outside, true},       // 25 left
        {{465, 60}, {465, 60}, OutsideClickTracker::Press::outside, true},     // 165 right
        {{200, 100}, {200, 100}, OutsideClickTracker::Press::outside, true},
        {{200, 100}, {200, 104}, OutsideClickTracker::Press::outside, true},   // exactly 4 away
        {{200, 100}, {205, 100}, OutsideClickTracker::Press::outside, false},  // 5 away: a drag
        {{110, 60}, {110, 60}, OutsideClickTracker::Press::scopeButton, false},
    };
    for (const Case& c : cases) {
        // A fresh tracker for each case, so no press carries over into the next.
        OutsideClickTracker tracker;
        EXPECT_EQ(tracker.press(c.press, field, button), c.kind) << c.press.x() << "," << c.press.y();
        EXPECT_EQ(tracker.release(c.release), c.ends) << c.press.x() << "," << c.press.y();
        // A release settles the press either way, whether or not it ended anything.
        EXPECT_FALSE(tracker.pending());
    }
    OutsideClickTracker tracker;
    EXPECT_FALSE(tracker.release({0, 0})) << "a release without a press";
    // This press is outside and would count, but the next one lands in the field and replaces it
    // before the release comes.
    tracker.press({0, 0}, field, std::nullopt);
    tracker.press({200, 60}, field, std::nullopt);
    EXPECT_FALSE(tracker.release({0, 0})) << "the later press inside cleared the outside one";
}

// A key becomes a command only if the owner supplied the matching action; otherwise it is left
// unhandled for others to deal with.
TEST(QueryFieldModelTest, CommandsOnlyWhenTheOwnerGaveTheAction) {
    using C = QueryFieldCommand;
    using K = QueryFieldKey;
    struct Case {
        K key;
        bool shift, submit, cancel;
        C command;
    };
    // Shift matters for Return, where it gives a command of its own. Escape with Shift is
    // unhandled here because no cancel action exists in that row.
    const Case cases[] = {
        {K::returnKey, false, true, true, C::submit},     {K::returnKey, true, true, false, C::submitWithShift},
        {K::returnKey, false, false, true, C::notHandled}, {K::escape, false, true, true, C::cancel},
        {K::escape, true, true, false, C::notHandled},     {K::other, false, true, true, C::notHandled},
    };
    for (const Case& c : cases)
        EXPECT_EQ(queryFieldCommand(c.key, c.shift, c.submit, c.cancel), c.command) << int(c.key) << c.shift;

    int asked = 0;
    // Makes an owner callback with a fixed answer. The answer is captured by value because it is a
    // parameter that is gone once the outer lambda returns; the counter is shared by reference.
    const auto owner = [&](bool answer) { return [&asked, answer] { ++asked; return answer; }; };
    EXPECT_EQ(searchFieldEscape(false, owner(true)), SearchFieldEscape::clearText);
    EXPECT_EQ(asked, 0) << "a non-empty field never asks the owner";
    EXPECT_EQ(searchFieldEscape(true, owner(true)), SearchFieldEscape::ownerHandled);
    EXPECT_EQ(searchFieldEscape(true, owner(false)), SearchFieldEscape::passOn);
    // One call for each of the two empty-field cases. The owner's answer then decides between
    // handled and passed on.
    EXPECT_EQ(asked, 2);
}

TEST(QueryFieldModelTest, LiteralModeStylesNothing_HelpIsTheDiagnosticOrTheModeSentence) {
    const auto& text = CanonicalSearchCapabilities::documentText();
    // The quotation mark is never closed, which would be an error in a Boolean query. In literal
    // mode the text isn't judged at all.
    const auto literal = queryFieldPresentation("a AND \"b OR NOT", text, true);
    EXPECT_TRUE(literal.isEmpty());
    EXPECT_EQ(queryFieldHelp(true, literal), "Literal text search. AND, OR, NOT and quotation marks are searched as written.");
    const auto boolean = queryFieldPresentation("a AND b", text, false);
    EXPECT_FALSE(boolean.isEmpty());
    EXPECT_EQ(queryFieldHelp(false, boolean), "Boolean operators are emphasized while the query text remains unchanged.");
    const auto named = queryFieldPresentation("name:clip", text, false);
    ASSERT_TRUE(named.diagnostic);
    EXPECT_EQ(named.diagnostic->kind, SearchQueryDiagnosticKind::unsupportedCapability);
    // A diagnostic takes the place of the general sentence; it isn't appended to it as in the
    // search field's help.
    EXPECT_EQ(queryFieldHelp(false, named), *named.message());
    EXPECT_FALSE(queryFieldPresentation("transcript:x", CanonicalSearchCapabilities::transcriptText(), false).diagnostic);
}

// ---- The image drop

QList<QUrl> files(std::initializer_list<const char*> paths) {
    // Builds file URLs from paths alone. The files need not exist, because acceptance depends on
    // the URL and its extension.
    QList<QUrl> urls;
    for (const char* p : paths) urls << QUrl::fromLocalFile(QString::fromUtf8(p));
    return urls;
}

class SearchFieldDropTest : public ::testing::Test {
protected:
    // The clock and the lines are declared before the drop, which reads the one and writes to the
    // other. They are therefore built first and destroyed last.
    VirtualContinuousClock clock;
    std::vector<std::string> lines;
    SearchFieldDrop drop{[this] { return clock.now(); }, clock.timer()};
    void SetUp() override {
        // Collects the trace lines in memory, so a test can compare their wording and order
        // exactly.
        drop.traceSink = [this](const std::string& line) { lines.push_back(line); };
    }
};

TEST_F(SearchFieldDropTest, OneStillImageIsOfferedTheCopy_OthersNothing) {
    struct Case {
        QList<QUrl> urls;
        bool offered;
        const char* line;
    };
    // The extension is compared without regard to case, and "tiff" is accepted while "tif" is not.
    // The count in the line isn't the number of items dragged: two files or a web address give 0,
    // because neither is a single local file.
    const Case cases[] = {
        {files({"/photos/IMG_1.heic"}), true, "search-entered urls=1 supported=1\n"},
        {files({"/photos/IMG_1.HEIC"}), true, "search-entered urls=1 supported=1\n"},
        {files({"/photos/scan.tiff"}), true, "search-entered urls=1 supported=1\n"},
        {files({"/photos/scan.tif"}), false, "search-entered urls=1 supported=0\n"},
        {files({"/photos/loop.gif"}), false, "search-entered urls=1 supported=0\n"},
        {files({"/photos/noextension"}), false, "search-entered urls=1 supported=0\n"},
        {files({"/photos/a.jpg", "/photos/b.jpg"}), false, "search-entered urls=0 supported=0\n"},
        {{QUrl("https://example.org/a.jpg")}, false, "search-entered urls=0 supported=0\n"},
    };
    for (const Case& c : cases) {
        lines.clear();
        EXPECT_EQ(drop.enter(c.urls, "before", true), c.offered) << c.line;
        // Updating during the drag gives the same answer but writes no line, which is why exactly
        // one is expected below.
        EXPECT_EQ(drop.update(c.urls, true), c.offered) << c.line;
        EXPECT_EQ(drop.pending().has_value(), c.offered) << c.line;
        EXPECT_EQ(drop.accessibleName(), c.offered ? "Search, release to find visually similar media" : "Search");
        EXPECT_EQ(lines, std::vector<std::string>{c.line});
        drop.exit();
        // Three seconds exceed the two a pending drop lives after the drag has left, so the next
        // case starts with nothing pending.
        clock.advance(3s);
    }
    EXPECT_FALSE(drop.enter(files({"/photos/IMG_1.heic"}), "", false)) << "no owner action for files";
}

// Follows a drop through its order of calls, enter, prepare and perform, each leaving its line.
// The answer of the callback becomes the result of perform.
TEST_F(SearchFieldDropTest, DroppingTheImageTracesEachStageAndHandsItOnOnce) {
    const auto urls = files({"/photos/IMG_1.heic"});
    ASSERT_TRUE(drop.enter(urls, "query", true));
    ASSERT_TRUE(drop.prepare(urls, true));
    std::vector<QUrl> received;
    const bool used = drop.perform(urls, [&](const QUrl& url) {
        // The answer is true if there is an owner action to receive the image. With a null action,
        // as further down, it is false and the last line says handled=0.
        return handleSearchFieldImageDrop(url, [&](const QUrl& image) { received.push_back(image); });
    });
    EXPECT_TRUE(used);
    EXPECT_EQ(received, std::vector<QUrl>{urls.front()});
    // Performing the drop ends the pending record at once, with no wait for the timeout.
    EXPECT_FALSE(drop.pending());
    EXPECT_EQ(drop.accessibleName(), "Search");
    EXPECT_EQ(lines, (std::vector<std::string>{"search-entered urls=1 supported=1\n", "search-prepared urls=1 accepted=1\n",
                                               "search-performed urls=1\n", "search-callback handled=1\n"}));

    // Without the owner's action the image is offered but starts nothing.
    lines.clear();
    EXPECT_FALSE(drop.perform(urls, [](const QUrl& url) { return handleSearchFieldImageDrop(url, nullptr); }));
    EXPECT_EQ(lines, (std::vector<std::string>{"search-performed urls=1\n", "search-callback handled=0\n"}));
    lines.clear();
    // Two files are no single image, so perform stops before the callback. A null one can be
    // passed, and no callback line is written.
    EXPECT_FALSE(drop.perform(files({"/a.jpg", "/b.jpg"}), nullptr));
    EXPECT_FALSE(drop.prepare(files({"/a.tif"}), true));
    EXPECT_EQ(lines, (std::vector<std::string>{"search-performed urls=0\n", "search-prepared urls=1 accepted=0\n"}));
}

TEST_F(SearchFieldDropTest, ThePendingDropEndsTwoSecondsAfterTheDragLeft_ANewerDragIsLeftAlone) {
    const auto urls = files({"/photos/IMG_1.heic"});
    ASSERT_TRUE(drop.enter(urls, "before", true));
    EXPECT_EQ(drop.pending()->originalText, "before");
    // The expiry is set on entering, two seconds ahead of the clock. The clock hasn't moved here,
    // so both sides compare exactly.
    EXPECT_EQ(drop.pending()->expiresAt, clock.now() + 2s);
    drop.exit();
    EXPECT_EQ(drop.accessibleName(), "Search");
    // One millisecond short of the limit the record is still there; the next one completes the two
    // seconds and removes it.
    clock.advance(1999ms);
    EXPECT_TRUE(drop.pending());
    clock.advance(1ms);
    EXPECT_FALSE(drop.pending());

    ASSERT_TRUE(drop.enter(urls, "first", true));
    drop.exit();
    // The first drag left at 0 s, so its clearing is due at 2 s. The second enters at 1 s, and the
    // clock then goes to 2.5 s. The clearing has run by then and must recognise that the record
    // now belongs to another drag.
    clock.advance(1s);
    ASSERT_TRUE(drop.enter(urls, "second", true));
    clock.advance(1500ms);  // the first exit's clearing has run
    ASSERT_TRUE(drop.pending());
    EXPECT_EQ(drop.pending()->originalText, "second");
}

TEST_F(SearchFieldDropTest, WithoutASinkTheSharedRecorderGetsTheLinesAndWithoutEitherNothingIsWritten) {
    // Removes the sink installed by the setup, which leaves the shared recorder as the only
    // possible destination.
    drop.traceSink = nullptr;
    const auto root = std::filesystem::path(::testing::TempDir()) / "search-field-drop-recorder";
    // Clears what an earlier run may have left, so the file comparison sees only this test's
    // lines.
    std::filesystem::remove_all(root);
    const auto recorder = std::make_shared<UITestDragEventRecorder>(root);
    drop.enter(files({"/x.png"}), "", true);  // no recorder yet
    // The recorder is shared only around the second enter. The .png line before it has nowhere to
    // go, so the log must hold the .gif line alone.
    UITestDragEventRecorder::setShared(recorder);
    drop.enter(files({"/x.gif"}), "", true);
    // The shared recorder is global to the process, so it is taken back before the test ends and
    // later tests don't write to it.
    UITestDragEventRecorder::setShared(nullptr);
    std::ifstream in(root / "Drag Diagnostics" / "drag-events.log", std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str(), "search-entered urls=1 supported=0\n");
    std::filesystem::remove_all(root);
}

}  // namespace
