#pragma once
// What the image viewer does as the state changes, without widgets: the
// selected item loaded (then the viewport given) when the viewer shows and
// whenever the selection changes, each new viewport given to the model, the
// shown picture's Live Text asked for whenever its key changes, and what
// leaving undoes (the play-mode controls reset, the analysis cancelled).
// The model is re-read from the state on every change, so a replaced model
// is followed without rebuilding the viewer.
//
//   ImageViewerController controller(appState, liveText, &overlay);
//   controller.setViewport({648, 521});   // before appear: only remembered
//   controller.appear();                  // loads the selected item, then that viewport
//
// Main thread only.

#include "Tovrin/livetext/live_text_session.h"

#include <QObject>
#include <QPointer>
#include <QSizeF>

#include <filesystem>
#include <memory>
#include <optional>
#include <utility>

namespace tovrin {

class AppStateAreas;
class ImageViewerState;
class ImmersiveOverlayController;

class ImageViewerController final : public QObject {
    Q_OBJECT
public:
    ImageViewerController(AppStateAreas& appState, LiveTextSession& liveText, ImmersiveOverlayController* overlay,
                          QObject* parent = nullptr);
    ~ImageViewerController() override;

    // The state's model now (none before the state has one).
    std::shared_ptr<ImageViewerState> model() const;

    void appear();
    void disappear();
    bool isShown() const { return m_shown; }

    // The viewport watch: a new size goes to the model (not the first, which the load gives).
    void setViewport(QSizeF viewport);
    QSizeF viewport() const { return m_viewport; }
    // The last viewport with both sides above 0, for rotations.
    QSizeF lastUsableViewport() const { return m_lastUsable; }

    // The shown picture's key, as the model is now.
    std::optional<LiveTextKey> liveTextKey() const;
    // The analysis to lay over the picture: only the current key's.
    LiveTextSession::Analysis shownAnalysis() const;

signals:
    // The model was replaced in the state.
    void modelReplaced();

private:
    void appStateChanged();
    void modelChanged();
    void watchModel();
    void load();
    void requestLiveText();

    AppStateAreas& m_appState;
    LiveTextSession& m_liveText;
    QPointer<ImmersiveOverlayController> m_overlay;
    std::shared_ptr<ImageViewerState> m_model;
    QMetaObject::Connection m_modelConnection;
    bool m_shown = false;
    // The selection's id and the item it resolves to: a detached viewer item
    // can arrive after the id, and either change is a new selection.
    using SelectionIdentity = std::pair<std::optional<std::filesystem::path>, std::optional<std::filesystem::path>>;
    SelectionIdentity selectionIdentity() const;
    SelectionIdentity m_selected;
    std::optional<LiveTextKey> m_requestedKey;
    bool m_hasRequested = false;
    QSizeF m_viewport;
    QSizeF m_lastUsable;
};

}  // namespace tovrin
