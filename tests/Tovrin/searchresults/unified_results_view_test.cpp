// The unified results offscreen over three groups: a collapsed group keeps
// its header in place and its count, the kind chips, the media-filter note
// while groups search and once they are final, and drags in the table and
// the grid. The filter and the collapsed groups live in a real state.
// The gallery's strip over the same kind of groups: its group toggles are
// buttons found by identifier, and a selected item shows its checkmark.
#include "Tovrin/appstate/app_state_areas.h"
#include "Tovrin/appstate/browser/browser_presentation.h"
#include "Tovrin/appstate/search/search_state.h"
#include "Tovrin/design/design.h"
#include "Tovrin/searchresults/results_gallery_view.h"
#include "Tovrin/searchresults/unified_results_view.h"
#include "Tovrin/searchresults/search_result_panes.h"
#include "Tovrin/uikit/browser_result_group_header.h"

#include "tests/support/app_state_services.h"
#include "tests/support/widget_harness.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace tovrin {
namespace {

using T = SearchMatchType;
// Builds one result file with the given number of hits, each 4 seconds long and starting 10
// seconds after the one before: hit 2 runs from 20 to 24. With no hits the file keeps an empty
// list and a match count of 0, which is how the file-name results are made. The directory is
// fixed, so paths should lie directly in /m.
SearchResultFile resultFile(const std::string& path, int hits) {
    SearchResultFile f;
    f.filePath = path;
    // A path without a slash is used whole, since rfind then gives npos and adding 1 wraps to 0.
    f.displayName = path.substr(path.rfind('/') + 1);
    f.directoryPath = "/m";
    for (int i = 0; i < hits; ++i) {
        SearchResultSegment hit;
        hit.segmentIndex = i;
        hit.startSeconds = 10.0 * i;
        hit.endSeconds = 10.0 * i + 4;
        // Control characters 1 and 2 bracket the word the tests search for. The first escape ends
        // at the h because h is no hex digit; a word starting with a to f would be swallowed into
        // it.
        hit.snippet = "the \x01harbour\x02 at dusk";
        f.segmentHits.push_back(hit);
    }
    f.matchCount = hits;
    return f;
}

// Makes a group the way a search would leave it: the section holds the files, and the match rows
// are derived from them by the real SearchState code. A file without hits gives one row, a file
// with hits one row per hit, so 3 tagged files with 4 hits each come to 12 rows. A group without a
// status counts as finished.
UnifiedGroup fakeGroup(T type, std::vector<SearchResultFile> files, std::optional<std::string> status = std::nullopt) {
    UnifiedGroup g;
    g.section = {type, std::move(files), std::move(status)};
    // The rows are read from the section and not from the parameter, which was moved from on the
    // line above. The predicate at the end lets every file through.
    g.matches = SearchState::searchMatchRows(g.section.results, SearchMatch::Channel::exact, type, {},
                                             [](const SearchResultFile&) { return true; });
    return g;
}

// Drives the view in the loop the application would: the view reports a click through its actions,
// the action changes the real state, and present() hands the view new inputs read from that state.
// Tests can therefore check the state and the widgets against each other.
class UnifiedResultsViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Files: 12 names; Tags: 3 files with 4 ranges each; Transcripts: 20 hits in 2 files.
        std::vector<SearchResultFile> names, tagged;
        // No hits, so each name becomes a single row whose id ends in #-1, as the drag test spells
        // it.
        for (int i = 0; i < 12; ++i) names.push_back(resultFile("/m/name" + std::to_string(i) + ".mov", 0));
        for (int i = 0; i < 3; ++i) tagged.push_back(resultFile("/m/tagged" + std::to_string(i) + ".mov", 4));
        // Expanded, these give 12, 12 and 20 rows, and 47 rows with the three headers. The row
        // counts and chip texts expected below depend on these numbers.
        m_groups = {fakeGroup(T::files, names), fakeGroup(T::tags, tagged),
                    fakeGroup(T::transcripts, {resultFile("/m/talk.mov", 10), resultFile("/m/talk.mp3", 10)})};
        UnifiedResultsActions actions;
        // Nothing in the fixture observes the state, so each action has to call present() itself
        // after changing it.
        actions.chooseKind = [this](std::optional<T> kind) {
            state.search().selectUnifiedSearchFilter(kind);
            present();
        };
        actions.toggleGroup = [this](T kind) {
            state.search().toggleUnifiedSearchGroup(kind);
            present();
        };
        // Keeps just the ids of the latest drag report; the state's selection is not touched.
        actions.rows.applyDrag = [this](const MatchDragSelection& selection) { m_dragSelected = selection.selected; };
        m_view = std::make_unique<UnifiedResultsView>(std::move(actions));
        m_view->resize(640, 480);
        present();
        // A fatal failure here ends SetUp, and GoogleTest then skips the test body, so no test
        // measures rows of a window that was not shown.
        ASSERT_TRUE(test::showActive(m_view.get()));
        QCoreApplication::processEvents();
    }

    // Takes a fresh snapshot on every call: filter, collapsed groups and browser mode come from
    // the state, the groups and media flags from the fixture's members. A test changes one of
    // these and calls present() to make it visible.
    UnifiedResultsInputs inputs() const {
        UnifiedResultsInputs in;
        in.groups = m_groups;
        in.filter = state.search().unifiedSearchFilter();
        in.collapsed = state.search().collapsedUnifiedSearchGroups();
        in.browserMode = state.browserPresentation().browserMode();
        in.searchText = "harbour";
        // Looks at the match rows and not at the section's results, so a test that empties a group
        // has to clear both.
        in.displayedEmpty = std::all_of(m_groups.begin(), m_groups.end(), [](const UnifiedGroup& g) { return g.matches.empty(); });
        in.hasMediaFilters = m_mediaFilters;
        in.activeMediaFilterList = "Images";
        in.hiddenByMediaFilterAlone = m_hiddenByType;
        return in;
    }
    void present() { m_view->present(inputs(), {}, {}); }

    QWidget* header(T type) const { return m_view->header(type); }
    // The rectangle is in viewport coordinates, so it moves as the list scrolls. It is taken from
    // whichever list, table or grid, is current.
    QRect headerRect(T type) const {
        return m_view->currentList()->visualRect(m_view->rows().indexOf(unifiedHeaderRowID(type)));
    }
    // The header must exist, which is why tests assert header(type) first. A header without a body
    // or count label gives an empty string, which fails the comparison with a number.
    QString countOf(T type) const {
        auto* body = header(type)->findChild<BrowserResultGroupHeader*>();
        return body && body->countLabel() ? body->countLabel()->text() : QString();
    }
    QToolButton* chip(const char* key) const {
        return test::find<QToolButton>(m_view.get(), QStringLiteral("search.unified.chip.") + QString::fromUtf8(key));
    }
    // Sends one mouse event straight to the viewport, where item views receive them. Qt describes
    // a move by the buttons held and names no button as its cause, while a release names the left
    // button but no longer lists it as held; the two conditional arguments reproduce that.
    void mouse(QEvent::Type type, QPoint at) {
        QWidget* viewport = m_view->currentList()->viewport();
        const bool release = type == QEvent::MouseButtonRelease;
        QMouseEvent event(type, QPointF(at), viewport->mapToGlobal(QPointF(at)),
                          type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                          release ? Qt::MouseButtons() : Qt::MouseButtons(Qt::LeftButton), Qt::NoModifier);
        QApplication::sendEvent(viewport, &event);
    }
    // A point 40 pixels in from the row's left edge and halfway down. The id must belong to a
    // present row: an unknown one has an empty rectangle and would give a point near the
    // viewport's corner.
    QPoint inside(const std::string& id) const {
        const QRect r = m_view->currentList()->visualRect(m_view->rows().indexOf(id));
        return r.topLeft() + QPoint(40, r.height() / 2);
    }

    // The order of these members matters: state refers into temporary, and the view, whose actions
    // use the state, is declared after both and so destroyed before them.
    test::TemporaryAppState temporary;
    AppStateAreas& state = *temporary.state;
    std::vector<UnifiedGroup> m_groups;
    std::unique_ptr<UnifiedResultsView> m_view;
    bool m_mediaFilters = false;
    bool m_hiddenByType = false;
    std::set<std::string> m_dragSelected;
};

