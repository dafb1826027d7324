#pragma once
// The toolbar's Jobs button: a clock symbol that turns into a spinner while
// jobs are active (debounced, see compact_jobs_presentation_state.h), the
// word "Jobs", and a popover below it holding the Jobs panel.
//
//   auto* jobs = new BackgroundActivityButton(models, mainWindow);
//   toolbar->addWidget(jobs);
//
// A click toggles the popover; every change of the state's
// jobsPresentationRequest opens it; a click outside, Escape or the
// application going to the background closes it. Main thread only.

#include "Tovrin/jobs/jobs.h"
#include "Tovrin/jobsui/background_activity_models.h"

#include <QToolButton>

#include <functional>
#include <memory>

class QGraphicsOpacityEffect;
class QLabel;

namespace tovrin {

class ActivitySpinner;
class BackgroundActivityPanel;
class TovrinSymbolLabel;

class BackgroundActivityButton final : public QToolButton {
    Q_OBJECT
public:
    // Seams for tests and the screenshot tool; empty members take the defaults.
    struct Options {
        ProcessingIndicatorDebouncer::Clock clock;
        std::unique_ptr<ProcessingIndicatorDebouncer::Timer> timer;
        std::function<SystemTime()> now;
    };

    BackgroundActivityButton(BackgroundActivityModels models, QWidget* parent = nullptr, Options options = {});
    ~BackgroundActivityButton() override;

    bool isPresented() const { return m_isPresented; }
    void setPresented(bool presented);

    const CompactJobsPresentationState& compactPresentation() const { return m_debouncer->state(); }
    ProcessingIndicatorDebouncer& debouncer() const { return *m_debouncer; }
    // The popover window (exists while presented or after the first opening).
    QWidget* popover() const { return m_popover; }
    BackgroundActivityPanel* panel() const { return m_panel; }
    // The symbol and spinner opacities, 1 or 0.
    double symbolOpacity() const;
    double spinnerOpacity() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

signals:
    void presentedChanged(bool presented);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void applyIndicator();
    void ensurePopover();
    void placePopover();

    BackgroundActivityModels m_models;
    std::function<SystemTime()> m_now;
    bool m_isPresented = false;
    std::unique_ptr<ProcessingIndicatorDebouncer> m_debouncer;
    int m_observer = 0;
    TovrinSymbolLabel* m_symbol = nullptr;
    ActivitySpinner* m_spinner = nullptr;
    QGraphicsOpacityEffect* m_symbolOpacity = nullptr;
    QGraphicsOpacityEffect* m_spinnerOpacity = nullptr;
    QLabel* m_label = nullptr;
    QWidget* m_popover = nullptr;
    BackgroundActivityPanel* m_panel = nullptr;
};

}  // namespace tovrin
