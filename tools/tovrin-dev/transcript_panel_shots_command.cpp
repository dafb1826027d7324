// ui shot entries of the transcript panel: docked with rows selected and one
// current, floating, a row's menu (also with the Moments over the row), and
// rows past one hour.
#include "Tovrin/tags/tag_controller/user_tag_controller.h"
#include "Tovrin/transcriptviews/transcript_sidebar_view.h"
#include "Tovrin/uikit/view_gallery.h"
#include "transcript_shot_rows.h"

#include <QListView>
#include <QMenu>

#include <memory>

namespace tovrin {
namespace {

// The same rows as in the find entries; row numbers used below, such as 2 and 4, refer to this
// list.
const std::vector<TranscriptSegment>& kRows = harbourWalkShotRows();

// Owned by the view fixture, since the panel's parameters keep a pointer to the interaction.
struct PanelFixture {
    TranscriptPanelInteraction interaction;
    std::vector<ViewerTagRange> ranges{{MomentInterval(9, 14), {"Bridge", "Budget"}, {}}};
};

// Makes the docked, the floating and the row menu shots from one state, so that floating is the
// only difference between the first two.
std::unique_ptr<TranscriptSidebarView> makePanel(ViewFixture& fixture, bool floating) {
    auto& f = fixture.make<PanelFixture>();
    auto panel = std::make_unique<TranscriptSidebarView>();
    TranscriptSidebarParameters p;
    p.interaction = &f.interaction;
    p.mediaURL = "/Movies/Harbour walk.mp4";
    p.isFloating = floating;
    p.mediaDuration = 30;
    p.onSeek = [](double) {};
    p.onTagRanges = [](const std::vector<MomentInterval>&) {};
    p.tagRanges = f.ranges;
    panel->setParameters(p);
    panel->setSegments(kRows);
    // A plain click on row 2 sets the start and the range click on row 4 extends from it, which
    // selects 2, 3 and 4. In the opposite order the plain click would leave row 2 alone selected.
    f.interaction.select(2, SelectionClickModifier::plain);
    f.interaction.select(4, SelectionClickModifier::range);
    // Set last, with the rows loaded. The time is inside the tagged range from 9 to 14.
    panel->setCurrentTime(13);
    return panel;
}

const ViewGalleryEntry kPanel("transcript.panel", "The docked transcript panel: three rows selected, one current",
                              QSize(340, 460), [](ViewFixture& fixture) -> std::unique_ptr<QWidget> {
                                  return makePanel(fixture, false);
                              });

const ViewGalleryEntry kFloating("transcript.panel.floating", "The transcript panel floating over a viewer",
                                 QSize(320, 380), [](ViewFixture& fixture) -> std::unique_ptr<QWidget> {
                                     return makePanel(fixture, true);
                                 });

const ViewGalleryEntry kRowMenu("transcript.panel.row-menu", "A selected row's menu with its tags and copy entries",
                                QSize(260, 200), [](ViewFixture& fixture) -> std::unique_ptr<QWidget> {
                                    // The panel stays in the fixture although only its menu is
                                    // returned: the menu is built from the panel and must not be
                                    // left without it.
                                    auto& panel = fixture.make<std::unique_ptr<TranscriptSidebarView>>(
                                        makePanel(fixture, false));
                                    // Takes ownership of the raw pointer. Row 2 is one of the
                                    // three selected rows, so this is the menu of a selected row.
                                    std::unique_ptr<QWidget> menu(panel->rowContextMenu(2));
                                    // Removes any Qt parent, so the unique_ptr is the only owner
                                    // and no parent deletes the menu a second time.
                                    menu->setParent(nullptr);
                                    // Turns the popup window into a plain widget. It comes after
                                    // setParent, which resets window flags.
                                    menu->setWindowFlags(Qt::Widget);
                                    return menu;
                                });

// The row from 8.6 s to 12.5 s lies under a tagged range and an untagged
// point Moment; a range that ends where the row starts is left out.
struct MomentsFixture {
    // Declared before tags, which is built with it and has to be destroyed first.
    TaskLauncher launcher{1};
    UserTagController tags{launcher};
    TranscriptPanelInteraction interaction;
};

const ViewGalleryEntry kRowMenuMoments(
    "transcript.panel.row-menu-moments", "A row's menu with the two Moments that overlap the row", QSize(300, 240),
    [](ViewFixture& fixture) -> std::unique_ptr<QWidget> {
        auto& f = fixture.make<MomentsFixture>();
        auto& panel = fixture.make<std::unique_ptr<TranscriptSidebarView>>(std::make_unique<TranscriptSidebarView>());
        TranscriptSidebarParameters p;
        p.interaction = &f.interaction;
        p.mediaURL = "/Movies/Harbour walk.mp4";
        p.mediaDuration = 30;
        p.onSeek = [](double) {};
        p.onTagRanges = [](const std::vector<MomentInterval>&) {};
        // The row menu entry above passes no tag controller; this one does, for the Moments in the
        // menu.
        p.userTags = &f.tags;
        // Against the row's 8.6 to 12.5 s: 9 to 14.25 overlaps although it runs past the end, and
        // 11.5 to 11.5 counts although its length is zero. The range from 4.2 to 8.6 only touches
        // the row's start; a comparison that took equal ends as overlap would list it as a third
        // Moment.
        p.tagRanges = {{MomentInterval(9, 14.25), {"Bridge", "Budget"}, {}},
                       {MomentInterval(11.5, 11.5), {}, {}},
                       {MomentInterval(4.2, 8.6), {"Quay"}, {}}};
        panel->setParameters(p);
        panel->setSegments(kRows);
        // No row has been selected here, so the menu is that of an unselected row, unlike in the
        // row menu entry.
        std::unique_ptr<QWidget> menu(panel->rowContextMenu(2));
        menu->setParent(nullptr);
        menu->setWindowFlags(Qt::Widget);
        return menu;
    });

// Rows past the one-hour mark: the time column widens to "1:00:00".
const ViewGalleryEntry kHourTimes("transcript.panel.hour-times",
                                  "Rows past one hour with the wider time column, one current", QSize(340, 360),
                                  [](ViewFixture& fixture) -> std::unique_ptr<QWidget> {
                                      // Only the fixture's interaction is used; its tagged range
                                      // from 9 to 14 s is not passed on, as it would lie far
                                      // before these rows.
                                      auto& f = fixture.make<PanelFixture>();
                                      auto panel = std::make_unique<TranscriptSidebarView>();
                                      TranscriptSidebarParameters p;
                                      p.interaction = &f.interaction;
                                      p.mediaURL = "/Movies/Council meeting.mp4";
                                      p.mediaDuration = 3800;
                                      p.onSeek = [](double) {};
                                      panel->setParameters(p);
                                      std::vector<TranscriptSegment> rows;
                                      // Only the texts come from kRows; ids and times are new.
                                      // Starts are 9.5 s apart from 3570: row 3 starts at 3598.5,
                                      // just before the hour, and row 4 at 3608, just after it, so
                                      // both forms of time appear together.
                                      for (std::int64_t i = 0; i < std::int64_t(kRows.size()); ++i)
                                          rows.push_back({i, 3570 + double(i) * 9.5, 8, std::nullopt,
                                                          kRows[std::size_t(i)].text});
                                      panel->setSegments(rows);
                                      // Row 3 runs from 3598.5 to 3606.5, so it is the current
                                      // one: it starts before the hour and is still playing past
                                      // it.
                                      panel->setCurrentTime(3600.5);
                                      return panel;
                                  });

}  // namespace
}  // namespace tovrin
