#pragma once
// The centre of the library window: the current folder's filtered items,
// one row per item with its name, over a keyed model (an update moves only
// the rows that changed), with the state's notice above them; while a
// viewer is open, the open item's name in its place. A click selects the
// item; activating opens it (a folder is browsed). The probe
// "browser.listing" holds the listed names in display order joined by "/".
//
//   auto* centre = new ViewerHostView(state, overlay);
//   centre->setContentOcclusion(layout.contentOcclusion());
//
// Main thread only.

#include "Tovrin/files/file_item.h"
#include "Tovrin/observation/binder.h"
#include "Tovrin/observation/keyed_item_model.h"
#include "Tovrin/panelayout/app_pane_layout.h"

#include <QWidget>

#include <memory>

class QLabel;
class QListView;
class QStackedWidget;

namespace tovrin {

class AppState;
class ImmersiveOverlayController;
class Probe;

class ViewerHostView final : public QWidget {
    Q_OBJECT
public:
    static constexpr char kListingProbe[] = "browser.listing";

    ViewerHostView(AppState& state, ImmersiveOverlayController& overlay, QWidget* parent = nullptr);
    ~ViewerHostView() override;

    // The widths overlay panes cover on each side; the rows stay clear of them.
    void setContentOcclusion(const AppPaneContentOcclusion& occlusion);
    const AppPaneContentOcclusion& contentOcclusion() const { return m_occlusion; }

    QListView* listView() const { return m_list; }
    const KeyedListModel<FileItem>& model() const { return *m_model; }
    Probe* listingProbe() const { return m_listingProbe; }

private:
    void refreshItems();
    void refreshNotice();
    void refreshViewer();

    AppState& m_state;
    ImmersiveOverlayController& m_overlay;
    Binder m_binder;
    AppPaneContentOcclusion m_occlusion;
    std::unique_ptr<KeyedListModel<FileItem>> m_model;
    QLabel* m_notice = nullptr;
    QStackedWidget* m_pages = nullptr;
    QListView* m_list = nullptr;
    QLabel* m_viewerTitle = nullptr;
    Probe* m_listingProbe = nullptr;
};

}  // namespace tovrin
