// The document find bar in the ui shot gallery: one row where it fits, two
// in a narrow window, over a session that found its query's matches.
#include "command_registry.h"

#include "tests/support/event_wait.h"
#include "tests/support/fake_delay_timer.h"

#include "Tovrin/documentviewer/documentviewer_ui/document_find_bar.h"
#include "Tovrin/uikit/view_gallery.h"

using namespace tovrin;

namespace {

// Builds the same widget for two gallery entries that differ in the size they ask for. The session
// is driven to a finished search first: it gets a document, its text and a query, the debounce is
// advanced by hand on a fake timer, and events run until it stops searching. Timer and session are
// made through the fixture, so they outlast this function along with the returned bar.
std::unique_ptr<QWidget> findBarWithMatches(ViewFixture& fixture) {
    auto timers = fixture.share<test::FakeDelayTimer>();
    auto& find = fixture.make<DocumentFindSession>(DocumentFindSession::Services{timers, nullptr, nullptr, nullptr});
    find.setDocument("/Notes/river.txt", DocumentRenderer::nativeText);
    // The query is judged per paragraph: the first has river without road and matches, the second
    // has both and is left out, the third has only road.
    const auto document = LoadedTextDocument::plain(
        "The river bends east.\nA river and a road.\nThe road alone.\nRivers, riverbanks and the river mouth.");
    find.updateNativeText(&document);
    find.present();
    find.setQuery("river NOT road");
    timers->advance(DocumentFindSession::kDebounce);
    test::runEventsUntil([&] { return !find.isSearching(); });
    // One step moves on from the first match, giving the second active one the entry promises.
    find.step(false);
    return std::make_unique<DocumentFindBar>(find);
}

const ViewGalleryEntry kFindBar("document.find-bar",
                                "The document find bar in one row: a Boolean query, the second of its matches active",
                                QSize(900, 48), findBarWithMatches);

const ViewGalleryEntry kFindBarNarrow("document.find-bar.narrow",
                                      "The document find bar in a narrow window: field and buttons, then mode and status",
                                      QSize(300, 84), findBarWithMatches);

}  // namespace
