/*
 * Turns an image file, a descriptor or bytes in memory into an upright QImage, shrunk to a limit
 * unless the pixel budget admits the whole picture. Files go through
 * decodeOrientedPictureFromDescriptor, which tries Qt's readers first and libheif when they give
 * nothing; bytes in memory use Qt alone. Both readers fill the same DecodedOrientedImage and
 * report failure as nullopt. Decodes share Qt's process-wide allocation limit, which
 * AllocationLimitRaise changes under a lock.
 */
#include "Tovrin/visualsearch/oriented_image_decode.h"

#include "Tovrin/files/image_properties.h"
#include "Tovrin/visualsearch/detail/mng_declared_sizes.h"

#include "TovrinIntelligenceCore/foundation/atomic_file.h"

#include <QBuffer>
#include <QColorSpace>
#include <QFile>
#include <QImageReader>

#include <libheif/heif.h>

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <mutex>
#include <string_view>
#include <sys/stat.h>

namespace tovrin {
namespace {

// The size a picture of size has once its longer side is at most limit.
QSize fitted(QSize size, int limit) {
    const int longer = std::max(size.width(), size.height());
    if (longer <= limit) return size;
    // For 4000 × 3000 and a limit of 1024 the factor is 0.256, which gives 1024 × 768.
    const double factor = double(limit) / double(longer);
    // The lower clamp keeps very thin pictures from vanishing: 10000 × 2 at 1024 would round its
    // short side to 0, and gets 1 instead.
    return {std::clamp(int(std::lround(size.width() * factor)), 1, limit),
            std::clamp(int(std::lround(size.height() * factor)), 1, limit)};
}

QImage shrunk(QImage image, int limit) {
    const QSize target = fitted(image.size(), limit);
    if (target == image.size()) return image;
    // The target already carries the aspect ratio, so Qt is told not to fit it a second time.
    return image.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

// What a reader holding the whole stored picture needs, in whole megabytes:
// at least 4 bytes a pixel (readers widen indexed and grey pictures as they
// convert), 8 for the 64-bit formats.
int megabytesForWholePicture(QSize stored, QImage::Format format) {
    // A reader that does not tell its format is counted at 32 bits a pixel.
    const int depth = format == QImage::Format_Invalid ? 32 : QImage::toPixelFormat(format).bitsPerPixel();
    const std::int64_t bytesPerPixel = depth > 32 ? 8 : 4;
    // Multiplied in 64 bits, since 30000 × 30000 at 8 bytes is 7.2 billion and would overflow an
    // int.
    const std::int64_t bytes = std::int64_t(stored.width()) * std::int64_t(stored.height()) * bytesPerPixel;
    // The added 1 covers the partial megabyte: 12000 × 10000 at 4 bytes is 480,000,000 bytes, 457
    // whole megabytes, so 458. The cap is applied before narrowing to int.
    return int(std::min<std::int64_t>(bytes / (1024 * 1024) + 1, kMaximumDecodeAllocationMB));
}

// Qt's allocation limit is one number for the process. A decode that needs
// more than Qt's own limit raises it for its read and puts it back; those
// decodes take turns, and a decode that needs no more never waits.
class AllocationLimitRaise {
public:
    // On the early return m_lock owns nothing, and that is how the destructor knows there is no
    // limit to put back.
    explicit AllocationLimitRaise(int neededMB) {
        const int baseline = baselineLimit();
        if (baseline == 0 || neededMB <= baseline) return;  // 0: unlimited
        m_lock = std::unique_lock(raiseLock());
        QImageReader::setAllocationLimit(neededMB);
    }
    ~AllocationLimitRaise() {
        // Runs while the lock is still held, as m_lock is released only after the destructor's
        // body; the next waiting decode therefore starts from Qt's own limit.
        if (m_lock.owns_lock()) QImageReader::setAllocationLimit(baselineLimit());
    }
    AllocationLimitRaise(const AllocationLimitRaise&) = delete;
    AllocationLimitRaise& operator=(const AllocationLimitRaise&) = delete;

private:
    // Read before the first raise, so it is Qt's own.
    static int baselineLimit() {
        // A function-local static is initialized once even when several threads arrive together.
        static const int baseline = QImageReader::allocationLimit();
        return baseline;
    }
    static std::mutex& raiseLock() {
        static std::mutex lock;
        return lock;
    }
    std::unique_lock<std::mutex> m_lock;
};

bool withinBudget(QSize size, std::int64_t budget) {
    // A budget of 0 or less admits no picture, so the caller's limit applies.
    return budget > 0 && std::int64_t(size.width()) * std::int64_t(size.height()) <= budget;
}

std::optional<DecodedOrientedImage> readWithQt(QIODevice& device, const OrientedImageDecodeOptions& options, int limit) {
    QImageReader reader(&device);
    // The bytes decide the format, so a misleading file name has no say.
    reader.setDecideFormatFromContent(true);
    reader.setAutoTransform(true);
    if (!reader.canRead()) return std::nullopt;
    if (reader.format() == "mng" && !detail::mngDeclaredSizesWithin(device)) return std::nullopt;
    DecodedOrientedImage decoded;
    decoded.format = reader.format().toStdString();
    decoded.storedFormat = reader.imageFormat();
    const ImageProperties header = readImageProperties(reader);
    decoded.orientation = header.orientation.value_or(1);
    // The scaled size is of the stored picture, before the orientation turns
    // it; a quarter turn keeps the longer side's length.
    const QSize stored = reader.size();
    // Stays 0 when the header gives no size, and the read then runs under Qt's own limit.
    int neededMB = 0;
    if (stored.isValid() && !stored.isEmpty()) {
        decoded.storedSize = stored;
        decoded.isFullSize = withinBudget(stored, options.fullSizePixelBudget);
        // Must be set before read(), so that readers able to do so produce the smaller picture
        // directly.
        if (!decoded.isFullSize) reader.setScaledSize(fitted(stored, limit));
        neededMB = megabytesForWholePicture(stored, decoded.storedFormat);
    }
    QImage image;
    {
        // The block ends right after the read, so the limit is restored and the lock freed before
        // any scaling below.
        const AllocationLimitRaise raise(neededMB);
        image = reader.read();
    }
    if (image.isNull()) return std::nullopt;
    // A picture without a header size had no scaled size set and is shrunk here; one already
    // within the limit passes through unchanged.
    decoded.image = decoded.isFullSize ? std::move(image) : shrunk(std::move(image), limit);
    return decoded;
}

// libheif reads through our descriptor.
struct HeifSource {
    // Borrowed, not closed here. The offset is kept in position and used with pread, so libheif's
    // reads neither depend on nor move the descriptor's own offset.
    int fd;
    std::int64_t size;
    std::int64_t position = 0;
};

std::int64_t heifPosition(void* source) { return static_cast<HeifSource*>(source)->position; }

// Returns 0 only once every requested byte has arrived. Short reads continue where they stopped
// and interrupted ones are repeated; end of file before the last byte counts as failure.
int heifRead(void* data, size_t size, void* opaque) {
    auto* source = static_cast<HeifSource*>(opaque);
    auto* out = static_cast<char*>(data);
    while (size > 0) {
        const ssize_t n = ::pread(source->fd, out, size, source->position);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return 1;
        out += n;
        size -= std::size_t(n);
        source->position += n;
    }
    return 0;
}

int heifSeek(std::int64_t position, void* opaque) {
    auto* source = static_cast<HeifSource*>(opaque);
    // The end itself is a valid position; only beyond it is refused.
    if (position < 0 || position > source->size) return 1;
    source->position = position;
    return 0;
}

// The size was taken once from fstat and the source is not expected to grow, so the answer is
// immediate: a target is either within the file or beyond its end.
heif_reader_grow_status heifWait(std::int64_t target, void* opaque) {
    return target > static_cast<HeifSource*>(opaque)->size ? heif_reader_grow_status_size_beyond_eof
                                                             : heif_reader_grow_status_size_reached;
}

// This and the next three deleters let unique_ptr free libheif's objects on every early return of
// readWithLibheif.
struct HeifContextFree {
    void operator()(heif_context* c) const { heif_context_free(c); }
};
struct HeifHandleRelease {
    void operator()(heif_image_handle* h) const { heif_image_handle_release(h); }
};
struct HeifImageRelease {
    void operator()(heif_image* i) const { heif_image_release(i); }
};
struct HeifOptionsFree {
    void operator()(heif_decoding_options* o) const { heif_decoding_options_free(o); }
};

std::string heifFormatName(const std::uint8_t* header, int size) {
    const char* mime = heif_get_file_mime_type(header, size);
    const std::string_view name = mime ? mime : "";
    // Matched by prefix, so "image/heic-sequence" is "heic" as well. A null or other type falls
    // through to "heif".
    if (name.starts_with("image/heic")) return "heic";
    if (name.starts_with("image/avif")) return "avif";
    return "heif";
}

std::optional<DecodedOrientedImage> readWithLibheif(int fd, const OrientedImageDecodeOptions& request, int limit) {
    std::array<std::uint8_t, 64> header{};
    const ssize_t n = ::pread(fd, header.data(), header.size(), 0);
    // Twelve bytes hold the first box's size, its type and the major brand. Only a definite no
    // stops here; an uncertain type goes on and is settled by the calls below.
    if (n < 12 || heif_check_filetype(header.data(), int(n)) == heif_filetype_no) return std::nullopt;
    struct stat st {};
    if (::fstat(fd, &st) != 0) return std::nullopt;
    // Declared before the context, which keeps a pointer to it, so the context is destroyed first.
    HeifSource source{fd, std::int64_t(st.st_size)};
    static const heif_reader reader{1, heifPosition, heifRead, heifSeek, heifWait};

    std::unique_ptr<heif_context, HeifContextFree> context(heif_context_alloc());
    if (!context || heif_context_read_from_reader(context.get(), &reader, &source, nullptr).code != heif_error_Ok)
        return std::nullopt;
    heif_image_handle* rawHandle = nullptr;
    if (heif_context_get_primary_image_handle(context.get(), &rawHandle).code != heif_error_Ok) return std::nullopt;
    std::unique_ptr<heif_image_handle, HeifHandleRelease> handle(rawHandle);
    // The default options apply the file's rotation, mirroring and crop.
    std::unique_ptr<heif_decoding_options, HeifOptionsFree> options(heif_decoding_options_alloc());
    heif_image* rawImage = nullptr;
    if (heif_decode_image(handle.get(), &rawImage, heif_colorspace_RGB, heif_chroma_interleaved_RGBA, options.get()).code !=
        heif_error_Ok)
        return std::nullopt;
    std::unique_ptr<heif_image, HeifImageRelease> image(rawImage);
    int stride = 0;
    // These pixels belong to the libheif image, and a row may be longer than width × 4 bytes,
    // hence the stride. The copy() below gives the picture memory of its own that outlives the
    // image.
    const std::uint8_t* pixels = heif_image_get_plane_readonly(image.get(), heif_channel_interleaved, &stride);
    const int width = heif_image_get_width(image.get(), heif_channel_interleaved);
    const int height = heif_image_get_height(image.get(), heif_channel_interleaved);
    if (!pixels || width < 1 || height < 1) return std::nullopt;
    // libheif gives straight (not premultiplied) alpha.
    QImage picture = QImage(pixels, width, height, stride, QImage::Format_RGBA8888).copy();
    if (picture.isNull()) return std::nullopt;
    // A profile that cannot be fetched does not fail the decode; the picture just stays without a
    // colour space.
    if (const std::size_t profileSize = heif_image_handle_get_raw_color_profile_size(handle.get()); profileSize > 0) {
        QByteArray profile(qsizetype(profileSize), '\0');
        if (heif_image_handle_get_raw_color_profile(handle.get(), profile.data()).code == heif_error_Ok)
            picture.setColorSpace(QColorSpace::fromIccProfile(profile));
    }
    DecodedOrientedImage decoded;
    decoded.format = heifFormatName(header.data(), int(n));
    decoded.storedSize = picture.size();
    decoded.storedFormat = QImage::Format_RGBA8888;
    // The whole picture is already decoded by now, so the budget only decides whether it is
    // shrunk.
    decoded.isFullSize = withinBudget(picture.size(), request.fullSizePixelBudget);
    decoded.image = decoded.isFullSize ? std::move(picture) : shrunk(std::move(picture), limit);
    return decoded;
}

}  // namespace

std::optional<DecodedOrientedImage> decodeOrientedPicture(const std::filesystem::path& file,
                                                          const OrientedImageDecodeOptions& options) {
    std::error_code error;
    const int fd = openRegularFileForReading(file, error);
    if (fd < 0) return std::nullopt;
    // The callee leaves the descriptor open on success and failure alike, so closing it falls to
    // this function.
    auto decoded = decodeOrientedPictureFromDescriptor(fd, options);
    ::close(fd);
    return decoded;
}

std::optional<DecodedOrientedImage> decodeOrientedPictureFromDescriptor(int fd, const OrientedImageDecodeOptions& options) {
    // Zero or negative sizes become 1; the clamps in fitted need a limit no lower than their lower
    // bound of 1.
    const int limit = std::max(1, options.maxPixelSize);
    struct stat status {};
    // Qt reads from the descriptor's current offset, so it is rewound first.
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) || ::lseek(fd, 0, SEEK_SET) != 0) return std::nullopt;
    std::optional<DecodedOrientedImage> decoded;
    {
        QFile device;
        // DontCloseHandle keeps the descriptor open for the libheif attempt below and for the
        // caller.
        if (device.open(fd, QIODevice::ReadOnly, QFileDevice::DontCloseHandle)) decoded = readWithQt(device, options, limit);
    }
    // Any Qt failure arrives here, a damaged JPEG included; the header check in readWithLibheif
    // turns away what is not HEIF. Where Qt left the offset does not matter, as that path reads by
    // absolute position.
    if (!decoded) decoded = readWithLibheif(fd, options, limit);
    return decoded;
}

std::optional<QImage> decodeOrientedImage(const std::filesystem::path& file, int maxPixelSize) {
    auto decoded = decodeOrientedPicture(file, {.maxPixelSize = maxPixelSize});
    if (!decoded) return std::nullopt;
    return std::move(decoded->image);
}

std::optional<QImage> decodeOrientedImageData(const QByteArray& bytes, int maxPixelSize) {
    QBuffer device;
    device.setData(bytes);
    if (!device.open(QIODevice::ReadOnly)) return std::nullopt;
    // The lower bound of 1 is applied again because this path does not pass through
    // decodeOrientedPictureFromDescriptor.
    auto decoded = readWithQt(device, {.maxPixelSize = maxPixelSize}, std::max(1, maxPixelSize));
    if (!decoded) return std::nullopt;
    return std::move(decoded->image);
}

}  // namespace tovrin
