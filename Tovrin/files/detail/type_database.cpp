/*
 * Maps identifiers, extensions, image format names and header bytes to a TypeRef, from the fixed
 * table where it applies and the shared MIME database otherwise. Database results pass through
 * refForMime, which swaps a MIME name for the table's identifier when a row has the same canonical
 * name. The reverse questions, such as description or suffixes, go through mimeOf and rest on the
 * stored MIME name. The database and the canonical names are function-local statics, built on
 * first use and read-only afterwards.
 */
#include "Tovrin/files/detail/type_database.h"

#include <QFileInfo>
#include <QMimeDatabase>
#include <QMimeType>
#include <QString>

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cctype>

namespace tovrin::detail {
namespace {

struct Row {
    const char* identifier;
    const char* mime;                          // nullptr for public.item
    std::array<const char*, 4> extensions;     // the platform's own registrations first
};

// Order matters: a MIME name shared by two rows maps to the first.
constexpr std::array<Row, 20> kRows{{
    {kTypeItem, nullptr, {}},
    {kTypeData, "application/octet-stream", {}},
    {kTypeFolder, "inode/directory", {}},
    {kTypePng, "image/png", {"png"}},
    {kTypeJpeg, "image/jpeg", {"jpg", "jpeg", "jpe"}},
    {kTypeHeic, "image/heic", {"heic"}},
    {kTypeHeif, "image/heif", {"heif", "hif"}},
    {kTypeTiff, "image/tiff", {"tif", "tiff"}},
    {kTypeGif, "image/gif", {"gif"}},
    {kTypeWebP, "image/webp", {"webp"}},
    {kTypeBmp, "image/bmp", {"bmp"}},
    {kTypePdf, "application/pdf", {"pdf"}},
    {kTypeMpeg4Movie, "video/mp4", {"mp4", "mpeg4"}},
    {kTypeQuickTimeMovie, "video/quicktime", {"mov", "qt"}},
    {kTypeAppleProtectedMpeg4Video, "video/x-m4v", {"m4v"}},
    {kTypeMpeg4Audio, "audio/mp4", {"m4a"}},
    {kTypeMp3, "audio/mpeg", {"mp3"}},
    {kTypeWav, "audio/x-wav", {"wav"}},
    {kTypeAiff, "audio/x-aiff", {"aif", "aiff", "aifc"}},
    {kTypeRawImage, "image/x-dcraw", {}},
}};

std::string lower(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
    return out;
}

const QMimeDatabase& mimeDatabase() {
    static const QMimeDatabase db;  // QMimeDatabase is thread-safe
    return db;
}

// Table MIME names resolved through the database's aliases, once.
const std::array<std::string, kRows.size()>& canonicalMimes() {
    static const auto names = [] {
        std::array<std::string, kRows.size()> out;
        for (std::size_t i = 0; i < kRows.size(); ++i) {
            // A row without a MIME name keeps an empty slot, which refForMime skips, so
            // public.item is never the answer for a MIME type.
            if (!kRows[i].mime) continue;
            const QMimeType type = mimeDatabase().mimeTypeForName(QString::fromLatin1(kRows[i].mime));
            // A name the installed database lacks is kept as the table spells it, so the row still
            // has a MIME name.
            out[i] = type.isValid() ? type.name().toStdString() : kRows[i].mime;
        }
        return out;
    }();
    return names;
}

TypeRef refForRow(std::size_t i) { return {kRows[i].identifier, canonicalMimes()[i]}; }

// The result's identifier depends on the table: video/mp4 gives public.mpeg-4, while
// video/x-matroska has no row and becomes both identifier and MIME name.
TypeRef refForMime(const QMimeType& mime) {
    const std::string name = mime.name().toStdString();
    const auto& canon = canonicalMimes();
    for (std::size_t i = 0; i < kRows.size(); ++i)
        if (!canon[i].empty() && canon[i] == name) return refForRow(i);
    return {name, name};
}

// Gives an invalid QMimeType for an empty name, so callers test isValid() before using the result.
QMimeType mimeOf(const TypeRef& type) {
    if (type.mimeName.empty()) return {};
    return mimeDatabase().mimeTypeForName(QString::fromStdString(type.mimeName));
}

}  // namespace

std::optional<TypeRef> typeForIdentifier(std::string_view identifier) {
    if (identifier.empty()) return std::nullopt;
    // The table's identifiers are all lower-case, so lowering the input alone makes the match
    // case-insensitive.
    const std::string key = lower(identifier);
    for (std::size_t i = 0; i < kRows.size(); ++i)
        if (key == kRows[i].identifier) return refForRow(i);
    // Only real MIME names ("type/subtype") count; the database would
    // otherwise accept any text as an alias lookup and fail quietly.
    if (identifier.find('/') == std::string_view::npos) return std::nullopt;
    const QMimeType mime = mimeDatabase().mimeTypeForName(QString::fromUtf8(identifier.data(), qsizetype(identifier.size())));
    if (!mime.isValid()) return std::nullopt;
    return refForMime(mime);
}

std::optional<TypeRef> typeForExtension(std::string_view extension) {
    if (extension.empty()) return std::nullopt;
    const std::string key = lower(extension);
    // Table extensions win over the database, so "qt" gives the QuickTime row whatever the
    // database says.
    for (std::size_t i = 0; i < kRows.size(); ++i)
        for (const char* ext : kRows[i].extensions)
            if (ext && key == ext) return refForRow(i);
    // The database matches whole file names, so the extension is put behind a dummy stem: "flac"
    // is asked as "x.flac".
    const QList<QMimeType> types =
        mimeDatabase().mimeTypesForFileName(QStringLiteral("x.") + QString::fromStdString(key));
    for (const QMimeType& mime : types) {
        if (mime.name() == QLatin1String("inode/directory")) continue;  // not data
        return refForMime(mime);
    }
    return std::nullopt;
}

std::optional<TypeRef> contentTypeForPath(const std::filesystem::path& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return std::nullopt;
    // Index 2 is the kTypeFolder row of kRows; inserting or moving rows above it changes what
    // directories report.
    if (S_ISDIR(st.st_mode)) return refForRow(2);
    // Only the name is matched. An unknown extension yields the database's default type,
    // application/octet-stream, which the table reports as public.data rather than nullopt.
    const QMimeType mime =
        mimeDatabase().mimeTypeForFile(QString::fromStdString(path.string()), QMimeDatabase::MatchExtension);
    if (!mime.isValid()) return std::nullopt;
    return refForMime(mime);
}

std::optional<TypeRef> typeForImageFormat(std::string_view format) {
    const std::string key = lower(format);
    if (key.empty()) return std::nullopt;
    // These names are settled before the extension lookup; AVIF shares the HEIF identifier here.
    if (key == "heic") return typeForIdentifier(kTypeHeic);
    if (key == "heif" || key == "avif") return typeForIdentifier(kTypeHeif);
    if (key == "jpg") return typeForIdentifier(kTypeJpeg);
    return typeForExtension(key);
}

std::optional<TypeRef> timeBasedTypeForContent(std::string_view header) {
    if (header.empty()) return std::nullopt;
    const QMimeType mime = mimeDatabase().mimeTypeForData(QByteArray(header.data(), qsizetype(header.size())));
    // The default type means that no magic rule matched.
    if (!mime.isValid() || mime.isDefault()) return std::nullopt;
    const QString name = mime.name();
    if (!name.startsWith(QLatin1String("video/")) && !name.startsWith(QLatin1String("audio/"))) return std::nullopt;
    return refForMime(mime);
}

std::optional<std::string> localizedDescription(const TypeRef& type) {
    const QMimeType mime = mimeOf(type);
    if (!mime.isValid()) return std::nullopt;
    const QString comment = mime.comment();
    if (comment.isEmpty()) return std::nullopt;
    return comment.toStdString();
}

std::optional<std::string> preferredFilenameExtension(const TypeRef& type) {
    const QMimeType mime = mimeOf(type);
    if (!mime.isValid() || mime.preferredSuffix().isEmpty()) return std::nullopt;
    return mime.preferredSuffix().toStdString();
}

std::vector<std::string> filenameExtensionTags(const TypeRef& type) {
    std::vector<std::string> out;
    const QMimeType mime = mimeOf(type);
    if (!mime.isValid()) return out;
    // Suffixes come without a leading dot and in the database's own case.
    for (const QString& suffix : mime.suffixes()) out.push_back(suffix.toStdString());
    return out;
}

bool conformsToRawImage(const TypeRef& type) {
    if (type.identifier == kTypeRawImage) return true;
    // A specific camera format carries its own MIME name as identifier, so it is recognised by
    // inheriting from image/x-dcraw.
    const QMimeType mime = mimeOf(type);
    return mime.isValid() && mime.inherits(QStringLiteral("image/x-dcraw"));
}

}  // namespace tovrin::detail