// Collapses Tags by its toggle button and expands it by a click on the header, comparing the
// header's position with the one noted before the first click.
TEST_F(UnifiedResultsViewTest, CollapsingAGroupKeepsItsHeaderInPlaceAndItsCountAndExpandingBringsTheRowsBack) {
    ASSERT_NE(header(T::tags), nullptr);
    EXPECT_EQ(header(T::tags)->objectName(), QStringLiteral("search.group.tags"));
    // Scroll so the Tags header sits inside the viewport, well below its top.
    QScrollBar* bar = m_view->table()->verticalScrollBar();
    // The header's top plus the scroll value is its position in the whole list; 150 less scrolls
    // it to 150 pixels below the viewport's top. With the bar at 0 and the header at 500, the bar
    // goes to 350.
    bar->setValue(headerRect(T::tags).top() + bar->value() - 150);
    QCoreApplication::processEvents();
    const int before = headerRect(T::tags).top();
    // Guards the setup: a header already near the top could seem to stay in place without the view
    // having done anything for it.
    ASSERT_GT(before, 100);
    const int rowsBefore = m_view->rows().rowCount();
    EXPECT_EQ(countOf(T::tags), QStringLiteral("12"));

    test::click(m_view.get(), QStringLiteral("search.group.tags.toggle"));
    ASSERT_TRUE(state.search().collapsedUnifiedSearchGroups().contains(T::tags));
    QCoreApplication::processEvents();
    EXPECT_EQ(m_view->rows().rowCount(), rowsBefore - 12) << "the Tags rows are gone";
    // Row ids are made of the kind, the path and the hit's index, so this is the first hit of the
    // first tagged file.
    EXPECT_FALSE(m_view->rows().indexOf("tags:/m/tagged0.mov#0").isValid());
    EXPECT_NEAR(headerRect(T::tags).top(), before, 1) << "the header stays where it was";
    ASSERT_NE(header(T::tags), nullptr);
    EXPECT_EQ(countOf(T::tags), QStringLiteral("12")) << "the count stays with the header";
    auto* toggle = test::find(header(T::tags), QStringLiteral("search.group.tags.toggle"));
    // The accessible name tells what the next click will do, hence Expand while the group is
    // collapsed.
    EXPECT_EQ(toggle->accessibleName(), QStringLiteral("Expand Tags"));

    // A click anywhere on the header toggles as well.
    QTest::mouseClick(header(T::tags), Qt::LeftButton, Qt::NoModifier, header(T::tags)->rect().center() + QPoint(80, 0));
    QCoreApplication::processEvents();
    EXPECT_FALSE(state.search().collapsedUnifiedSearchGroups().contains(T::tags));
    EXPECT_EQ(m_view->rows().rowCount(), rowsBefore);
    EXPECT_NEAR(headerRect(T::tags).top(), before, 1);
}

