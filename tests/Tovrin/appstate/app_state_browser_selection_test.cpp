// The browser selection's rules as the state applies them: the gesture a
// click's modifiers give, the restriction to the shown ids and the one-unit
// write (order and flag); a native view's selection and arrow-key moves over
// the filtered items; opening folders and the enclosing folders.
#include "Tovrin/appstate/app_state.h"
#include "Tovrin/appstate/browser/browser_listing.h"
#include "Tovrin/appstate/browser/browser_presentation.h"
#include "Tovrin/appstate/browser/browser_selection.h"
#include "Tovrin/appstate/locations/locations_destination.h"
#include "Tovrin/appstate/locations/locations_state.h"
#include "Tovrin/appstate/search/search_state.h"
#include "Tovrin/appstate/values/selection_modifiers.h"

#include "Tovrin/appstate/browser/browser_state.h"
#include "Tovrin/observation/binder.h"
#include "tests/support/app_state_changes.h"
#include "tests/support/app_state_services.h"
#include "tests/support/event_wait.h"
#include "tests/support/temp_folder.h"

#include <QDir>
#include <QObject>
#include <QTest>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace tovrin::browser_selection_test {
namespace {

using URL = AppState::URL;
using Mods = SelectionModifiers;

constexpr const char* kFolder = "/m/Trip";

// Ids are full paths built from the folder, so "a" becomes /m/Trip/a. The display name passed
// beside it in itemNamed stays the bare "a".
URL id(const std::string& name) { return URL(kFolder) / name; }

// The items a test builds for a click keep size 0, while the listed ones have real sizes. Both
// share the same id, so the assertions compare ids and not whole items.
FileItem itemNamed(const std::string& name, std::int64_t size = 0) {
    FileItem item = FileItem::placeholder(id(name), name, false, MediaKind::video, false, std::nullopt);
    item.fileSize = size;
    return item;
}

// The set sorts by path and drops duplicates, so the order in which names are written in an
// expectation has no meaning.
std::set<URL> ids(std::initializer_list<const char*> names) {
    std::set<URL> out;
    for (const char* name : names) out.insert(id(name));
    return out;
}

std::optional<URL> opt(const char* name) { return name ? std::optional<URL>(id(name)) : std::nullopt; }

// Member order matters: the services are built on paths inside the temporary folder and the state
// on the services' inputs. Destruction runs the other way, so the state goes first and the folder
// last. GoogleTest makes a new fixture for each test, so no selection or search text carries over
// between them.
class AppStateBrowserSelectionTest : public ::testing::Test {
protected:
    // Puts five items into the listing by hand, with the library destination and the current
    // folder both naming kFolder, so the tests start from a filled folder without waiting for a
    // load.
    AppStateBrowserSelectionTest() {
        // Larger sizes come first, so the filtered order (by size) runs against the ids.
        FolderSnapshot snapshot{kFolder, {}};
        std::int64_t size = 0;
        // The addition takes place in the argument, before the call, so "a" gets 100 and "e" gets
        // 500.
        for (const char* name : {"a", "b", "c", "d", "e"}) snapshot.items.push_back(itemNamed(name, size += 100));
        m_state.locationsDestination().setLibraryDestination(LibraryDestination::directory(kFolder));
        m_state.locationsDestination().setCurrentFolder(kFolder);
        m_state.browserListing().setFolderSnapshot(std::move(snapshot));
        m_state.browserPresentation().setBrowserSort(BrowserSort::fileSize);
    }

