/*
 * Announces start from a zero-delay timer, so callers can connect to started after construction.
 */
#include "Tovrin/thumbnails/thumbnail_services.h"

#include <QTimer>

namespace tovrin {

TimelineThumbnailService::TimelineThumbnailService(QObject* parent) : QObject(parent) {
    QTimer::singleShot(0, this, [this] {
        m_hasStarted = true;
        emit started();
    });
}

}  // namespace tovrin
