// The shared result and overlay pieces for ui shot: group headers in their
// forms and a floating panel with its grab handle, moved off its resting place.
#include "Tovrin/design/design.h"
#include "Tovrin/uikit/browser_result_group_header.h"
#include "Tovrin/uikit/floating_overlay_drag.h"
#include "Tovrin/uikit/view_gallery.h"

#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace tovrin::dev {
namespace result_pieces_views {

const ViewGalleryEntry kGroupHeader(
    "result.group-header",
    "Result group headers: title only; symbol, a long path and a count; caller content on both sides",
    QSize(360, 200), [](ViewFixture&) {
        auto host = std::make_unique<QWidget>();
        tovrinBackground(host.get(), TovrinColorRole::content);
        auto* column = new QVBoxLayout(host.get());
        column->setContentsMargins(12, 12, 12, 12);
        column->setSpacing(16);
        column->addWidget(new BrowserResultGroupHeader({"Matches", {}, {}, {}}));
        column->addWidget(new BrowserResultGroupHeader(
            {"Interview at the harbour.mov", "/home/guest/Videos/Archive/2019/Summer/Harbour/Interview at the harbour.mov",
             "film", "12"}));
        auto* toggle = new QPushButton("▾");
        toggle->setFlat(true);
        toggle->setFixedWidth(24);
        auto* more = new QPushButton("Show All");
        column->addWidget(new BrowserResultGroupHeader({"Speaker: Ana", "3 files", "waveform", "48"}, toggle, more));
        column->addStretch(1);
        return host;
    });

// The owner's part: one state per panel, the panel placed at its resting
// place plus the offset.
struct DragFixture {
    FloatingOverlayDragState drag;
};

// The picture the panel floats over.
class DarkSurface final : public QWidget {
protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), QColor(24, 26, 30)); }
};

const ViewGalleryEntry kDragHandle(
    "overlay.drag-handle", "A floating panel over a dark surface, its grab handle on top, moved up and left",
    QSize(420, 260), [](ViewFixture& fixture) {
        auto& state = fixture.make<DragFixture>();
        auto surface = std::make_unique<DarkSurface>();
        auto* panel = new QWidget(surface.get());
        tovrinBackground(panel, TovrinColorRole::raised);
        auto* rows = new QVBoxLayout(panel);
        rows->setContentsMargins(10, 4, 10, 10);
        rows->setSpacing(6);
        new FloatingOverlaySizeReader(panel, state.drag);
        auto* handle = new FloatingOverlayGrabHandle(
            state.drag,
            {[](QSizeF proposed, QSizeF, QSizeF) { return proposed; }, {}, {}, "Drag to move the controls",
             "Move controls", "overlay.drag-handle"},
            panel);
        rows->addWidget(handle);
        rows->addWidget(new QLabel("00:01:12 / 00:04:30"));
        panel->resize(220, 64);
        state.drag.offset = QSizeF(-60, -40);
        // Resting place: centred near the bottom.
        panel->move(QPoint((420 - 220) / 2, 260 - 64 - 16) +
                    QPoint(int(state.drag.offset.width()), int(state.drag.offset.height())));
        handle->setSurfaceSize(QSizeF(420, 260));
        return surface;
    });

}  // namespace result_pieces_views
}  // namespace tovrin::dev
