#pragma once
// Something that plays one item and can fail: its status (unknown until it
// is ready or has failed, and failed for good once it failed), the error it
// failed with, and a signal for a failure while it plays.
//
//   class MyPlayback : public PlayerItem { ... markFailed({"FFmpeg", code}); ... };
//   connect(item, &PlayerItem::statusChanged, ...);
//   if (item->status() == PlayerItem::Status::failed) ...
//
// Main thread.

#include <QObject>
#include <QString>

#include <optional>

namespace tovrin {

class PlayerItem : public QObject {
    Q_OBJECT
public:
    enum class Status { unknown = 1, readyToPlay, failed };

    struct Error {
        QString domain;  // empty: the player gave no domain of its own
        qint64 code = 0;
        friend bool operator==(const Error&, const Error&) = default;
    };

    using QObject::QObject;

    Status status() const { return m_status; }
    // The error the item failed with, if it gave one.
    const std::optional<Error>& error() const { return m_error; }

signals:
    void statusChanged();
    // The item could not play on to its end. An empty domain means the
    // player gave no error of its own.
    void playbackFailed(const QString& errorDomain, qint64 errorCode);

protected:
    // Ready once; a failed item stays failed.
    void markReady();
    void markFailed(std::optional<Error> error);

private:
    Status m_status = Status::unknown;
    std::optional<Error> m_error;
};

}  // namespace tovrin
