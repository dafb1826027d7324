#pragma once
// The Jobs popover's content, fixed at 440 × 520: a header with "Jobs", the
// number of active jobs and "Clear", then either the empty state or a
// scrolling list with an "Active" and a "Recent" section, one row per job.
//
//   auto* panel = new BackgroundActivityPanel(models, [&] { button->setPresented(false); }, popover);
//
// The panel follows the jobs centre as it changes. Rows are kept per job id
// across refreshes (so their disclosures and alerts survive) and are built
// only when they scroll into view; one 1 s timer redraws the elapsed time of
// the active rows on screen. Main thread only.

#include "Tovrin/jobs/jobs.h"
#include "Tovrin/jobsui/background_activity_models.h"

#include <QWidget>

#include <functional>
#include <map>

class QLabel;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QTimer;
class QVBoxLayout;

namespace tovrin {

class BackgroundActivityRow;

class BackgroundActivityPanel final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 440;
    static constexpr int kHeight = 520;

    BackgroundActivityPanel(BackgroundActivityModels models, std::function<void()> close,
                            std::function<SystemTime()> now = {}, QWidget* parent = nullptr);
    ~BackgroundActivityPanel() override;

    // The row of a job, when it has been built.
    BackgroundActivityRow* row(const Uuid& id) const;
    // Rebuilds from the centre now (the centre's changes call it too).
    void refresh();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    class RowSlot;

    void buildVisibleRows();
    void tick();

    BackgroundActivityModels m_models;
    std::function<void()> m_close;
    std::function<SystemTime()> m_now;
    int m_observer = 0;
    QLabel* m_count = nullptr;
    QPushButton* m_clear = nullptr;
    QStackedWidget* m_content = nullptr;
    QScrollArea* m_scroll = nullptr;
    QWidget* m_activeSection = nullptr;
    QVBoxLayout* m_activeRows = nullptr;
    QWidget* m_recentSection = nullptr;
    QVBoxLayout* m_recentRows = nullptr;
    QTimer* m_ticker = nullptr;
    std::map<Uuid, RowSlot*> m_slots;
};

}  // namespace tovrin
