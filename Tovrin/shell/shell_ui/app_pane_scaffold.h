#pragma once
// The common frame of the library window's panes: a header row 46 px high
// with 16 px on either side, a divider, and the content filling the rest.
// With a colour role the pane stands on that colour surface; without one it
// draws no background. Children are clipped by its bounds. Main thread only.
//
//   auto* header = new QLabel("Inspector");
//   auto* pane = new AppPaneScaffold(header, inspectorContent, TovrinColorRole::content);

#include "Tovrin/design/color_role.h"

#include <QWidget>

#include <optional>

class QFrame;

namespace tovrin {

class TovrinColorSurface;

class AppPaneScaffold final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeaderHeight = 46;
    static constexpr int kHeaderHorizontalPadding = 16;

    // Takes ownership of header and content. Content that does not expand
    // in a direction keeps its size there and sits at the top-leading corner.
    AppPaneScaffold(QWidget* header, QWidget* content, std::optional<TovrinColorRole> backgroundRole = std::nullopt,
                    QWidget* parent = nullptr);

    QWidget* header() const { return m_header; }
    QWidget* content() const { return m_content; }
    QFrame* divider() const { return m_divider; }
    // Named apart from QWidget::backgroundRole, the palette's role.
    std::optional<TovrinColorRole> backgroundColorRole() const { return m_backgroundRole; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* m_header;
    QWidget* m_content;
    QFrame* m_divider;
    std::optional<TovrinColorRole> m_backgroundRole;
    TovrinColorSurface* m_background = nullptr;  // behind every other child; null without a role
};

}  // namespace tovrin
