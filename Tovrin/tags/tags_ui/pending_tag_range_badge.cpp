#include "Tovrin/tags/tags_ui/pending_tag_range_badge.h"

#include "Tovrin/appstate/app_state.h"
#include "Tovrin/design/design.h"
#include "Tovrin/momentinterval/moment_interval.h"

#include <algorithm>

namespace tovrin {

PendingTagRangeBadge::PendingTagRangeBadge(AppState& appState, QWidget* parent)
    : QLabel(parent), m_appState(appState) {
    setAlignment(Qt::AlignCenter);
    setContentsMargins(10, 3, 10, 3);
    tovrinFont(this, TovrinTypographyRole::caption);
    m_binder.bind(this, appState, {AppStateProperty::pendingTagRangeStart}, [this] { refresh(); });
    refresh();
}

void PendingTagRangeBadge::setURL(std::optional<std::filesystem::path> url) {
    if (url == m_url) return;
    m_url = std::move(url);
    refresh();
}

void PendingTagRangeBadge::refresh() {
    const auto& pending = m_appState.pendingTagRangeStart();
    const bool shows = pending && m_url && pending->url == *m_url;
    if (shows) setText(QString::fromStdString("Moment Start " + MomentCitation::timestamp(std::max(0.0, pending->seconds))));
    setVisible(shows);
}

}  // namespace tovrin
