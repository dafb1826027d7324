#pragma once
// The centre of the library window: the browser column (BrowserContentWidget)
// while browsing; while a viewer is open, the open item's name in its
// place. The column's table host keeps the probe "browser.listing" (the
// listed names in display order joined by "/").
//
//   auto* centre = new ViewerHostView(state, overlay);
//   centre->setContentOcclusion(layout.contentOcclusion());
//
// Main thread only.

#include "Tovrin/files/file_item.h"
#include "Tovrin/observation/binder.h"
#include "Tovrin/observation/keyed_item_model.h"
#include "Tovrin/browserui/browser_listing_hosts.h"
#include "Tovrin/panelayout/app_pane_layout.h"

#include <QWidget>

#include <memory>

class QLabel;
class QListView;
class QStackedWidget;

namespace tovrin {

class AppState;
class BrowserContentWidget;
class ImmersiveOverlayController;
class Probe;

class ViewerHostView final : public QWidget {
    Q_OBJECT
public:
    static constexpr const char* kListingProbe = BrowserCollectionHostView::kListingProbe;

    ViewerHostView(AppState& state, ImmersiveOverlayController& overlay, QWidget* parent = nullptr);
    ~ViewerHostView() override;

    // The widths overlay panes cover on each side; the rows stay clear of them.
    void setContentOcclusion(const AppPaneContentOcclusion& occlusion);
    const AppPaneContentOcclusion& contentOcclusion() const { return m_occlusion; }

    BrowserContentWidget* browserColumn() const { return m_column; }
    QListView* listView() const;
    const KeyedListModel<FileItem>& model() const;
    Probe* listingProbe() const;

private:
    void refreshViewer();

    AppState& m_state;
    ImmersiveOverlayController& m_overlay;
    Binder m_binder;
    AppPaneContentOcclusion m_occlusion;
    QStackedWidget* m_pages = nullptr;
    BrowserContentWidget* m_column = nullptr;
    QLabel* m_viewerTitle = nullptr;
};

}  // namespace tovrin