// The last group has nothing below it to fill the space its 20 rows leave. The scroll range
// shrinks, so the header may have to move down from its 100 pixels, but it must remain visible.
TEST_F(UnifiedResultsViewTest, CollapsingTheLastGroupLeavesItsHeaderOnScreenAtTheEndOfTheShorterList) {
    QScrollBar* bar = m_view->table()->verticalScrollBar();
    bar->setValue(headerRect(T::transcripts).top() + bar->value() - 100);
    QCoreApplication::processEvents();
    m_view->toggleGroup(T::transcripts);
    QCoreApplication::processEvents();
    const QRect after = headerRect(T::transcripts);
    const QRect viewport = m_view->table()->viewport()->rect();
    // The 2 pixels allow for rounding and borders at the lower edge.
    EXPECT_TRUE(after.top() >= 0 && after.bottom() <= viewport.bottom() + 2)
        << "the header is still wholly on screen: " << after.top() << "-" << after.bottom() << " in " << viewport.height();
    EXPECT_EQ(bar->value(), bar->maximum()) << "as near its place as the shorter list allows";
}

TEST_F(UnifiedResultsViewTest, ChipsShowOneKindExpandItAndAllRestoresTheEarlierCollapseStates) {
    // Turns the chips into one comparable list, in their order on screen, with a star after the
    // checked one.
    const auto texts = [&] {
        QStringList out;
        for (QToolButton* c : m_view->chips()) out << c->text() + (c->isChecked() ? QStringLiteral(" *") : QString());
        return out;
    };
    EXPECT_EQ(texts(), (QStringList{"All *", "File Names (12)", "Tags (12)", "Transcripts (20)"}));
    m_view->toggleGroup(T::files);
    m_view->toggleGroup(T::transcripts);
    // Two groups are collapsed beforehand so that the way back from a filter can tell a kind that
    // was chosen from one that was not.
    ASSERT_EQ(state.search().collapsedUnifiedSearchGroups(), (std::set<T>{T::files, T::transcripts}));

    // Choosing a collapsed kind expands it by taking it out of the collapsed set, and it stays out
    // after the filter is lifted, as the set checked after "All" shows.
    test::click(chip("transcripts"));
    EXPECT_EQ(state.search().unifiedSearchFilter(), T::transcripts);
    EXPECT_EQ(texts(), (QStringList{"All", "File Names (12)", "Tags (12)", "Transcripts (20) *"}))
        << "the counts are all groups', whatever the filter";
    // One header and 20 hits. The other groups lose their headers too, not just their rows.
    EXPECT_EQ(m_view->rows().rowCount(), 21) << "the chosen kind alone, expanded";
    EXPECT_FALSE(m_view->rows().indexOf("header:files").isValid());

    test::click(chip("all"));
    EXPECT_EQ(state.search().unifiedSearchFilter(), std::nullopt);
    EXPECT_EQ(state.search().collapsedUnifiedSearchGroups(), (std::set<T>{T::files})) << "Files stays collapsed";
    // Three headers, 12 Tags rows and 20 Transcripts rows make 35; the 12 file names are still
    // hidden.
    EXPECT_EQ(m_view->rows().rowCount(), 3 + 12 + 20);
    EXPECT_EQ(texts().front(), QStringLiteral("All *"));
    // "All" again changes nothing and stays chosen.
    test::click(chip("all"));
    // A checkable button on its own would switch off at a second click, so this shows that the
    // chosen chip is kept checked.
    EXPECT_TRUE(chip("all")->isChecked());
}

