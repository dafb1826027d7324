#pragma once
// The card a media viewer shows while a Moment start is pending for its
// file: the "tag" symbol, "Moment starts at 00:12 · press O to tag it" (the
// key of the shortcut table's "Tag Moment…" row) and a Clear button that
// drops the start. Hidden without a start, or with a start of another file.
// Follows the state.
//
//   auto* badge = new PendingTagRangeBadge(tags, viewer);
//   badge->setURL(video.loadedURL());
//
// Main thread only.

#include "Tovrin/observation/binder.h"
#include "Tovrin/shell/command_shortcut_policy.h"

#include <QWidget>

#include <filesystem>
#include <optional>
#include <string>

class QLabel;
class QPushButton;

namespace tovrin {

class Probe;
class TagsModel;

// "Moment starts at " + the plain time code + " · press " + the shortcut's
// Linux text + " to tag it".
std::string pendingTagRangeBadgeText(double pendingStart, const CommandShortcutPolicy::Shortcut& shortcut);

class PendingTagRangeBadge final : public QWidget {
    Q_OBJECT
public:
    explicit PendingTagRangeBadge(TagsModel& tags, QWidget* parent = nullptr);

    void setURL(std::optional<std::filesystem::path> url);

    // The card's text as last shown (kept while hidden).
    QString text() const;
    QPushButton* clearButton() const { return m_clear; }

private:
    void refresh();

    TagsModel& m_tags;
    std::optional<std::filesystem::path> m_url;
    QWidget* m_card;
    QLabel* m_text;
    QPushButton* m_clear;
    Probe* m_probe;
    Binder m_binder;
};

}  // namespace tovrin
