// The persisted interface preferences as the INI file holds them: each key
// restored from what an earlier run stored and written back, the limits, the
// old filter key's migration and the writes of the setters.
#include "Tovrin/appstate/app_state.h"
#include "Tovrin/appstate/browser/browser_presentation.h"
#include "Tovrin/appstate/locations/locations_destination.h"
#include "Tovrin/appstate/locations/locations_places.h"
#include "Tovrin/appstate/locations/locations_state.h"
#include "Tovrin/appstate/values/app_state_preferences.h"
#include "Tovrin/appstate/viewers/viewers_state.h"
#include "Tovrin/appstate/window/window_state.h"
#include "Tovrin/core/stored_preference.h"

#include "tests/support/app_state_changes.h"
#include "tests/support/app_state_services.h"
#include "tests/support/area_stack.h"
#include "tests/support/temp_folder.h"

#include <QDir>
#include <QSignalSpy>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace tovrin {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::Not;

// A state over a defaults file holding `stored` (INI lines) when it is made.
struct StoredState {
    // Only the window, over what it stands on, when `wholeState` is false.
    explicit StoredState(const std::string& stored, double systemFontSize = 13, bool wholeState = true) {
        // The path is asked of a settings store over the same config folder, so the lines land in
        // the file the services will read.
        const fs::path file = SettingsPreferencesStore(folder / "config").fileOfDomain(kAppPreferencesDomain);
        // An output stream does not create missing directories, so the parent has to exist before
        // the file is opened.
        fs::create_directories(file.parent_path());
        // The stream is a temporary, closed at the end of this statement, so the text is on disk
        // before the services below open the file.
        std::ofstream(file) << "[General]\n" << stored;
        services = std::make_unique<test::AppStateServices>(folder / "support", folder / "config",
                                                            test::AppStateServices::Options{.withVisualSearch = false,
                                                                                            .takesLease = false});
        // The inputs have to be changed before the state or the stack is built from them.
        services->inputs.systemFontSize = systemFontSize;
        // One known favourite, so a test can tell a list restored from the file from the one the
        // state was given.
        services->inputs.favorites = {FavoriteLocation::fromURL("/given")};
        if (wholeState)
            state = services->makeState();
        else
            stack = std::make_unique<test::AreaStack>(services->inputs, test::AreaStack::Top::window);
    }
    // The file as the state leaves it.
    std::string written() {
        // QSettings keeps changes in memory for a while; without this sync the file read below
        // could lack the latest ones.
        services->defaults->sync();
        std::ifstream in(services->defaultsFile);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    // The folder is declared first and so removed last, after the state, the stack and the
    // services that use its files. Of `state` and `stack`, one stays null, depending on
    // `wholeState`.
    test::TempFolder folder;
    std::unique_ptr<test::AppStateServices> services;
    std::unique_ptr<AppState> state;
    std::unique_ptr<test::AreaStack> stack;
};

// Joins name and path as "name|path", so one comparison covers both along with the order of the
// list.
std::vector<std::string> favoriteNames(const AppState& state) {
    std::vector<std::string> names;
    for (const auto& favorite : state.locationsPlaces().favorites())
        names.push_back(favorite.name + "|" + favorite.url.string());
    return names;
}

// Each case checks two things: the value the state holds after restoring, and the file after that.
// A value that restoring corrects, such as a width beyond its limits, is expected to be corrected
// in the file too, while text that cannot be read stays as it was.
TEST(AppStatePreferences, EachKeyIsRestoredAndWrittenBack) {
    using Check = std::function<void(const AppState&)>;
    // The numeric rows work with these ranges: an inspector width from 240 to 400, 280 when none
    // can be read, and a text size of at most 42. So 100 becomes 240, 500.5 becomes 400 and 60
    // becomes 42. A text size of 0 or -3 counts as none: the system's 13 is used and the stored
    // number stays.
    struct Case {
        const char* what;
        std::string stored;
        Check restored;
        std::vector<std::string> written;  // lines the file holds afterwards
        std::vector<std::string> absent;   // texts it no longer holds
    };
    // Depends on the account running the test, so the favourites row builds both its input and its
    // expected entry from it.
    const std::string home = QDir::homePath().toStdString();
    const Case cases[] = {
        {"a browser mode",
         "preferences.browserMode=grid\n",
         [](const AppState& s) { EXPECT_EQ(s.browserPresentation().browserMode(), BrowserMode::grid); },
         {"preferences.browserMode=grid"},
         {}},
        {"names are exact",
         "preferences.browserMode=Grid\npreferences.settingsPanel=Output\n",
         [](const AppState& s) {
             // "Grid" is not "grid", so the mode falls back to table and the panel to
             // transcription. The unknown text is left in the file, not replaced by the fallback.
             EXPECT_EQ(s.browserPresentation().browserMode(), BrowserMode::table);
             EXPECT_EQ(s.window().selectedSettingsPanel(), SettingsPanel::transcription);
         },
         {"preferences.browserMode=Grid", "preferences.settingsPanel=Output"},
         {}},
        {"a sort, reversed",
         "preferences.browserSort=fileSize\npreferences.sortReversed=true\n",
         [](const AppState& s) {
             EXPECT_EQ(s.browserPresentation().browserSort(), BrowserSort::fileSize);
             EXPECT_TRUE(s.browserPresentation().sortReversed());
         },
         {"preferences.browserSort=fileSize", "preferences.sortReversed=true"},
         {}},
        {"filters: unknown names dropped, duplicates collapse, rewritten in case order",
         "preferences.mediaFilters=documents, bogus, images, images\n",
         [](const AppState& s) {
             // Of "documents, bogus, images, images" two filters remain. They are written as
             // "images, documents", the order of the enumeration, not that of the file.
             EXPECT_EQ(s.browserPresentation().mediaFilters(),
                       (std::set<MediaFilter>{MediaFilter::images, MediaFilter::documents}));
         },
         {"preferences.mediaFilters=images, documents"},
         {"bogus"}},
        {"the old filter migrates",
         "preferences.mediaFilter=videos\n",
         [](const AppState& s) {
             // QSettings writes a list of one entry as plain text, so the migrated array reads
             // "videos" and not a list with commas.
             EXPECT_EQ(s.browserPresentation().mediaFilters(), std::set<MediaFilter>{MediaFilter::videos});
         },
         {"preferences.mediaFilters=videos"},
         {"preferences.mediaFilter="}},
        {"an old filter that is no filter gives none",
         "preferences.mediaFilter=all\n",
         [](const AppState& s) { EXPECT_TRUE(s.browserPresentation().mediaFilters().empty()); },
         {"preferences.mediaFilters=@Invalid()"},
         {"preferences.mediaFilter="}},
        {"both filter keys: the array wins",
         "preferences.mediaFilter=videos\npreferences.mediaFilters=audio, folders\n",
         [](const AppState& s) {
             // The old key's "videos" is not merged into the array, and the old key is removed
             // even though its value was not used.
             EXPECT_EQ(s.browserPresentation().mediaFilters(),
                       (std::set<MediaFilter>{MediaFilter::audio, MediaFilter::folders}));
         },
         {"preferences.mediaFilters=audio, folders"},
         {"preferences.mediaFilter="}},
        {"panes",
         "preferences.sidebarVisibility=hidden\npreferences.inspectorVisibility=hidden\n"
         "preferences.transcriptSidebarVisibility=shown\n",
         [](const AppState& s) {
             EXPECT_EQ(s.window().sidebarVisibility(), SidebarVisibility::hidden);
             EXPECT_EQ(s.window().inspectorVisibility(), InspectorVisibility::hidden);
             EXPECT_EQ(s.window().transcriptSidebarVisibility(), TranscriptSidebarVisibility::shown);
         },
         {"preferences.sidebarVisibility=hidden", "preferences.inspectorVisibility=hidden",
          "preferences.transcriptSidebarVisibility=shown"},
         {}},
        {"a narrow inspector is widened",
         "preferences.inspector.width.v1=100\n",
         [](const AppState& s) { EXPECT_EQ(s.window().inspectorPreferredWidth(), 240); },
         {"preferences.inspector.width.v1=240"},
         {"=100"}},
        {"a wide inspector is narrowed",
         "preferences.inspector.width.v1=500.5\n",
         [](const AppState& s) { EXPECT_EQ(s.window().inspectorPreferredWidth(), 400); },
         {"preferences.inspector.width.v1=400"},
         {"500"}},
        {"a width that is no number is left alone",
         "preferences.inspector.width.v1=wide\n",
         [](const AppState& s) { EXPECT_EQ(s.window().inspectorPreferredWidth(), 280); },
         {"preferences.inspector.width.v1=wide"},
         {}},
        {"sections",
         "preferences.inspector.sections.outline.expanded.v1=false\n"
         "preferences.library.sections.moment-watches.expanded.v1=false\n",
         [](const AppState& s) {
             // One inspector section and one library section are stored as collapsed. Their
             // neighbours have no key and stay expanded, and the missing "info" text shows that
             // restoring does not write such defaults.
             EXPECT_FALSE(s.window().isInspectorOutlineExpanded());
             EXPECT_TRUE(s.window().isInspectorInfoExpanded());
             EXPECT_FALSE(s.window().isMomentWatchesLibrarySectionExpanded());
             EXPECT_TRUE(s.window().isFavoritesLibrarySectionExpanded());
         },
         {"preferences.inspector.sections.outline.expanded.v1=false",
          "preferences.library.sections.moment-watches.expanded.v1=false"},
         {"info"}},
        {"raw renderers, any name kept, written sorted",
         "preferences.documentRawRenderers=nativeXML, nativeJSON, custom\n",
         [](const AppState& s) {
             // These names are not checked against a known list, so "custom" survives. The set
             // sorts them as strings, which gives custom, nativeJSON, nativeXML.
             EXPECT_EQ(s.viewers().rawDocumentRenderers(),
                       (std::set<std::string>{"custom", "nativeJSON", "nativeXML"}));
         },
         {"preferences.documentRawRenderers=custom, nativeJSON, nativeXML"},
         {}},
        {"an empty array reads back empty",
         "preferences.documentRawRenderers=@Invalid()\n"
         "preferences.favoriteLocationPaths=@Invalid()\n",
         [](const AppState& s) {
             // "@Invalid()" is how QSettings writes an empty list. The key is present, so this is
             // a stored choice of nothing, unlike a missing key, which would leave the given
             // favourites in place.
             EXPECT_TRUE(s.viewers().rawDocumentRenderers().empty());
             EXPECT_TRUE(s.locationsPlaces().favorites().empty()) << "the given favourites are replaced by none";
         },
         {"preferences.documentRawRenderers=@Invalid()"},
         {}},
        {"a large text size",
         "preferences.documentTextSize=60\n",
         [](const AppState& s) { EXPECT_EQ(s.viewers().documentTextSize(), 42); },
         {"preferences.documentTextSize=42"},
         {"60"}},
        {"a text size of 0 keeps the system size",
         "preferences.documentTextSize=0\n",
         [](const AppState& s) { EXPECT_EQ(s.viewers().documentTextSize(), 13); },
         {"preferences.documentTextSize=0"},
         {}},
        {"a negative text size too",
         "preferences.documentTextSize=-3\n",
         [](const AppState& s) { EXPECT_EQ(s.viewers().documentTextSize(), 13); },
         {"preferences.documentTextSize=-3"},
         {}},
        {"the settings panel and Related Search",
         "preferences.settingsPanel=output\npreferences.semanticSearchEnabled=false\n",
         [](const AppState& s) {
             EXPECT_EQ(s.window().selectedSettingsPanel(), SettingsPanel::output);
             EXPECT_FALSE(s.window().semanticSearchEnabled());
         },
         {"preferences.settingsPanel=output", "preferences.semanticSearchEnabled=false"},
         {}},
        {"favourites as paths, standardized, relative ones skipped",
         "preferences.favoriteLocationPaths=/srv//media/./Talks/, Clips, " + home + "\n",
         [home](const AppState& s) {
             // "/srv//media/./Talks/" loses the doubled slash, the dot and the trailing slash, and
             // its last part becomes the name. "Clips" is relative and is dropped. The home
             // folder's name comes from `fromURL`, because it differs between machines.
             EXPECT_EQ(favoriteNames(s), (std::vector<std::string>{
                                             "Talks|/srv/media/Talks", FavoriteLocation::fromURL(home).name + "|" + home}));
         },
         {},
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A new folder, file and state for each case, so no stored key reaches the next one.
        StoredState made(c.stored);
        c.restored(*made.state);
        // Read while the state is still alive, so the text shows what restoring wrote and not
        // something saved on destruction.
        const std::string file = made.written();
        // The line break is part of the match, so a value has to end where expected: "=40" would
        // not pass for "=400".
        for (const auto& line : c.written) EXPECT_THAT(file, HasSubstr(line + "\n"));
        // The old filter key is looked for with its equals sign; otherwise
        // "preferences.mediaFilter" would also match inside "preferences.mediaFilters".
        for (const auto& text : c.absent) EXPECT_THAT(file, Not(HasSubstr(text)));
    }
}

TEST(AppStatePreferences, NothingStoredMeansNothingWritten) {
    StoredState made("");
    // Building the whole state must not store its defaults. If it did, a default could no longer
    // be told from a value the user chose.
    EXPECT_TRUE(made.services->defaults->allKeys().isEmpty());
    EXPECT_THAT(made.written(), Not(HasSubstr("preferences.")));
    EXPECT_EQ(made.state->viewers().documentTextSize(), 13);
}

// The window's own rule, so the window alone: the restoring above is the
// whole state's.
TEST(AppStatePreferences, EveryAssignmentOfTheInspectorWidthWritesOnceWithinTheLimits) {
    // No stored lines, the usual system font size, and the window's areas instead of the whole
    // state.
    StoredState made("", 13, false);
    WindowState& window = made.stack->window();
    QSignalSpy writes(&made.stack->preferences(), &StatePreferences::written);
    test::StateChangeSpy changes(made.stack->observableParts());
    // 500 is above the limit of 400. The property changes twice, to 500 and then to 400, but the
    // preference is written once.
    window.setInspectorPreferredWidth(500);
    EXPECT_EQ(window.inspectorPreferredWidth(), 400);
    EXPECT_EQ(writes.count(), 1);
    EXPECT_EQ(changes.count(), 2) << "the assigned width, then the limited one";
    window.setInspectorPreferredWidth(400);  // equal: quiet, still written
    EXPECT_EQ(writes.count(), 2);
    EXPECT_EQ(changes.count(), 2);
    // NaN is brought to the lower limit, 240, and that number is what gets stored, so a later run
    // does not read back a NaN.
    window.setInspectorPreferredWidth(std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ(window.inspectorPreferredWidth(), 240);
    EXPECT_EQ(storedDouble(*made.services->defaults, kInspectorWidthKey), 240);
}

TEST(AppStatePreferences, EveryAssignmentWritesOnceWithinTheLimits) {
    StoredState made("");
    AppState& state = *made.state;
    QSignalSpy writes(&state, &AppState::preferenceWritten);
    // The size starts at the system's 13, so going to the upper limit of 42 is a real change and
    // gives the first write.
    state.viewers().setDocumentTextSize(42);
    EXPECT_EQ(writes.count(), 1);
    state.viewers().setDocumentTextSize(43);  // raising from the largest size stores 42 again and writes nothing
    EXPECT_EQ(state.viewers().documentTextSize(), 42);
    EXPECT_EQ(writes.count(), 1);
    // Two ordinary changes within the limits, one write each, which takes the count from 1 to 3.
    state.viewers().setDocumentTextSize(12);
    state.viewers().setDocumentTextSize(11);
    EXPECT_EQ(storedDouble(*made.services->defaults, kDocumentTextSizeKey), 11);
    EXPECT_EQ(writes.count(), 3);
    // Below the smallest size, 9, so the value is raised to it.
    state.viewers().setDocumentTextSize(2);
    EXPECT_EQ(state.viewers().documentTextSize(), 9);

    // Filters are written in case order whatever order they came in, and
    // the old key goes with every write.
    QSignalSpy removals(&state, &AppState::preferenceRemoved);
    state.browserPresentation().setMediaFilters({MediaFilter::documents, MediaFilter::images});
    EXPECT_EQ(storedStringArray(*made.services->defaults, kMediaFiltersKey),
              (std::vector<std::string>{"images", "documents"}));
    // This state was made over an empty file, so the removal is reported even though no old key
    // was stored.
    EXPECT_EQ(removals.count(), 1);
    // The first index picks the emission, the second its argument: the signal carries the key that
    // was removed.
    EXPECT_EQ(removals.at(0).at(0).toString().toStdString(), kLegacyMediaFilterKey);
}

TEST(AppStatePreferences, PathsThatAreNotUTF8AreStoredAsBytesAndComeBackUnchanged) {
    // In UTF-8 the byte E9 opens a sequence of three bytes, so at the end of a string it is
    // invalid. Decoding it as text would put a replacement character there, and the path would
    // then name another file.
    const std::string odd = "/srv/caf\xE9";  // Latin-1, not UTF-8
    test::TempFolder folder;
    QSettings settings(QString::fromStdString((folder / "defaults.conf").string()), QSettings::IniFormat);
    // One odd path and one plain path in the same list: both have to come back in order, whichever
    // way each is stored.
    settings.setValue(QString::fromLatin1(kFavoriteLocationPathsKey), preferenceValue(std::vector<std::string>{odd, "/srv/b"}));
    settings.setValue(QString::fromLatin1(kCurrentFolderPathKey), preferenceValue(std::string_view(odd)));
    EXPECT_EQ(storedStringArray(settings, kFavoriteLocationPathsKey), (std::vector<std::string>{odd, "/srv/b"}));
    EXPECT_EQ(storedString(settings, kCurrentFolderPathKey), odd);
    // The bytes also have to survive the step from the stored string to the path of the folder to
    // open.
    EXPECT_EQ(LocationsState::initialFolder(settings, {}).url, fs::path(odd));
    // An empty list and a missing key read differently: the first gives an empty vector, the
    // second no value. Restoring relies on this to keep a list that was emptied from being filled
    // with defaults again.
    settings.setValue(QStringLiteral("list"), preferenceValue(std::vector<std::string>{}));
    EXPECT_EQ(storedStringArray(settings, "list"), std::vector<std::string>{});
    EXPECT_EQ(storedStringArray(settings, "absent"), std::nullopt);
}

// A path with a NUL is refused as a whole, not shortened, and in a list it costs only its own
// entry.
TEST(AppStatePreferences, AStoredPathWithANulByteNamesNoFolder) {
    // Cut at the NUL, "/srv/a\0/etc" would open "/srv/a".
    const std::string cut("/srv/a\0/etc", 11);
    // The length of 11 above counts 6 characters before the NUL, the NUL itself and 4 after it;
    // without a length the string would end at the NUL.
    test::TempFolder folder;
    test::AppStateServices made(folder / "support", folder / "config", {.withVisualSearch = false, .takesLease = false});
    QSettings& settings = *made.defaults;
    // Both keys that could name the folder to open hold the cut path, so neither can be used and
    // the choice has to fall to a favourite.
    settings.setValue(QString::fromLatin1(kUnavailableRestorationPathKey), preferenceValue(std::string_view(cut)));
    settings.setValue(QString::fromLatin1(kCurrentFolderPathKey), preferenceValue(std::string_view(cut)));
    // The bad entry comes first here and last in the favourites below, so skipping it must not
    // depend on its position.
    settings.setValue(QString::fromLatin1(kRecentLocationPathsKey), preferenceValue(std::vector<std::string>{cut, "/srv/b"}));
    settings.setValue(QString::fromLatin1(kFavoriteLocationPathsKey), preferenceValue(std::vector<std::string>{"/srv/b", cut}));
    // Shows that storage keeps the NUL and what follows it, so the refusal checked below happens
    // when the value is used. If this failed, the later checks would prove nothing.
    ASSERT_EQ(storedString(settings, kCurrentFolderPathKey), cut);  // read back whole

    made.inputs.favorites = {FavoriteLocation::fromURL("/given")};
    // Built after the keys are stored and the favourite is given, since the state takes its start
    // values from both.
    AppState state(made.inputs);
    EXPECT_EQ(state.locations().initialFolderRule(), LocationsState::InitialFolderRule::firstFavorite);
    // The folder comes from the favourite in the inputs, although the restored list checked below
    // holds "/srv/b" in its place.
    EXPECT_EQ(state.locationsDestination().currentFolder(), fs::path("/given"));
    EXPECT_EQ(state.locationsPlaces().recentLocations(), std::vector<LocationsState::URL>{"/srv/b"});
    // An assertion that stops the test, because the next line reads the first element and must not
    // do so on an empty list.
    ASSERT_EQ(state.locationsPlaces().favorites().size(), 1u);
    EXPECT_EQ(state.locationsPlaces().favorites()[0].url, fs::path("/srv/b"));
}

}  // namespace
}  // namespace tovrin