// Steps through three presentations of empty groups: one group still searching, all finished, and
// finished with a result that its type alone hides. The note belongs to the second, the separate
// file-type state to the third.
TEST_F(UnifiedResultsViewTest, TheMediaFilterNoteWaitsForTheGroupsToFinish) {
    for (UnifiedGroup& g : m_groups) {
        g.section.results.clear();
        g.matches.clear();
    }
    // Index 1 is Tags, in the order SetUp made the groups. One searching group is enough to hold
    // the note back.
    m_groups[1].section.status = SearchState::kSearchingStatus;
    m_mediaFilters = true;
    present();
    EXPECT_TRUE(m_view->note()->isHidden()) << "Tags still searching";
    EXPECT_TRUE(m_view->fileTypeState()->isHidden());
    auto* tagsHeader = header(T::tags)->findChild<BrowserResultGroupHeader*>();
    ASSERT_TRUE(tagsHeader->subtitleLabel());
    EXPECT_EQ(tagsHeader->content().subtitle, QString::fromUtf8(SearchState::kSearchingStatus));

    // No status means the group has finished, so its emptiness is now final.
    m_groups[1].section.status.reset();
    present();
    EXPECT_FALSE(m_view->note()->isHidden());
    EXPECT_EQ(m_view->note()->objectName(), QStringLiteral("search.fileTypeNote"));
    EXPECT_EQ(m_view->note()->text(), QStringLiteral("Showing Images only."));
    EXPECT_EQ(header(T::files)->findChild<BrowserResultGroupHeader*>()->content().subtitle, QStringLiteral("No matches"));

    // The file-type state takes the note's place; the two are not shown together.
    m_hiddenByType = true;
    present();
    EXPECT_TRUE(m_view->note()->isHidden());
    EXPECT_FALSE(m_view->fileTypeState()->isHidden()) << "a result hidden only by its type";
}

// The same gesture is made in both lists. In the table the range must include name1, a row between
// the ends on which no event is sent.
TEST_F(UnifiedResultsViewTest, ATableDragSelectsARangeAndAGridDragSelectsNothing) {
    const std::string first = "files:/m/name0.mov#-1", third = "files:/m/name2.mov#-1";
    mouse(QEvent::MouseButtonPress, inside(first));
    // A small step of 6 pixels comes before the jump to the third row, so the list sees a drag
    // under way and not one single leap.
    mouse(QEvent::MouseMove, inside(first) + QPoint(0, 6));
    mouse(QEvent::MouseMove, inside(third));
    mouse(QEvent::MouseButtonRelease, inside(third));
    EXPECT_EQ(m_dragSelected, (std::set<std::string>{first, "files:/m/name1.mov#-1", third}));

    // Cleared first, so ids left from the table's drag can't be taken for the grid's.
    m_dragSelected.clear();
    state.browserPresentation().setBrowserMode(BrowserMode::grid);
    present();
    ASSERT_EQ(m_view->currentList(), m_view->grid());
    // The grid has to lay itself out before its item rectangles can be used for the mouse
    // positions; inside() reads from the grid from here on.
    QCoreApplication::processEvents();
    ASSERT_NE(header(T::tags), nullptr) << "the grid shows the same headers";
    const QPoint from = inside(first), to = inside("files:/m/name5.mov#-1");
    mouse(QEvent::MouseButtonPress, from);
    mouse(QEvent::MouseMove, from + QPoint(6, 6));
    mouse(QEvent::MouseMove, to);
    mouse(QEvent::MouseButtonRelease, to);
    EXPECT_TRUE(m_dragSelected.empty());
}

