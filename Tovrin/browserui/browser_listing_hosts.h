#pragma once
// The least grid host of the browser listing: a list view over the filtered
// items (a keyed model, so an update moves only the rows that changed), the
// state's selection shown, clicks through updateBrowserSelection, activation
// opening the item. The grid host view replaces it. The probe
// "browser.listing" holds the listed names in order joined by "/". The table
// host is browser_table_host.h's.
//
//   auto* grid = new BrowserGridHost(state);
//
// Main thread only.

#include "Tovrin/browserui/browser_table_host.h"
#include "Tovrin/files/file_item.h"
#include "Tovrin/observation/binder.h"
#include "Tovrin/observation/keyed_item_model.h"

#include <QListView>

#include <memory>

namespace tovrin {

class AppState;
class Probe;

class BrowserListingHost : public QListView {
    Q_OBJECT
public:
    static constexpr char kListingProbe[] = "browser.listing";

    const KeyedListModel<FileItem>& model() const { return *m_model; }
    Probe* listingProbe() const { return m_probe; }

protected:
    BrowserListingHost(AppState& state, const char* identifier, bool grid, QWidget* parent);
    void mousePressEvent(QMouseEvent* event) override;

private:
    void refreshItems();
    void refreshSelection();

    AppState& m_state;
    Binder m_binder;
    std::unique_ptr<KeyedListModel<FileItem>> m_model;
    QObject* m_selectionView;
    Probe* m_probe;
};

class BrowserGridHost final : public BrowserListingHost {
    Q_OBJECT
public:
    explicit BrowserGridHost(AppState& state, QWidget* parent = nullptr);
};

}  // namespace tovrin
