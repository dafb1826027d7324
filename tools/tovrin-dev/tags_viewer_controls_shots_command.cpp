// The `ui shot` views of the tag controls drawn from fixture data:
// "tags.pending-badge" (the pending Moment card in a viewer's frame),
// "browser.tag-badge.overlay" (badges over thumbnails) and
// "browser.tag-badge.inline" (badges in table rows), each with and without
// names.
#include "command_registry.h"

#include "tests/support/app_state_services.h"

#include "Tovrin/appstate/app_state_areas.h"
#include "Tovrin/appstate/tags/tags_state.h"
#include "Tovrin/design/design.h"
#include "Tovrin/tags/tags_ui/pending_tag_range_badge.h"
#include "Tovrin/tags/tags_ui/tag_badge_painter.h"
#include "Tovrin/uikit/view_gallery.h"

#include <QPainter>
#include <QVBoxLayout>

using namespace tovrin;

namespace tags_viewer_controls_shots {

// Three gallery entries are registered, each with a factory that builds its widget when the view
// is wanted. The two badge views share one widget class and one fixed list of rows, and differ
// only in the overlay flag, which selects both the presenter's style and the layout. The pending
// card view instead needs live tag state, which it leaves with the fixture so that it outlasts the
// factory call.
struct BadgeRow {
    const char* caption;
    FileTagBadge badge;
};

// Built on the first call and kept for the process, so the returned reference stays valid. Each
// inner brace holds the names and then the range count: {{}, 1} is a file with one Moment and no
// names.
const std::vector<BadgeRow>& badgeRows() {
    static const std::vector<BadgeRow> rows{
        {"Harbour walk.mp4", {{"Harbour"}, 0}},
        {"Interview.mov", {{"Interview", "Studio", "Archive"}, 2}},
        {"Night crossing.mp4", {{}, 1}},
        {"A long recording.wav", {{"An interview recorded at the harbour at night"}, 3}},
    };
    return rows;
}

// Rows of a table, or thumbnails, each with its item's badge painted as the
// browser's delegates paint it.
class BadgeSheet final : public QWidget {
public:
    explicit BadgeSheet(bool overlay) : m_overlay(overlay) {}

protected:
    // y is the top of the next row and starts at 8. Four overlay rows of 72 end at 296 and four
    // inline rows of 33 at 140, which fit the entries' heights of 300 and 150. A fifth row would
    // reach 368 or 173, so both sizes must grow with the list.
    void paintEvent(QPaintEvent*) override {
        // Captured anew in each paint from this widget's design, so a repaint uses the design in
        // force at that time.
        const AppKitDesignSnapshot snapshot = AppKitDesignSnapshot::capture(tovrinDesign(this));
        QPainter painter(this);
        painter.fillRect(rect(), snapshot.color(TovrinColorRole::content));
        painter.setFont(snapshot.font(TovrinTypographyRole::body));
        int y = 8;
        for (const BadgeRow& row : badgeRows()) {
            TagBadgePresenter badge(m_overlay);
            badge.configure(row.badge);
            if (m_overlay) {
                // A stand-in thumbnail: a picture-like gradient with the badge bottom leading.
                const QRect picture(12, y, 200, 64);
                QLinearGradient fill(picture.topLeft(), picture.bottomRight());
                fill.setColorAt(0, QColor(0x6a, 0x9f, 0xc8));
                fill.setColorAt(1, QColor(0xe8, 0xd8, 0xb0));
                painter.fillRect(picture, fill);
                // The limit is 188 of the picture's 200 pixels, leaving 6 on each side for a pill
                // of full width.
                const int pill = TagBadgePainter::width(badge, snapshot, picture.width() - 12);
                // QRect::bottom() is the last row inside the rectangle, one less than top plus
                // height. In the first row it is 71, so the pill's last row is 65 and rows 66 to
                // 71 stay free: 6 pixels, the same as on the left.
                TagBadgePainter::paint(painter,
                                       QRect(picture.left() + 6, picture.bottom() - 5 - TagBadgePainter::kHeight,
                                             pill, TagBadgePainter::kHeight),
                                       badge, snapshot);
                painter.setPen(snapshot.color(TovrinColorRole::primaryText));
                painter.drawText(QRect(picture.right() + 12, y, width() - picture.right() - 20, 64),
                                 Qt::AlignVCenter | Qt::AlignLeft, QString::fromUtf8(row.caption));
                y += 72;
            } else {
                const QRect line(0, y, width(), 32);
                // Set again for each row, because the painter is shared and the previous row left
                // the separator colour in its pen.
                painter.setPen(snapshot.color(TovrinColorRole::primaryText));
                painter.drawText(line.adjusted(12, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft,
                                 QString::fromUtf8(row.caption));
                TagBadgePainter::paint(painter, TagBadgePainter::rectFor(badge, snapshot, line, width() - 12, 160),
                                       badge, snapshot);
                painter.setPen(snapshot.color(TovrinColorRole::separator));
                // bottomLeft() also lies inside the line: the first row covers 8 to 39 and its
                // separator is drawn on 39. The step of 33 then starts the next row at 41.
                painter.drawLine(line.bottomLeft(), line.bottomRight());
                y += 33;
            }
        }
    }

private:
    bool m_overlay;
};

const ViewGalleryEntry kPendingBadge("tags.pending-badge",
                                     "The pending Moment card of a video viewer's file at 00:12, with Clear",
                                     QSize(460, 70), [](ViewFixture& fixture) -> std::unique_ptr<QWidget> {
                                         // The fixture owns the state. A local would be destroyed
                                         // when the factory returns, while the badge made below is
                                         // still built on its tags().
                                         auto& temporary = fixture.make<test::TemporaryAppState>();
                                         const std::filesystem::path clip = temporary.folder.path() / "Harbour walk.mp4";
                                         // The start is stored under the very path given to setURL
                                         // below; the two must match for the card to belong to
                                         // this viewer's file. The 12.4 seconds are the 00:12 of
                                         // the description.
                                         temporary.state->tags().setPendingTagRangeStart(
                                             PendingTagRangeStart{clip, 12.4});
                                         auto host = std::make_unique<QWidget>();
                                         auto* column = new QVBoxLayout(host.get());
                                         column->setContentsMargins(0, 0, 0, 0);
                                         auto* badge = new PendingTagRangeBadge(temporary.state->tags(), host.get());
                                         badge->setURL(clip);
                                         column->addWidget(badge);
                                         // The stretch takes the spare height, so the card keeps
                                         // to the top of the view.
                                         column->addStretch(1);
                                         return host;
                                     });

// The height follows from the rows: 8 + 4 × 72 = 296, within 300.
const ViewGalleryEntry kOverlayBadges("browser.tag-badge.overlay",
                                      "Tag badges over thumbnails: one name, three names, Moments only, a long name",
                                      QSize(420, 300), [](ViewFixture&) -> std::unique_ptr<QWidget> {
                                          return std::make_unique<BadgeSheet>(true);
                                      });

// The height follows from the rows: 8 + 4 × 33 = 140, within 150.
const ViewGalleryEntry kInlineBadges("browser.tag-badge.inline",
                                     "Tag badges in table rows: one name, three names, Moments only, a long name cut",
                                     QSize(420, 150), [](ViewFixture&) -> std::unique_ptr<QWidget> {
                                         return std::make_unique<BadgeSheet>(false);
                                     });

}  // namespace tags_viewer_controls_shots
