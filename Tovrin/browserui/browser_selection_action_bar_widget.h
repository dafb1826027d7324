#pragma once
// The floating bar over the browser's selection: the shared selection bar
// named by the selection, with Open, Transcribe Once, the merge slot
// ("Merge…" with its "Merge and Choose Destination…" menu, or the
// preparation's message and Cancel) and Move to Trash. Texts and flags are
// browser_selection_bar.h's over the state's snapshot, refreshed once per
// event-loop turn; each click reads the selection again and runs through the
// bars' calls. While shown, each selection change prioritises the
// enrichment of the selected files (at most 24, coalesced per turn).
//
//   auto* bar = new BrowserSelectionActionBarWidget(models);
//   bar->setCalls(recorder);   // the state's own calls unless told
//
// Main thread only.

#include "Tovrin/browsercontent/browser_bars_state.h"
#include "Tovrin/browsercontent/browser_selection_bar.h"
#include "Tovrin/observation/binder.h"

#include <QWidget>

#include <memory>

class QAction;
class QLabel;
class QPushButton;
class QShortcut;
class QToolButton;

namespace tovrin {

class BrowserBarCalls;
class SelectionActionBar;

class BrowserSelectionActionBarWidget final : public QWidget {
    Q_OBJECT
public:
    explicit BrowserSelectionActionBarWidget(const BrowserBarsModels& models, QWidget* parent = nullptr);
    ~BrowserSelectionActionBarWidget() override;

    void setCalls(std::shared_ptr<BrowserBarCalls> calls);
    // Ctrl+Shift+E (the shortcut table's Merge…) merges, as the button does,
    // while the focus is inside scope and the bar shows an enabled Merge….
    void setShortcutScope(QWidget* scope);
    const BrowserSelectionBar& shown() const { return m_shown; }
    SelectionActionBar* bar() const { return m_bar; }
    QToolButton* mergeButton() const { return m_merge; }
    QAction* mergeAskAction() const { return m_mergeAsk; }
    // Runs the pending refresh now (tests, tools).
    void flush();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void refresh();
    void perform(BrowserSelectionAction action, bool alt = false);

    BrowserBarsModels m_models;
    Binder m_binder;
    std::shared_ptr<BrowserBarCalls> m_calls;
    BrowserSelectionBar m_shown;

    SelectionActionBar* m_bar = nullptr;
    QObject* m_enrichment = nullptr;  // the enrichment's binding, bound only while shown
    QPushButton* m_open = nullptr;
    QPushButton* m_transcribe = nullptr;
    QWidget* m_mergeHolder = nullptr;
    QToolButton* m_merge = nullptr;
    QAction* m_mergeAsk = nullptr;
    QWidget* m_preparation = nullptr;
    QWidget* m_spinner = nullptr;
    QLabel* m_preparationText = nullptr;
    QPushButton* m_cancel = nullptr;
    QPushButton* m_trash = nullptr;
    QShortcut* m_mergeShortcut = nullptr;
};

}  // namespace tovrin
