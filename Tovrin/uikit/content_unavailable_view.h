#pragma once
// The explained empty or failed state: a symbol, a title, a description and
// a row of buttons, centred in the space it is given.
//
//   auto* view = new ContentUnavailableView;
//   view->present("Empty Folder", "folder", "This folder has no visible items.", {});
//   view->present("No Matches", "line.3.horizontal.decrease.circle", "…", {{"Clear Filter and Search", "", [&] { ... }}});
//
// Showing the same buttons again keeps them and takes the new actions. Main thread only.

#include <QString>
#include <QWidget>

#include <functional>
#include <vector>

class QHBoxLayout;
class QLabel;

namespace tovrin {

class ContentUnavailableView final : public QWidget {
    Q_OBJECT
public:
    struct Button {
        QString title;
        QString identifier;  // empty: none
        std::function<void()> action;
    };

    explicit ContentUnavailableView(QWidget* parent = nullptr);

    void present(const QString& title, const QString& symbol, const QString& description, std::vector<Button> buttons);

    QString title() const;
    QString description() const;

private:
    QLabel* m_symbol;
    QLabel* m_title;
    QLabel* m_description;
    QHBoxLayout* m_buttons;
    QString m_symbolName;
    QStringList m_buttonKeys;
    std::vector<std::function<void()>> m_actions;
};

}  // namespace tovrin
