#include "Tovrin/documentrendering/markdown_images.h"

#include "Tovrin/documentrendering/markdown_image_policy.h"
#include "Tovrin/files/file_item.h"
#include "Tovrin/files/image_properties.h"

#include <QFile>

#include <unistd.h>

#include <algorithm>
#include <cmath>

namespace tovrin {

bool MarkdownImages::withinPixelLimit(std::int64_t width, std::int64_t height) {
    return width > 0 && height > 0 && width <= kMaxPixels / height;
}

std::optional<QSize> MarkdownImages::imagePixelSize(const std::string& path, std::uint64_t device) {
    // Through the descriptor check, so a file swapped after the policy's decision is not read.
    const int fd = MarkdownImagePolicy::openAllowedPicture(path, device, kMaxFileBytes);
    if (fd < 0) return std::nullopt;
    QFile file;
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return std::nullopt;
    }
    const auto properties = readImageProperties(file);
    const auto size = properties ? orientedPixelSize(*properties) : std::nullopt;
    if (!size || !withinPixelLimit(size->width, size->height)) return std::nullopt;
    return QSize(int(size->width), int(size->height));
}

QSize MarkdownImageCell::fittedSize(QSize natural, double availableWidth) {
    if (natural.width() <= 0 || natural.height() <= 0) return {1, 1};
    const double scale = std::min(1.0, std::max(availableWidth, kMinOfferedWidth) / natural.width());
    return {int(std::round(natural.width() * scale)), std::max(1, int(std::round(natural.height() * scale)))};
}

}  // namespace tovrin
