// ui shot entries of the transcript panel: docked with rows selected and one
// current, floating, and a row's menu.
#include "Tovrin/transcriptviews/transcript_sidebar_view.h"
#include "Tovrin/uikit/view_gallery.h"
#include "transcript_shot_rows.h"

#include <QListView>
#include <QMenu>

#include <memory>

namespace tovrin {
namespace {

const std::vector<TranscriptSegment>& kRows = harbourWalkShotRows();

struct PanelFixture {
    TranscriptPanelInteraction interaction;
    std::vector<ViewerTagRange> ranges{{MomentInterval(9, 14), {"Bridge", "Budget"}, {}}};
};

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
    f.interaction.select(2, SelectionClickModifier::plain);
    f.interaction.select(4, SelectionClickModifier::range);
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
                                    auto& panel = fixture.make<std::unique_ptr<TranscriptSidebarView>>(
                                        makePanel(fixture, false));
                                    std::unique_ptr<QWidget> menu(panel->rowContextMenu(2));
                                    menu->setParent(nullptr);
                                    menu->setWindowFlags(Qt::Widget);
                                    return menu;
                                });

}  // namespace
}  // namespace tovrin
