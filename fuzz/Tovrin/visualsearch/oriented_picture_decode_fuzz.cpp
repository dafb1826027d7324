// A picture of any file the image viewer is shown: the decode upright at a
// bounded size or whole within a pixel budget (Qt's readers with the
// allocation limit raised for the whole stored picture, libheif for HEIF)
// and the EXIF capture date libexiv2 reads.
// Input: a byte choosing the name, a byte for the longest side, a byte for
// the budget, then the file's content.
#include "fuzz/support/fuzz_support.h"
#include "fuzz/support/qt_fuzz_application.h"

#include "Tovrin/files/image_capture_date.h"
#include "Tovrin/visualsearch/oriented_image_decode.h"

#include <QImageReader>

#include <fstream>

using namespace tovrin;

TOVRIN_FUZZ_QT_APPLICATION()

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Input input(data, size);
    static const char* const kNames[] = {"photo.jpg", "shot.png", "photo.HEIC", "scan.tif",
                                         "web.webp",  "anim.mng", "file",       "anim.gif"};
    static const std::int64_t kBudgets[] = {0, 1, 64 * 64, 1 << 20};
    const char* name = kNames[input.choice(8)];
    const int maxPixelSize = 1 + int(input.byte());
    const std::int64_t budget = kBudgets[input.choice(4)];

    const std::filesystem::path path = fuzz::temporaryFolder() / name;
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        const std::string_view content = input.rest();
        out.write(content.data(), std::streamsize(content.size()));
    }
    static const int qtLimit = QImageReader::allocationLimit();
    const auto decoded = decodeOrientedPicture(path, {.maxPixelSize = maxPixelSize, .fullSizePixelBudget = budget});
    TOVRIN_FUZZ_CHECK(QImageReader::allocationLimit() == qtLimit);
    if (decoded) {
        TOVRIN_FUZZ_CHECK(!decoded->image.isNull());
        TOVRIN_FUZZ_CHECK(decoded->orientation >= 1 && decoded->orientation <= 8);
        if (decoded->isFullSize) {
            TOVRIN_FUZZ_CHECK(decoded->storedSize.has_value());
            TOVRIN_FUZZ_CHECK(std::int64_t(decoded->storedSize->width()) * decoded->storedSize->height() <= budget);
        } else {
            TOVRIN_FUZZ_CHECK(std::max(decoded->image.width(), decoded->image.height()) <= maxPixelSize);
        }
    }
    if (const auto date = exifOriginalDateText(path)) TOVRIN_FUZZ_CHECK(date->find('\0') == std::string::npos);
    return 0;
}