// Checks the gallery's strip in the same loop of action, state and present(). Selection and focus
// don't go through the state here: they are plain members that a test sets before presenting
// again.
class UnifiedGalleryStripTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Few items per group, so every toggle is in view of a wide strip.
        m_groups = {fakeGroup(T::files, {resultFile("/m/a.mov", 0), resultFile("/m/b.mov", 0)}),
                    fakeGroup(T::tags, {resultFile("/m/tagged.mov", 2)}),
                    fakeGroup(T::transcripts, {resultFile("/m/talk.mov", 2)})};
        ResultsGalleryActions actions;
        actions.toggleGroup = [this](T kind) {
            state.search().toggleUnifiedSearchGroup(kind);
            present();
        };
        m_gallery = std::make_unique<ResultsGalleryView>(std::move(actions), nullptr);
        m_gallery->resize(1500, 420);
        present();
        ASSERT_TRUE(test::showActive(m_gallery.get()));
        QCoreApplication::processEvents();
    }
    // Passes the matches twice, inside the groups and as one flat list in group order. The flat
    // list keeps the items of collapsed groups; leaving them out of the strip is the gallery's
    // work.
    void present() {
        UnifiedResultsInputs in;
        in.groups = m_groups;
        in.collapsed = state.search().collapsedUnifiedSearchGroups();
        in.browserMode = BrowserMode::gallery;
        in.displayedEmpty = false;
        in.selectedIDs = m_selected;
        in.focusedID = m_focused;
        std::vector<SearchMatch> displayed;
        for (const UnifiedGroup& g : m_groups) displayed.insert(displayed.end(), g.matches.begin(), g.matches.end());
        m_gallery->present(in, displayed, nullptr);
    }
    // The strip's entries also include the group toggles, so these are filtered out and the
    // strip's order is kept.
    std::vector<std::string> itemIDs() const {
        std::vector<std::string> ids;
        for (const FilmstripEntry& e : m_gallery->entries())
            if (e.kind == FilmstripEntry::Kind::item) ids.push_back(e.id);
        return ids;
    }
    // Finds the entry's position and uses it as the row in the strip's model, which relies on the
    // model having one row per entry in the same order. An unknown id gives an empty rectangle.
    QRect rowRect(const std::string& id) const {
        const auto& entries = m_gallery->entries();
        const auto it = std::find_if(entries.begin(), entries.end(), [&](const FilmstripEntry& e) { return e.id == id; });
        if (it == entries.end()) return {};
        QListView* strip = m_gallery->filmstrip();
        return strip->visualRect(strip->model()->index(int(it - entries.begin()), 0));
    }
    QAbstractButton* toggle(const char* key) const {
        return test::find<QAbstractButton>(m_gallery.get(),
                                           QStringLiteral("search.group.") + QString::fromUtf8(key) + ".toggle");
    }
    // Pixels near the accent colour inside the corner where the checkmark sits
    // (clear of the outline along the picture's edge).
    int accentPixelsInBadgeCorner(const std::string& id) const {
        QListView* strip = m_gallery->filmstrip();
        const QImage image = strip->viewport()->grab().toImage();
        const QColor accent = appKitColor(TovrinColorRole::accent, tovrinDesign(strip));
        const QRect item = rowRect(id);
        // The right edge is reckoned from the picture's width and not from the item's rectangle,
        // so the corner stays that of the picture. The item's rectangle is also used directly on
        // the grabbed image, which fits when one logical pixel is one image pixel.
        const int right = item.left() + int(MatchFrameDisplaySize::galleryFilmstrip.width());
        int count = 0;
        // Both loops run over 9 pixels, 16 to 8 left of the right edge and 7 to 15 below the top,
        // so at most 81 can be counted.
        for (int x = right - 16; x < right - 7; ++x)
            for (int y = item.top() + 7; y < item.top() + 16; ++y) {
                const QColor c = image.pixelColor(x, y);
                // Adds up the differences of the three channels, so smoothed edges still count:
                // 20, 20 and 19 make 59 and pass, three times 20 does not.
                if (std::abs(c.red() - accent.red()) + std::abs(c.green() - accent.green()) +
                        std::abs(c.blue() - accent.blue()) < 60)
                    ++count;
            }
        return count;
    }

    test::TemporaryAppState temporary;
    AppStateAreas& state = *temporary.state;
    std::vector<UnifiedGroup> m_groups;
    std::set<std::string> m_selected;
    std::optional<std::string> m_focused;
    // Declared last and so destroyed first, while the state and groups its action uses still
    // exist.
    std::unique_ptr<ResultsGalleryView> m_gallery;
};

