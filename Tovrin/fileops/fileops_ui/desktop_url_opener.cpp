/*
 * Hands each URL to QDesktopServices::openUrl and returns the answer it gives.
 */
#include "Tovrin/fileops/fileops_ui/desktop_url_opener.h"

#include <QDesktopServices>

namespace tovrin {

UrlOpener desktopServicesUrlOpener() {
    return [](const QUrl& url) { return QDesktopServices::openUrl(url); };
}

}  // namespace tovrin
