#pragma once
// The inspector pane: the header "Inspector" over its content. The
// inspector's sections fill it.
//
//   auto* inspector = new InspectorView(state, TovrinColorRole::content);
//
// Main thread only.

#include "Tovrin/design/color_role.h"

#include <QWidget>

#include <optional>

class QLabel;

namespace tovrin {

class AppPaneScaffold;
class AppState;

class InspectorView final : public QWidget {
    Q_OBJECT
public:
    InspectorView(AppState& state, std::optional<TovrinColorRole> backgroundRole = std::nullopt,
                  QWidget* parent = nullptr);

    void setBackgroundColorRole(std::optional<TovrinColorRole> role);
    std::optional<TovrinColorRole> backgroundColorRole() const { return m_backgroundRole; }
    AppState& appState() const { return m_state; }
    QLabel* header() const { return m_header; }
    AppPaneScaffold* scaffold() const { return m_scaffold; }

    QSize sizeHint() const override { return {320, 400}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    AppState& m_state;
    std::optional<TovrinColorRole> m_backgroundRole;
    QLabel* m_header;
    AppPaneScaffold* m_scaffold;
};

}  // namespace tovrin
