#pragma once
// "Moment Watches" on the transcription settings page: every saved watch
// with a live state, in sidebar order, with its rule, its folder and Moment
// counts and its refresh state, and View, Edit and New… that close the
// settings and continue in the library window. Stateless: it reads the
// Moment Watch controller again whenever the controller changes.
//
//   auto* watches = new MomentWatchesSettingsSection(state);
//   watches->view(id);       // settings dismissed, then the watch shown
//
// Main thread only.

#include "TovrinIntelligenceCore/foundation/uuid.h"

#include <QWidget>

#include <functional>
#include <vector>

class QVBoxLayout;

namespace tovrin {

class MomentWatchController;
class MomentWatchesModel;
class WindowModel;

class MomentWatchesSettingsSection final : public QWidget {
    Q_OBJECT
public:
    static constexpr char kIdentifier[] = "settings.transcription.moment-watches";
    static constexpr char kEmptyIdentifier[] = "settings.intelligence.moment-watches.empty";
    static constexpr char kListIdentifier[] = "settings.intelligence.moment-watches.list";
    static constexpr char kNewIdentifier[] = "settings.intelligence.moment-watches.new";

    // The rows list the controller's watches; a command dismisses the window's
    // settings and then asks the watches.
    MomentWatchesSettingsSection(MomentWatchesModel& watches, WindowModel& window, MomentWatchController& controller,
                                 QWidget* parent = nullptr);

    // The three commands: the settings dismissed at once, the step after one
    // turn of the event loop, then the first suitable window brought forward.
    void view(const Uuid& id);
    void edit(const Uuid& id);
    void createWatch();

    // The watch ids the rows show, in order.
    const std::vector<Uuid>& listedIDs() const { return m_listed; }
    QWidget* emptyView() const { return m_empty; }
    QWidget* list() const { return m_list; }

signals:
    // After a command's step ran and the window was brought forward.
    void commandFinished();

private:
    void leaveSettings(std::function<void(MomentWatchesModel&)> step);
    void sync();

    MomentWatchesModel& m_watches;
    WindowModel& m_window;
    MomentWatchController& m_controller;
    std::vector<Uuid> m_listed;
    QWidget* m_empty = nullptr;
    QWidget* m_list = nullptr;
    QVBoxLayout* m_rows = nullptr;
};

}  // namespace tovrin
