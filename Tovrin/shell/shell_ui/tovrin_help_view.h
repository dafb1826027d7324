#pragma once
// The help window's content: the topic list beside the selected topic's
// page (a header with the topic's symbol, title and summary, titled cards of
// items, and on Keyboard Shortcuts the shortcut grid after its section). The
// list and the page follow one shared topic; every text of the page can be
// selected. Escape closes the window from any topic, and Get Started shows a
// Close button; both call `dismiss`.
//
//   HelpTopicSelection topic;
//   auto* help = new TovrinHelpView(topic, [&] { scenes.closeWindow("tovrin-help"); });
//
// Main thread only.

#include "Tovrin/shell/help_content.h"
#include "Tovrin/shell/help_topic_selection.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

class QListWidget;
class QScrollArea;
class QSplitter;

namespace tovrin {

class TovrinHelpView final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMinimumWidth = 680;
    static constexpr int kMinimumHeight = 480;
    static constexpr int kDefaultWidth = 760;
    static constexpr int kDefaultHeight = 600;
    static constexpr int kSidebarMinimumWidth = 180;
    static constexpr int kSidebarIdealWidth = 200;
    static constexpr int kSidebarMaximumWidth = 240;

    // Identifiers of the page's parts: a fixed prefix and the part's name.
    static constexpr char kSectionPrefix[] = "help.section.";
    static constexpr char kItemPrefix[] = "help.item.";
    static constexpr char kDivider[] = "help.divider";
    static constexpr char kShortcutGrid[] = "help.shortcut-grid";
    static constexpr char kShortcutGroupPrefix[] = "help.shortcut-group.";
    static constexpr char kShortcutPrefix[] = "help.shortcut.";

    static constexpr char kCloseTitle[] = "Close";
    static constexpr char kCloseToolTip[] = "Close Getting Started; reopen it anytime from Help";

    // Without `dismiss` the view closes its own window.
    explicit TovrinHelpView(HelpTopicSelection& topic, std::function<void()> dismiss = {}, QWidget* parent = nullptr);

    QListWidget* topicList() const { return m_topicList; }
    QScrollArea* content() const { return m_content; }
    QSplitter* splitter() const { return m_splitter; }
    // The topic the page shows.
    TovrinHelpTopic shownTopic() const { return m_shownTopic; }

    // The shown text of an entry's keys: linuxShortcutText.
    static std::string keyLabel(const CommandShortcutPolicy::Shortcut& shortcut);

private:
    void showTopic(TovrinHelpTopic topic);
    QWidget* buildPage(TovrinHelpTopic topic);
    void dismiss();

    QPointer<HelpTopicSelection> m_topic;
    std::function<void()> m_dismiss;
    QSplitter* m_splitter;
    QListWidget* m_topicList;
    QScrollArea* m_content;
    TovrinHelpTopic m_shownTopic = TovrinHelpTopic::gettingStarted;
};

}  // namespace tovrin
