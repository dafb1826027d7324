#include "Tovrin/files/image_capture_date.h"

#include "TovrinIntelligenceCore/foundation/atomic_file.h"

#include <unistd.h>

#include <exception>
#include <mutex>

// libexiv2 0.27 still spells its owning pointers std::auto_ptr.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#include <exiv2/exiv2.hpp>

namespace tovrin {
namespace {

void prepareExiv2() {
    static std::once_flag once;
    std::call_once(once, [] {
        // Its warnings about odd files would go to standard error.
        Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute);
        // Not thread-safe on first use, so done once before any reader.
        Exiv2::XmpParser::initialize();
        Exiv2::enableBMFF(true);
    });
}

}  // namespace

std::optional<std::string> exifOriginalDateText(const std::filesystem::path& file) {
    std::error_code error;
    const int fd = openRegularFileForReading(file, error);
    if (fd < 0) return std::nullopt;
    std::optional<std::string> text;
    try {
        prepareExiv2();
        // The descriptor's own file: what was checked is what is read.
        Exiv2::Image::AutoPtr image = Exiv2::ImageFactory::open("/proc/self/fd/" + std::to_string(fd), false);
        if (image.get()) {
            image->readMetadata();
            const Exiv2::ExifData& exif = image->exifData();
            const auto found = exif.findKey(Exiv2::ExifKey("Exif.Photo.DateTimeOriginal"));
            if (found != exif.end()) {
                std::string value = found->toString();
                // The stored text ends at its first NUL.
                if (const auto end = value.find('\0'); end != std::string::npos) value.resize(end);
                text = std::move(value);
            }
        }
    } catch (const std::exception&) {
        // An unreadable or unknown format has no date.
        text.reset();
    }
    ::close(fd);
    return text;
}

}  // namespace tovrin

#pragma GCC diagnostic pop
