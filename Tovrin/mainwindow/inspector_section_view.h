#pragma once
// One collapsible section of the inspector: a header that flips its flag in
// the application state, the content while expanded, and a divider. The
// flag lives in the state, so a section keeps its state across selections
// and (but for Pages) launches.
//
//   auto* info = new InspectorSectionView("Info", window, InspectorSectionFlag::info, content);
//
// Header: accessible name "Collapse Info" / "Expand Info", description
// "Expanded" / "Collapsed", identifier "pane.inspector.section.info".
// Main thread only; the state must outlive the section.

#include "Tovrin/appstate/inspector_sections.h"
#include "Tovrin/observation/binder.h"

#include <QString>
#include <QWidget>

namespace tovrin {

class CollapsibleSection;
class DisclosureToggle;
class WindowModel;

class InspectorSectionView final : public QWidget {
    Q_OBJECT
public:
    InspectorSectionView(const QString& title, WindowModel& window, InspectorSectionFlag flag, QWidget* content,
                         QWidget* parent = nullptr);

    QString title() const { return m_title; }
    InspectorSectionFlag flag() const { return m_flag; }
    bool isExpanded() const;
    DisclosureToggle* header() const;
    QWidget* content() const { return m_content; }

private:
    void showFlag();

    WindowModel& m_window;
    QString m_title;
    InspectorSectionFlag m_flag;
    QWidget* m_content;
    CollapsibleSection* m_section;
    Binder m_binder;
};

}  // namespace tovrin