    test::TempFolder m_folder;
    test::AppStateServices m_services{m_folder / "support", m_folder / "config",
                                      {.withLibrary = false, .withVisualSearch = false, .takesLease = false}};
    AppState m_state{m_services.inputs};
};

// The selected set, the anchor and the focus are compared as one value, so a case that gets the
// set right but leaves an old anchor behind still fails.
struct Triple {
    std::set<URL> selected;
    std::optional<URL> anchor;
    std::optional<URL> focus;
    friend bool operator==(const Triple&, const Triple&) = default;
};

// Lets GoogleTest print a failed comparison by file names, for example {a b | anchor b | focus b}.
// It finds the operator through the namespace of Triple, so the two must stay in the same one.
std::ostream& operator<<(std::ostream& out, const Triple& t) {
    out << "{";
    for (const URL& u : t.selected) out << u.filename().string() << " ";
    return out << "| anchor " << (t.anchor ? t.anchor->filename().string() : "-") << " | focus "
               << (t.focus ? t.focus->filename().string() : "-") << "}";
}

TEST_F(AppStateBrowserSelectionTest, ClicksTakeTheGestureOfTheirModifiersAndKeepOnlyShownIDs) {
    const std::vector<URL> all{id("a"), id("b"), id("c"), id("d"), id("e")};
    const struct {
        const char* what;
        // The starting state is reached by clicks: these items clicked plainly, then Ctrl-clicked.
        std::vector<const char*> plainClicks;
        // A plain click on a second item would replace the first, so a starting selection of two
        // needs Ctrl: plain "a", then Ctrl "b", gives {a, b}, to which a plain click on "c" then
        // adds.
        std::vector<const char*> ctrlClicks;
        Mods modifiers;
        const char* clicked;
        std::vector<URL> ordered;
        // What must stand after the one click. In the case with "d" hidden the start is {a, d}; a
        // plain click on "b" adds because two ids were selected before the click, and "d" then
        // drops out, leaving {a, b}. Were the selection cut to the shown ids first, only "a" would
        // remain and the click would replace it, giving {b}. Ctrl on the only selected item
        // empties the set, yet anchor and focus stay on that item.
        Triple expected;
    } cases[] = {
        {"plain replaces a single selection", {"a"}, {}, {}, "b", all, {ids({"b"}), opt("b"), opt("b")}},
        {"plain adds to two or more", {"a"}, {"b"}, {}, "c", all, {ids({"a", "b", "c"}), opt("c"), opt("c")}},
        {"shift extends from the anchor", {"b"}, {}, {.shift = true}, "e", all,
         {ids({"b", "c", "d", "e"}), opt("b"), opt("e")}},
        {"ctrl wins over shift", {"a"}, {}, {.ctrl = true, .shift = true}, "c", all,
         {ids({"a", "c"}), opt("c"), opt("c")}},
        {"ctrl on the only selected item empties it", {"a"}, {}, {.ctrl = true}, "a", all,
         {{}, opt("a"), opt("a")}},
        {"shift over a filtered order takes only what is shown", {"a"}, {}, {.shift = true}, "e",
         {id("a"), id("c"), id("e")}, {ids({"a", "c", "e"}), opt("a"), opt("e")}},
        {"selected ids outside the shown ones go", {"a"}, {"d"}, {}, "b", {id("a"), id("b"), id("c")},
         {ids({"a", "b"}), opt("b"), opt("b")}},
        {"a clicked id that is not shown leaves nothing", {}, {}, {}, "e", {id("a"), id("b")}, {{}, {}, {}}},
    };
    for (const auto& c : cases) {
        // The cases share one state, so the selection is emptied first. The last case relies on
        // this: it expects no anchor and no focus.
        m_state.browserSelection().applyHostSelection({}, std::nullopt);
        for (const char* name : c.plainClicks)
            m_state.browserSelection().updateBrowserSelection(itemNamed(name), all, {});
        // The preparing clicks use the full list even when the case shows fewer items. That is how
        // "d" can be selected before the tested click hides it.
        for (const char* name : c.ctrlClicks)
            m_state.browserSelection().updateBrowserSelection(itemNamed(name), all, {.ctrl = true});

        // Every write of the unit happens under the flag, the set before the focus, the anchor last.
        const std::optional<URL> anchorBefore = m_state.browserSelection().browserSelectionAnchorID();
        // Taken after the preparing clicks, since it decides further down whether a write of the
        // set is expected at all.
        const std::set<URL> selectedBefore = m_state.browserSelection().selectedItemIDs();
        std::vector<std::string> writes;
        BrowserState& browser = m_state.browser();
        // The focus is watched through followUpRan and not through changed, so a write that leaves
        // it as it was is recorded too, as when Ctrl empties the selection and the focus stays on
        // "a".
        const auto focusWrites = QObject::connect(&browser, &ObservableObject::followUpRan, [&](PropertyId property) {
            if (property != PropertyId(BrowserProperty::selectedItemID)) return;
            // The plus sign records that the flag was up during the write. "before anchor" means
            // the anchor still had its old value. Where the click does not move the anchor, the
            // text reads the same in either order, so the order is shown by cases such as the
            // first, where the anchor goes from "a" to "b".
            writes.push_back(std::string("focus") +
                             (m_state.browserSelection().isApplyingBrowserSelectionState() ? "+" : "-") +
                             (m_state.browserSelection().browserSelectionAnchorID() == anchorBefore ? " before anchor"
                                                                                                    : " after anchor"));
        });
        const auto setWrites = QObject::connect(&browser, &ObservableObject::changed, [&](PropertyId property) {
            if (property == PropertyId(BrowserProperty::selectedItemIDs))
                writes.push_back(std::string("set") +
                                 (m_state.browserSelection().isApplyingBrowserSelectionState() ? "+" : "-"));
        });
        m_state.browserSelection().updateBrowserSelection(itemNamed(c.clicked), c.ordered, c.modifiers);
        // Both lambdas hold references to locals of this iteration. Left connected, they would run
        // during the next case's preparing clicks, after those locals are gone.
        QObject::disconnect(focusWrites);
        QObject::disconnect(setWrites);

        const Triple got{m_state.browserSelection().selectedItemIDs(),
                         m_state.browserSelection().browserSelectionAnchorID(),
                         m_state.browserSelection().selectedItemID()};
        EXPECT_EQ(got, c.expected) << c.what;
        EXPECT_FALSE(m_state.browserSelection().isApplyingBrowserSelectionState()) << c.what;
        // A set that stays equal announces no change, so only the focus write is left. The last
        // case, which goes from empty to empty, takes this branch.
        const std::vector<std::string> expectedWrites =
            selectedBefore != c.expected.selected ? std::vector<std::string>{"set+", "focus+ before anchor"}
                                                  : std::vector<std::string>{"focus+ before anchor"};
        EXPECT_EQ(writes, expectedWrites) << c.what;
    }
}

TEST_F(AppStateBrowserSelectionTest, AShiftClickWithoutAnchorOrFocusSelectsTheClickedItemAlone) {
    m_state.browserSelection().applyHostSelection({}, std::nullopt);
    // The clicked item is last in the list on purpose: extending from the start of the list would
    // give {a, b, c} instead of {c}.
    m_state.browserSelection().updateBrowserSelection(itemNamed("c"), {id("a"), id("b"), id("c")}, {.shift = true});
    EXPECT_EQ(m_state.browserSelection().selectedItemIDs(), ids({"c"}));
    EXPECT_EQ(m_state.browserSelection().browserSelectionAnchorID(), id("c"));
    EXPECT_EQ(m_state.browserSelection().selectedItemID(), id("c"));
}

TEST_F(AppStateBrowserSelectionTest, AHostSelectionKeepsTheVisibleItemsAndFocusesInTheFilteredOrder) {
    // By size the filtered order is e, d, c, b, a: unlike the ids' set order.
    std::vector<std::string> order;
    for (const FileItem& item : m_state.browserListing().filteredItems()) order.push_back(item.displayName);
    ASSERT_THAT(order, ::testing::ElementsAre("e", "d", "c", "b", "a"));
    // "zz" is not in the listing and falls away. With no focus given, the first selected item in
    // filtered order takes it: "e" is not selected, so "d" does. Going by the set's own order
    // would give "a".
    m_state.browserSelection().applyHostSelection(ids({"a", "c", "d", "zz"}), std::nullopt);
    EXPECT_EQ(m_state.browserSelection().selectedItemIDs(), ids({"a", "c", "d"}));
    EXPECT_EQ(m_state.browserSelection().selectedItemID(), id("d"));
    EXPECT_EQ(m_state.browserSelection().browserSelectionAnchorID(), id("d"));

    m_state.browserSelection().applyHostSelection(ids({"a", "c"}), itemNamed("c"));
    EXPECT_EQ(m_state.browserSelection().selectedItemID(), id("c"));
    EXPECT_EQ(m_state.browserSelection().browserSelectionAnchorID(), id("c"));

    // A focused item hidden by the search is no focus.
    m_state.search().setSearchText("b");
    // Only "b" passes the search, so "a" is lost both as a selected id and as the requested focus,
    // and the focus falls to "b".
    m_state.browserSelection().applyHostSelection(ids({"a", "b"}), itemNamed("a"));
    EXPECT_EQ(m_state.browserSelection().selectedItemIDs(), ids({"b"}));
    EXPECT_EQ(m_state.browserSelection().selectedItemID(), id("b"));
    // With no visible item left, focus and anchor are cleared as well, so the "b" of the step
    // before does not linger.
    m_state.browserSelection().applyHostSelection(ids({"a"}), itemNamed("a"));
    EXPECT_TRUE(m_state.browserSelection().selectedItemIDs().empty());
    EXPECT_EQ(m_state.browserSelection().selectedItemID(), std::nullopt);
    EXPECT_EQ(m_state.browserSelection().browserSelectionAnchorID(), std::nullopt);
}

TEST_F(AppStateBrowserSelectionTest, ArrowMovesKeepAMultiSelectionAndIgnoreHiddenItems) {
    m_state.browserSelection().applyHostSelection(ids({"a", "b", "c"}), itemNamed("a"));
    // "e" is outside the selection of three. The selection stays, while focus and anchor both
    // move, so the focus may lie on an item that is not selected.
    m_state.browserSelection().focusBrowserItem(itemNamed("e"));
    EXPECT_EQ(m_state.browserSelection().selectedItemIDs(), ids({"a", "b", "c"}));
    EXPECT_EQ(m_state.browserSelection().selectedItemID(), id("e"));
    EXPECT_EQ(m_state.browserSelection().browserSelectionAnchorID(), id("e"));

    m_state.search().setSearchText("c");
    // Read after the search text is set, so that the comparison covers only the arrow move and not
    // what the search itself may do to the selection.
    const std::set<URL> selected = m_state.browserSelection().selectedItemIDs();
    const std::optional<URL> focus = m_state.browserSelection().selectedItemID();
    m_state.browserSelection().focusBrowserItem(itemNamed("a"));  // hidden: nothing happens
    EXPECT_EQ(m_state.browserSelection().selectedItemIDs(), selected);
    EXPECT_EQ(m_state.browserSelection().selectedItemID(), focus);
    m_state.search().setSearchText("");

    m_state.browserSelection().applyHostSelection(ids({"b"}), itemNamed("b"));
    // With a single item selected the move carries the selection along: {b} becomes {d}.
    m_state.browserSelection().focusBrowserItem(itemNamed("d"));
    EXPECT_EQ(m_state.browserSelection().selectedItemIDs(), ids({"d"}));
    EXPECT_EQ(m_state.browserSelection().selectedItemID(), id("d"));
    EXPECT_EQ(m_state.browserSelection().browserSelectionAnchorID(), id("d"));
}

TEST_F(AppStateBrowserSelectionTest, OpeningTheShownFolderOrAnyFolderUnderAMomentWatchLoadsNothing) {
    // The generation stands for loads started: as long as it keeps this value, opening a folder
    // has begun no load.
    const std::int64_t generation = m_state.browserListing().loadGeneration();
    // Spelled /m/Trip//./, the path still names the shown folder, so the comparison cannot be one
    // of raw text.
    m_state.browser().openFolder(std::string(kFolder) + "//./");
    EXPECT_EQ(m_state.browserListing().loadGeneration(), generation);

    m_state.locationsDestination().setLibraryDestination(LibraryDestination::momentWatch(Uuid::random()));
    // The temporary folder exists and is not the shown one, so the destination is what holds the
    // load back. The same call goes through below, once the destination is a directory again.
    m_state.browser().openFolder(m_folder.path());
    EXPECT_EQ(m_state.browserListing().loadGeneration(), generation);
    EXPECT_TRUE(m_state.locationsDestination().enclosingFolderChain().empty());
    EXPECT_EQ(m_state.locationsDestination().currentFolderParentDisplayPath(), std::nullopt);

    m_state.locationsDestination().setLibraryDestination(LibraryDestination::directory(kFolder));
    auto opened = m_state.browser().openFolder(m_folder.path());
    EXPECT_NE(m_state.browserListing().loadGeneration(), generation);
    // Waits with the event loop running until the load has ended, so it is not still under way
    // when the fixture removes the folder and the state.
    EXPECT_TRUE(QTest::qWaitFor([&] { return opened.isFinished(); }, test::eventWaitMs()));
}

TEST_F(AppStateBrowserSelectionTest, TheEnclosingFoldersAndTheParentLineFollowTheCurrentFolder) {
    // The root takes its file system's label when it has one.
    for (const std::optional<std::string>& label : {std::optional<std::string>(), std::optional<std::string>("System")}) {
        SCOPED_TRACE(label.value_or("no label"));
        // A copy, so that only the volume facts differ and the fixture's own inputs stay as they
        // are.
        AppState::Inputs inputs = m_services.inputs;
        VolumeFacts root;
        root.mountPoint = "/";
        root.label = label;
        // The root is the only volume listed, so "Disk" and the other parts appear under their
        // plain folder names.
        inputs.volumeFacts = std::make_shared<InjectedVolumeFacts>(std::vector<VolumeFacts>{root});
        AppState state(inputs);
        // The trailing slash must not add an empty part: the chain starts with "Clips" and the
        // parent is /run/media/u/Disk.
        state.locationsDestination().setCurrentFolder("/run/media/u/Disk/Clips/");
        std::vector<std::string> names;
        for (const auto& component : state.locationsDestination().enclosingFolderChain())
            names.push_back(component.displayName);
        EXPECT_THAT(names, ::testing::ElementsAre("Clips", "Disk", "u", "media", "run", label.value_or("/")));
        EXPECT_EQ(state.locationsDestination().currentFolderParentDisplayPath(), "/run/media/u/Disk");
    }
    m_state.locationsDestination().setCurrentFolder("/run/media/u/Disk/Clips/");

    // Built from the real home folder, so the test holds for whichever account runs it. The home
    // part is shortened to "~" in the parent line.
    m_state.locationsDestination().setCurrentFolder(QDir::homePath().toStdString() + "/Movies/Clips");
    EXPECT_EQ(m_state.locationsDestination().currentFolderParentDisplayPath(), "~/Movies");
}

TEST_F(AppStateBrowserSelectionTest, TheBrowserAreaCarriesItsChangesAndTheStateAnnouncesNoneOfThem) {
    BrowserState& area = m_state.browser();
    // Tests by range, so it depends on the enumeration's order: a browser property declared
    // outside these two ends would not be counted.
    const auto isBrowserID = [](PropertyId id) {
        return id >= BrowserProperty::folderSnapshot && id <= BrowserProperty::inspectedTypeFactsByPath;
    };
    std::vector<PropertyId> areaChanges;
    std::vector<PropertyId> stateChanges;
    // Declared after the two vectors and so destroyed before them, which cuts the connections
    // while the vectors still exist. The state itself lives on past the end of the test body.
    QObject context;
    QObject::connect(&area, &ObservableObject::changed, &context, [&](PropertyId id) { areaChanges.push_back(id); });
    QObject::connect(&m_state, &ObservableObject::changed, &context, [&](PropertyId id) {
        if (isBrowserID(id)) stateChanges.push_back(id);
    });
    test::StateChangeSpy spy(m_state);
    Binder binder;
    QObject stateView;
    QObject twoAreasView;
    QObject areaView;
    // The state's own ids never name the browser's properties: a binding must name the area.
    binder.bind(&stateView, m_state, {BrowserProperty::selectedItemID}, [] {});
    // The same property as in the binding above, but named on the area. The two refresh counts
    // below differ for that reason alone.
    binder.bind(&areaView, area, {BrowserProperty::selectedItemID}, [] {});
    binder.bind(&twoAreasView,
                {{area, {BrowserProperty::mediaFilters}}, {m_state.locations(), {LocationsProperty::currentFolder}}},
                [] {});

    // A focus outside the selection replaces it inside the focus's change.
    area.setSelectedItemID(id("c"));
    // The order counts: the set is announced before the focus, although the call wrote only the
    // focus.
    const std::vector<PropertyId> focus{BrowserProperty::selectedItemIDs, BrowserProperty::selectedItemID};
    EXPECT_EQ(areaChanges, focus);
    EXPECT_TRUE(stateChanges.empty());
    std::vector<PropertyId> seen;
    // The spy on the state does see the area's changes, in the same order, while the state's own
    // signal carried none of them.
    std::copy_if(spy.ids().begin(), spy.ids().end(), std::back_inserter(seen), isBrowserID);
    EXPECT_EQ(seen, focus);
    EXPECT_EQ(m_state.browserSelection().selectedItemIDs(), ids({"c"}));
    EXPECT_FALSE(binder.isDirty(&stateView));
    binder.flush();
    EXPECT_EQ(binder.refreshCount(&stateView), 0);
    // Two properties changed but the view is bound to one, and a single flush refreshes it once.
    // The zero for the state's view shows that binding alone does not count as a refresh.
    EXPECT_EQ(binder.refreshCount(&areaView), 1);

    // The filters (this area) and the folder (locations) in one turn: one refresh.
    area.setMediaFilters({MediaFilter::images});
    m_state.locationsDestination().setCurrentFolder("/m/Other");
    binder.flush();
    // No flush comes between the two changes, so they merge into one refresh. The earlier flush
    // added nothing here, as the selection is not among this view's properties.
    EXPECT_EQ(binder.refreshCount(&twoAreasView), 1);
    // Written through the area and read back through the presentation: both reach the same
    // filters.
    EXPECT_EQ(m_state.browserPresentation().mediaFilters(), std::set<MediaFilter>{MediaFilter::images});
}

}  // namespace
}  // namespace tovrin::browser_selection_test
