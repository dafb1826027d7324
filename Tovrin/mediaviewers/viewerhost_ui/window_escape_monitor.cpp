#include "Tovrin/mediaviewers/viewerhost_ui/window_escape_monitor.h"

#include "Tovrin/appstate/app_state.h"
#include "Tovrin/browsercontent/browser_tag_filter_bar.h"
#include "Tovrin/mediaviewers/image_viewer_state.h"
#include "Tovrin/mediaviewers/video_viewer_state.h"
#include "Tovrin/transcriptsearch/transcript_search_controller.h"
#include "Tovrin/uikit/viewer_key_handling.h"

#include <QApplication>
#include <QKeyEvent>

namespace tovrin {

EscapeKeySituation escapeKeySituation(AppState& state, bool presentsModal) {
    EscapeKeySituation situation;
    situation.presentsModal = presentsModal;
    situation.overlayPane = state.dismissiblePaneOverlay();
    switch (state.viewerMode()) {
    case ViewerMode::browser:
        situation.context = EscapeKeyContext::browser(
            state.selectedItemIDs().size() > 1,
            tagFilterDismissibleByEscape(!state.browserTagFilter().empty(), state.isMomentWatchDestination(),
                                         state.searchScope() == SearchScope::transcripts &&
                                             !state.transcriptSearch().lastCompletedQuery().empty(),
                                         state.isTagMomentsSearchActive(), !state.selectedSearchMatchIDs().empty()));
        break;
    case ViewerMode::image:
        situation.context = EscapeKeyContext::imageViewer(state.imageViewerState() && state.imageViewerState()->isImmersive());
        break;
    case ViewerMode::video:
        situation.context = EscapeKeyContext::videoViewer(state.videoViewerState() && state.videoViewerState()->isImmersive());
        break;
    case ViewerMode::audio: situation.context = EscapeKeyContext::audioViewer(); break;
    case ViewerMode::document:
    case ViewerMode::filePreview: situation.context = EscapeKeyContext::otherViewer(); break;
    }
    return situation;
}

bool applyEscapeKeyAction(AppState& state, EscapeKeyAction action) {
    switch (action) {
    case EscapeKeyAction::passThrough: return false;
    case EscapeKeyAction::dismissLibraryOverlay: state.hidePane(AppPane::library); return true;
    case EscapeKeyAction::dismissInspectorOverlay: state.hidePane(AppPane::inspector); return true;
    case EscapeKeyAction::clearItemSelection:
        state.setSelectedItemIDs({});
        state.setSelectedItemID(std::nullopt);
        return true;
    case EscapeKeyAction::leaveImageImmersive: state.toggleImageImmersive(); return true;
    case EscapeKeyAction::leaveVideoImmersive: state.toggleVideoImmersive(); return true;
    case EscapeKeyAction::closeViewer: state.closeViewer(); return true;
    case EscapeKeyAction::returnToPreviousViewer: state.goBackFromViewer(); return true;
    // The same setter as the tag filter bar's Clear Filter.
    case EscapeKeyAction::clearFilter: state.setBrowserTagFilter({}); return true;
    // Search matches and Moments have no view here yet.
    case EscapeKeyAction::clearSearchMatchSelection:
    case EscapeKeyAction::clearMomentSelection: return false;
    }
    return false;
}

WindowEscapeMonitor::WindowEscapeMonitor(AppState& state, QWidget* parent) : QWidget(parent), m_state(state) {
    setFixedSize(0, 0);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // Key presses reach the focused child first: watch them all, keep those
    // of this window (whichever window the monitor is in by then).
    qApp->installEventFilter(this);
}

WindowEscapeMonitor::~WindowEscapeMonitor() { qApp->removeEventFilter(this); }

bool WindowEscapeMonitor::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress) return false;
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget || widget->window() != window()) return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    constexpr auto kBlocking = Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier;
    if (key->key() != Qt::Key_Escape || (key->modifiers() & kBlocking)) return false;
    if (const QWidget* focus = QApplication::focusWidget(); focus && focus->property(kKeepsEscapeProperty).toBool())
        return false;
    const bool modal = QApplication::activeModalWidget() != nullptr;
    return applyEscapeKeyAction(m_state, EscapeKeyPolicy::action(escapeKeySituation(m_state, modal)));
}

}  // namespace tovrin
