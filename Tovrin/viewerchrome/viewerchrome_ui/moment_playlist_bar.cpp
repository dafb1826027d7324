/*
 * Builds the bar's row once and then only changes its text and visibility. The binder runs
 * refresh, which asks the model for the playlist, turns it into text and hides the bar when there
 * is none. The stop button changes the model alone; the bar itself is hidden by a later refresh,
 * not by the click. The model is held by reference and must outlive the bar.
 */
#include "Tovrin/viewerchrome/viewerchrome_ui/moment_playlist_bar.h"

#include "Tovrin/appstate/momentwatches/moment_watches_model.h"
#include "Tovrin/design/design_widgets.h"
#include "Tovrin/design/symbol_label.h"
#include "Tovrin/uikit/automation.h"
#include "Tovrin/viewerchrome/moment_playlist_bar_text.h"
#include "TovrinInteractionTypes/interaction_id.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

namespace tovrin {

namespace BarLabels = MomentPlaylistBarLabels;

MomentPlaylistBar::MomentPlaylistBar(MomentWatchesModel& watches, QWidget* parent)
    : QWidget(parent), m_watches(watches) {
    setAutomationIdentifier(this, InteractionID::Viewer::momentPlaylist);
    setFixedHeight(BarLabels::height);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    tovrinMaterialBackground(this, TovrinMaterialRole::edgeDrawer, TovrinShape::rectangle());

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(BarLabels::horizontalInset, 0, BarLabels::horizontalInset, 0);
    row->setSpacing(BarLabels::spacing);
    auto* symbol = new TovrinSymbolLabel(BarLabels::repeatSymbol, TovrinColorRole::accent, QSize(16, 16), this);
    m_text = new QLabel(this);
    // The text names a file, and a name such as "<b>a.mov" would be read as markup under the
    // label's default automatic format.
    m_text->setTextFormat(Qt::PlainText);
    tovrinFont(m_text, TovrinTypographyRole::metadata);
    tovrinForeground(m_text, TovrinColorRole::secondaryText);
    m_stop = new QPushButton(QString::fromLatin1(BarLabels::stopTitle), this);
    setAutomationIdentifier(m_stop, InteractionID::Viewer::stopMomentPlaylist);
    tovrinFont(m_stop, TovrinTypographyRole::caption);
    connect(m_stop, &QPushButton::clicked, this, [this] { m_watches.endMomentPlaylist(true); });
    row->addWidget(symbol, 0, Qt::AlignVCenter);
    row->addWidget(m_text, 0, Qt::AlignVCenter);
    row->addStretch(1);
    row->addWidget(m_stop, 0, Qt::AlignVCenter);

    // Tracking starts last because refresh writes to m_text, which has to exist by then.
    m_binder.track(this, [this] { refresh(); });
}

void MomentPlaylistBar::flush() { m_binder.flush(); }

void MomentPlaylistBar::refresh() {
    // No text means no playlist; the label then keeps its old text, unseen, until the next
    // playlist replaces it.
    const auto text = momentPlaylistBarText(m_watches.momentPlaylist());
    // Hidden, a layout gives it no space.
    setVisible(text.has_value());
    if (text) m_text->setText(*text);
}

}  // namespace tovrin
