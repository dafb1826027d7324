#pragma once
// One image file dragged onto the toolbar search field: which drags are
// offered the copy operation, the pending drop (cleared 2 seconds after the
// drag left, unless a newer drag replaced it), the accessible name while a
// drag hovers, and the trace lines of UI-testing runs. A file path typed or
// pasted into the field is an ordinary edit: only a real drop is a drop.
//
//   SearchFieldDrop drop(continuousNow, makePreciseContinuousDelayTimer());
//   event->setAccepted(drop.enter(urls, text(), true));
//
// Main thread only.

#include "Tovrin/core/continuous_clock.h"

#include <QList>
#include <QString>
#include <QUrl>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace tovrin {

class SearchFieldDrop {
public:
    static constexpr std::chrono::seconds kPendingLifetime{2};
    static constexpr const char* kAccessibleName = "Search";
    static constexpr const char* kDropAccessibleName = "Search, release to find visually similar media";

    struct Pending {
        QUrl url;
        QString originalText;
        std::chrono::nanoseconds expiresAt{0};
        friend bool operator==(const Pending&, const Pending&) = default;
    };

    using Now = std::function<std::chrono::nanoseconds()>;
    SearchFieldDrop(Now now, std::shared_ptr<ContinuousDelayTimer> timer);
    ~SearchFieldDrop();
    SearchFieldDrop(const SearchFieldDrop&) = delete;
    SearchFieldDrop& operator=(const SearchFieldDrop&) = delete;

    // The one local file among the URLs, or none when there are none or several.
    static std::optional<QUrl> draggedFile(const QList<QUrl>& urls);
    // Its lower-cased extension is a still image's (tif and gif are not).
    static bool isImage(const QUrl& url);

    // Each answers whether the copy operation is offered; `canDrop` is
    // whether the field has an owner action for files at all.
    bool enter(const QList<QUrl>& urls, const QString& currentText, bool canDrop);
    bool update(const QList<QUrl>& urls, bool canDrop) const;
    void exit();
    bool prepare(const QList<QUrl>& urls, bool canDrop);
    // Hands the file to `useFile` (unset: not used) and answers its result.
    bool perform(const QList<QUrl>& urls, const std::function<bool(const QUrl&)>& useFile);

    const std::optional<Pending>& pending() const { return m_pending; }
    QString accessibleName() const { return QString::fromLatin1(m_announcing ? kDropAccessibleName : kAccessibleName); }
    // Set: whenever the accessible name may have changed.
    std::function<void()> onAccessibleNameChanged;

    // Lines go here when set; otherwise to the shared drag recorder, if any.
    std::function<void(const std::string&)> traceSink;

private:
    bool tracing() const;
    void trace(const std::string& line) const;
    void announce(bool announcing);
    void clearPending(const QUrl& url, std::chrono::nanoseconds expiresAt);

    Now m_now;
    std::shared_ptr<ContinuousDelayTimer> m_timer;
    std::optional<Pending> m_pending;
    bool m_announcing = false;
    std::shared_ptr<SearchFieldDrop*> m_self;  // weak in the timer's closure
};

// The owner's use of a dropped file: an image with an owner action is used.
bool handleSearchFieldImageDrop(const QUrl& url, const std::function<void(const QUrl&)>& onImageDrop);

}  // namespace tovrin