TEST_F(UnifiedGalleryStripTest, GroupTogglesAreButtonsThatCollapseTheirGroupThroughTheState) {
    const std::vector<std::string> all = itemIDs();
    ASSERT_EQ(all.size(), 6u);
    // A QPointer turns null when its button is deleted, so the check after the collapse proves
    // that the same button lived on and was not replaced.
    QPointer<QAbstractButton> tags = toggle("tags");
    ASSERT_TRUE(tags);
    EXPECT_TRUE(tags->isVisible());
    EXPECT_EQ(tags->accessibleName(), QStringLiteral("Collapse Tags"));
    EXPECT_EQ(tags->toolTip(), QStringLiteral("Collapse Tags"));
    // The description gives the present state, while the name and tooltip give the action.
    EXPECT_EQ(tags->accessibleDescription(), QStringLiteral("Expanded"));

    test::click(tags);
    EXPECT_TRUE(state.search().collapsedUnifiedSearchGroups().contains(T::tags));
    const std::vector<std::string> collapsed = itemIDs();
    // Six items less the two of Tags.
    EXPECT_EQ(collapsed.size(), 4u);
    EXPECT_TRUE(std::none_of(collapsed.begin(), collapsed.end(), [](const std::string& id) { return id.starts_with("tags:"); }));
    ASSERT_TRUE(tags) << "the toggle's row stays: so does its button";
    EXPECT_EQ(tags->accessibleName(), QStringLiteral("Expand Tags"));
    EXPECT_EQ(tags->accessibleDescription(), QStringLiteral("Collapsed"));

    // The later group's button follows its row to where the items were.
    QCoreApplication::processEvents();
    QAbstractButton* transcripts = toggle("transcripts");
    ASSERT_NE(transcripts, nullptr);
    // The two agree because the button lies directly over its row, in the viewport's coordinates.
    // Had it kept its old place after Tags collapsed, the next click would miss the row.
    EXPECT_EQ(transcripts->geometry(), rowRect("toggle:transcripts"));
    test::click(transcripts);
    EXPECT_TRUE(state.search().collapsedUnifiedSearchGroups().contains(T::transcripts));
    // The two file names are what remains.
    EXPECT_EQ(itemIDs().size(), 2u);

    test::click(tags);
    test::click(transcripts);
    EXPECT_TRUE(state.search().collapsedUnifiedSearchGroups().empty());
    EXPECT_EQ(itemIDs(), all) << "expanding brings the items back in order";
}

// Draws the same item in the four combinations of selection and focus and counts accent pixels
// where the checkmark belongs.
TEST_F(UnifiedGalleryStripTest, OnlyASelectedItemShowsTheCheckmark) {
    const std::vector<std::string> ids = itemIDs();
    ASSERT_GE(ids.size(), 2u);
    struct Case {
        const char* name;
        bool selected, focused;
    };
    // The focus outline alone (also accent-coloured) must not pass for it.
    const Case cases[] = {{"selected and focused", true, true},
                          {"selected only", true, false},
                          {"focused only", false, true},
                          {"neither", false, false}};
    for (const Case& c : cases) {
        m_selected = c.selected ? std::set<std::string>{ids[0]} : std::set<std::string>{};
        // Focus moves to the second item when the first doesn't have it, so one of them has the
        // outline in each case. The check on the second item thereby covers an outline without
        // selection as well.
        m_focused = c.focused ? std::optional(ids[0]) : std::optional<std::string>(ids[1]);
        present();
        QCoreApplication::processEvents();
        const int accent = accentPixelsInBadgeCorner(ids[0]);
        // A drawn checkmark must fill more than 20 of the 81 pixels; without one, not a single
        // accent pixel is allowed.
        if (c.selected) EXPECT_GT(accent, 20) << c.name;
        else EXPECT_EQ(accent, 0) << c.name;
        EXPECT_EQ(accentPixelsInBadgeCorner(ids[1]), 0) << c.name << ": the other item is never selected";
    }
}

}  // namespace
}  // namespace tovrin
