#pragma once
// The library window's toolbar: the library toggle on the leading side, then
// after a spacer the Jobs button and the inspector toggle. Each toggle's
// title names what a click does ("Hide Library" / "Show Library") and is its
// tooltip too. In the immersive presentation the toolbar holds nothing.
//
//   auto* toolbar = new AppWindowToolbar(jobsModels);   // the window is jobsModels.window
//   window->addToolBar(toolbar);
//   toolbar->setImmersive(true);     // every item hidden (the play-mode chrome hides the bar)
//
// Main thread only.

#include "Tovrin/jobsui/background_activity_models.h"
#include "Tovrin/observation/binder.h"

#include <QToolBar>

class QToolButton;

namespace tovrin {

class BackgroundActivityButton;
class WindowModel;

class AppWindowToolbar final : public QToolBar {
    Q_OBJECT
public:
    explicit AppWindowToolbar(BackgroundActivityModels models, QWidget* parent = nullptr);
    ~AppWindowToolbar() override;

    bool isImmersive() const { return m_immersive; }
    void setImmersive(bool immersive);

    QToolButton* libraryToggle() const { return m_libraryToggle; }
    QToolButton* inspectorToggle() const { return m_inspectorToggle; }
    BackgroundActivityButton* jobsButton() const { return m_jobs; }
    // The toolbar entries shown now: none while immersive.
    int visibleItemCount() const;

private:
    void refreshTitles();

    WindowModel& m_window;
    Binder m_binder;
    bool m_immersive = false;
    QToolButton* m_libraryToggle;
    QToolButton* m_inspectorToggle;
    BackgroundActivityButton* m_jobs;
};

}  // namespace tovrin
