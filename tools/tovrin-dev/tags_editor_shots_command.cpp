// The `ui shot` views of the tag editor and the tag sheet, each over a real
// tag store in a temporary folder: "tags.editor.compact" (the inspector's
// form: a file's tags and the tags its folder offers), "tags.editor.sheet-
// partial" (two files, one tag on both and one partial with "Add to All"),
// "tags.editor.moment" (one Moment being edited: range fields and the file's
// whole-file tags), "tags.editor.loading" (a load held mid-way), "tags.sheet"
// and "tags.sheet.busy" (a change held mid-way: Cancel off, progress shown).
#include "tag_shot_fixture.h"

#include "Tovrin/design/design.h"
#include "Tovrin/tags/tag_controller/user_tag_editor.h"
#include "Tovrin/tags/tags_ui/user_tag_editor_view.h"
#include "Tovrin/tags/tags_ui/user_tag_sheet.h"
#include "Tovrin/uikit/view_gallery.h"

#include <QVBoxLayout>

namespace tovrin::dev {
namespace tags_editor_shots {

// The view on the content background, padded as its hosts pad it.
std::unique_ptr<QWidget> hosted(UserTagEditor& editor, bool compact) {
    auto host = std::make_unique<QWidget>();
    tovrinBackground(host.get(), TovrinColorRole::content);
    auto* column = new QVBoxLayout(host.get());
    // Compact pads 12 on every side; otherwise the sides get 20 and top and bottom stay at 12. At
    // a width of 280 the compact view is left 280 - 24 = 256, and at 420 the wide one is left 420
    // - 40 = 380.
    column->setContentsMargins(compact ? 12 : 20, 12, compact ? 12 : 20, 12);
    // The layout reparents the view to the host, so the host deletes it. The editor is passed by
    // reference and belongs to the fixture's tag controller, not to the widget tree.
    column->addWidget(new UserTagEditorView(editor, compact, false, {}));
    // Takes up the spare height, so the view stays at the top instead of being stretched over the
    // whole shot.
    column->addStretch(1);
    return host;
}

// Loads the editor and waits for the load and the view's refresh.
void load(UserTagEditor& editor, std::vector<UserTagSelection> selection) {
    editor.select(std::move(selection));
    // Checks only that no load is running, so a selection that turns out to have no tags also ends
    // the wait. It cannot be used while the gate holds a load, because isLoading() then stays
    // true.
    TagShotFixture::settle([&] { return !editor.isLoading(); });
}

const ViewGalleryEntry kCompact("tags.editor.compact",
                                "The inspector's tag editor: a clip's two tags and a tag its folder offers",
                                QSize(280, 240), [](ViewFixture& f) {
                                    auto& s = f.make<TagShotFixture>();
                                    const auto clip = s.write("Clips/Harbour.mov");
                                    const auto other = s.write("Clips/Pier.mov");
                                    s.assign({"Harbour", "Night"}, {{clip, UserTagExtent::wholeFile()}});
                                    // Lighthouse goes only on the second file. The clip is offered
                                    // it because both files lie in Clips; with Pier.mov in another
                                    // folder the shot would lose its offered tag.
                                    s.assign({"Lighthouse"}, {{other, UserTagExtent::wholeFile()}});
                                    UserTagEditor& editor = s.tags().inspector();
                                    // Set before load(), so the selection finds it in place. Any
                                    // path gets 60 seconds, whatever the file holds.
                                    editor.setDurationLoader([](const auto&) { return 60.0; });
                                    load(editor, {{clip, UserTagExtent::wholeFile()}});
                                    return hosted(editor, true);
                                });

const ViewGalleryEntry kSheetPartial("tags.editor.sheet-partial",
                                     "The sheet's tag editor for two files: one tag on both, one on one with Add to All",
                                     QSize(420, 240), [](ViewFixture& f) {
                                         auto& s = f.make<TagShotFixture>();
                                         const auto first = s.write("Trip/Beach.png");
                                         const auto second = s.write("Trip/Dunes.png");
                                         s.assign({"Summer"}, {{first, UserTagExtent::wholeFile()},
                                                               {second, UserTagExtent::wholeFile()}});
                                         // Sunset is on one of the two selected files and Summer
                                         // on both, which makes Sunset the partial tag. Assigning
                                         // it to the second file too would leave nothing to add to
                                         // all.
                                         s.assign({"Sunset"}, {{first, UserTagExtent::wholeFile()}});
                                         UserTagEditor& editor = s.tags().sheet();
                                         load(editor, {{first, UserTagExtent::wholeFile()},
                                                       {second, UserTagExtent::wholeFile()}});
                                         return hosted(editor, false);
                                     });

const ViewGalleryEntry kMoment("tags.editor.moment",
                               "The tag editor for one Moment of a clip: its range fields and the file's whole-file tags",
                               QSize(420, 360), [](ViewFixture& f) {
                                   auto& s = f.make<TagShotFixture>();
                                   const auto clip = s.write("Clips/Harbour.mov");
                                   s.assign({"Harbour"}, {{clip, UserTagExtent::wholeFile()}});
                                   // The same interval, 10 to 20, is selected below, so Chorus is
                                   // the edited Moment's own tag while Harbour, on the whole file,
                                   // is shown apart from it. Both ends lie within the 60 seconds
                                   // the duration loader gives.
                                   s.assign({"Chorus"}, {{clip, UserTagExtent::range(MomentInterval(10, 20))}});
                                   UserTagEditor& editor = s.tags().sheet();
                                   editor.setDurationLoader([](const auto&) { return 60.0; });
                                   load(editor, {{clip, UserTagExtent::range(MomentInterval(10, 20))}});
                                   return hosted(editor, false);
                               });

const ViewGalleryEntry kLoading("tags.editor.loading", "The inspector's tag editor while its load runs",
                                QSize(280, 180), [](ViewFixture& f) {
                                    auto& s = f.make<TagShotFixture>();
                                    // No tag is assigned here, unlike in the other views: the hold
                                    // sits in the store factory, so it works only as long as
                                    // nothing has opened the store before the load.
                                    const auto clip = s.write("Clips/Harbour.mov");
                                    // The store is first opened by this load, and the opening is held.
                                    s.gate.close();
                                    // The capture make is filled while the argument is being
                                    // built, before setStoreFactory() runs, so it holds the
                                    // earlier factory and not this wrapper. The gate is captured
                                    // by pointer and has to outlive the factory.
                                    s.tags().setStoreFactory([gate = &s.gate, make = s.tags().makeStore()] {
                                        gate->pass();
                                        return make();
                                    });
                                    UserTagEditor& editor = s.tags().inspector();
                                    // Calls select() directly, since load() would wait for an end
                                    // that the closed gate prevents.
                                    editor.select({{clip, UserTagExtent::wholeFile()}});
                                    // Returns once the opening has reached the gate, so the load
                                    // is certain to be under way when the view is built. The gate
                                    // is still closed on return, which keeps the loading state in
                                    // place for the drawing.
                                    s.gate.waitForArrivals(1);
                                    TagShotFixture::drain();
                                    return hosted(editor, true);
                                });

// A sheet presented for the clip's whole file.
std::unique_ptr<UserTagSheet> presentedSheet(TagShotFixture& s, const std::filesystem::path& clip) {
    // The sheet below is given only the controller, so the clip has to reach it through this call
    // first.
    s.tags().presentSheet({{clip, UserTagExtent::wholeFile()}}, std::nullopt);
    auto sheet = std::make_unique<UserTagSheet>(s.tags());
    // Waiting for tokens as well keeps an editor that is idle but still empty from passing as
    // loaded. The clip therefore needs at least one tag before this function is called.
    TagShotFixture::settle([&] { return !sheet->editor().isLoading() && !sheet->editor().tokens().empty(); });
    return sheet;
}

const ViewGalleryEntry kSheet("tags.sheet", "The tag sheet for one clip with two tags and one its folder offers",
                              QSize(460, 420), [](ViewFixture& f) -> std::unique_ptr<QWidget> {
                                  auto& s = f.make<TagShotFixture>();
                                  const auto clip = s.write("Clips/Harbour.png");
                                  s.assign({"Harbour", "Night"}, {{clip, UserTagExtent::wholeFile()}});
                                  // The path is not kept, as Pier.png only has to lie beside the
                                  // clip for its tag to be offered.
                                  s.assign({"Lighthouse"}, {{s.write("Clips/Pier.png"), UserTagExtent::wholeFile()}});
                                  return presentedSheet(s, clip);
                              });

const ViewGalleryEntry kSheetBusy("tags.sheet.busy",
                                  "The tag sheet while a change is saved: Cancel off and the progress indicator shown",
                                  QSize(460, 420), [](ViewFixture& f) -> std::unique_ptr<QWidget> {
                                      auto& s = f.make<TagShotFixture>();
                                      const auto clip = s.write("Clips/Harbour.png");
                                      s.assign({"Harbour"}, {{clip, UserTagExtent::wholeFile()}});
                                      // The gate is closed only after this has returned, so the
                                      // sheet is fully loaded before the change is held.
                                      auto sheet = presentedSheet(s, clip);
                                      s.gate.close();
                                      // front() needs a list that is not empty, so it is read
                                      // after the sheet has loaded. Harbour is the only tag
                                      // assigned, hence the first. The id is copied into the
                                      // change below.
                                      const Uuid harbour = s.tags().state().tags.front().id;
                                      // The change stops at the gate before it renames anything,
                                      // so the sheet is drawn busy with the tag still called
                                      // Harbour.
                                      s.tags().performChange([gate = &s.gate, harbour](UserTagStore& store) {
                                          gate->pass();
                                          return store.renameTag(harbour, "Harbour at night");
                                      });
                                      s.gate.waitForArrivals(1);
                                      TagShotFixture::drain();
                                      // The declared return type turns the UserTagSheet pointer
                                      // into a QWidget pointer; as a local it is moved without
                                      // std::move.
                                      return sheet;
                                  });

}  // namespace tags_editor_shots
}  // namespace tovrin::dev
