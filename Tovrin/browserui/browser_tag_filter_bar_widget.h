#pragma once
// The strip over a tag-filtered listing ("browser.tagFilter", 34 high): the
// filter symbol, the Files/Moments picker while tagged Moments can show,
// the summary (which gives up width first), one removable chip per tag in a
// row that scrolls sideways, the file count while files show, and Clear
// Filter. Texts are browser_tag_filter_bar.h's over the state's snapshot,
// refreshed once per event-loop turn; clicks run through the bars' calls.
// Escape belongs to the window.
//
//   auto* bar = new BrowserTagFilterBarWidget(models);
//
// Main thread only.

#include "Tovrin/browsercontent/browser_bars_state.h"
#include "Tovrin/browsercontent/browser_tag_filter_bar.h"
#include "Tovrin/observation/binder.h"

#include <QWidget>

#include <memory>

class QHBoxLayout;
class QLabel;
class QScrollArea;
class QToolButton;

namespace tovrin {

class BrowserBarCalls;
class ElidingLabel;

class BrowserTagFilterBarWidget final : public QWidget {
    Q_OBJECT
public:
    explicit BrowserTagFilterBarWidget(const BrowserBarsModels& models, QWidget* parent = nullptr);
    ~BrowserTagFilterBarWidget() override;

    void setCalls(std::shared_ptr<BrowserBarCalls> calls);
    const BrowserTagFilterBar& shown() const { return m_shown; }
    QWidget* picker() const { return m_picker; }
    QScrollArea* chipArea() const { return m_chipArea; }
    void flush();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void refresh();
    // Whether the widths changed.
    bool placeFlexible(int barWidth);
    void perform(BrowserTagFilterAction action, const std::optional<Uuid>& tagID = std::nullopt);

    BrowserBarsModels m_models;
    Binder m_binder;
    std::shared_ptr<BrowserBarCalls> m_calls;
    BrowserTagFilterBar m_shown;
    std::optional<std::vector<BrowserTagFilterChip>> m_shownChips;

    QLabel* m_symbol = nullptr;
    QWidget* m_picker = nullptr;
    QToolButton* m_files = nullptr;
    QToolButton* m_moments = nullptr;
    ElidingLabel* m_summary = nullptr;
    QScrollArea* m_chipArea = nullptr;
    QWidget* m_chips = nullptr;
    QHBoxLayout* m_chipRow = nullptr;
    QLabel* m_fileCount = nullptr;
    QToolButton* m_clear = nullptr;
};

}  // namespace tovrin
