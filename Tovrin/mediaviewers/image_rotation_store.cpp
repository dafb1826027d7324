/*
 * Keeps a rotation per file inside a single settings value. A path is first turned into a
 * fingerprint, which then selects an entry in a map decoded from JSON text; a write changes that
 * map and encodes it again as a whole. The fingerprint is worked out before the lock is taken, so
 * file access does not hold up other threads. No map is kept between calls: each read or write
 * starts from the stored text.
 */
#include "Tovrin/mediaviewers/image_rotation_store.h"

#include "Tovrin/files/filesystem_resource_identity_evidence.h"
#include "Tovrin/volumes/file_status.h"

#include "TovrinIntelligenceCore/foundation/json_bytes.h"
#include "TovrinIntelligenceCore/foundation/json_coding.h"
#include "TovrinIntelligenceCore/foundation/real_path.h"

#include <QString>
#include <QVariant>

#include <algorithm>
#include <chrono>
#include <limits>
#include <stdexcept>

namespace tovrin {
namespace {

static_assert(std::string_view(ImageRotationStore::kUprightGuessesKey) == "imageUprightGuesses.v1");

std::int64_t secondsNow() {
    using namespace std::chrono;
    return duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
}

// Unsigned values are checked against the signed range: 9223372036854775808 is one above the
// maximum and gives none, where a cast would make it negative. A number held as floating point
// gives none too.
std::optional<std::int64_t> integerOf(const Json& value) {
    if (value.is_number_integer() && !value.is_number_unsigned()) return value.get<std::int64_t>();
    if (value.is_number_unsigned() && value.get<std::uint64_t>() <= std::uint64_t(std::numeric_limits<std::int64_t>::max()))
        return std::int64_t(value.get<std::uint64_t>());
    return std::nullopt;
}

}  // namespace

ImageRotationStore::ImageRotationStore(std::shared_ptr<QSettings> defaults, std::string key,
                                       std::shared_ptr<const VolumeFactsProvider> volumes, Clock now)
    : m_defaults(std::move(defaults)),
      m_key(std::move(key)),
      m_volumes(volumes ? std::move(volumes) : std::make_shared<MountedVolumeFacts>()),
      m_now(now ? std::move(now) : Clock(secondsNow)) {
    if (!m_defaults) throw std::invalid_argument("a rotation store needs the user defaults");
}

std::optional<std::string> ImageRotationStore::fingerprint(const std::filesystem::path& file) const {
    return fingerprint(file, *m_volumes);
}

std::optional<std::string> ImageRotationStore::fingerprint(const std::filesystem::path& file,
                                                           const VolumeFactsProvider& volumes) {
    const auto evidence = FilesystemResourceIdentityEvidence::forURL(file, volumes);
    if (!evidence || !evidence->fileResourceIdentifier) return std::nullopt;
    // A made-up identity of a volume without a UUID does not last.
    const std::string_view volume(reinterpret_cast<const char*>(evidence->volumeIdentifier.data()),
                                  evidence->volumeIdentifier.size());
    if (volume.empty() || isFallbackVolumeIdentifier(volume)) return std::nullopt;
    std::error_code ignored;
    const std::filesystem::path absolute = file.is_absolute() ? file : std::filesystem::absolute(file, ignored);
    // Size and time are read at the resolved path, so for a symbolic link they are those of the
    // file it leads to.
    const auto target = realPath(absolute.string());
    if (!target) return std::nullopt;
    const auto status = fileStatusOf(*target);
    if (!status) return std::nullopt;
    const std::int64_t modifiedMs = status->modifiedNs / 1'000'000;  // toward zero, as the seconds × 1000 would be
    // Base64 text holds no colon, so the four fields cannot run into each other.
    return json::encodeBase64(evidence->volumeIdentifier) + ":" + json::encodeBase64(*evidence->fileResourceIdentifier) +
           ":" + std::to_string(status->size) + ":" + std::to_string(modifiedMs);
}

ImageRotationStore::Entries ImageRotationStore::decodeEntries(std::string_view text) {
    Json value;
    try {
        value = json::parse(text);
    } catch (const json::DecodingError&) {
        return {};
    }
    if (!value.is_object()) return {};
    Entries entries;
    for (const auto& [fingerprint, list] : value.items()) {
        // One bad value discards the entries already collected: {"k":[90,5],"m":[1.5]} gives an
        // empty map, not one with k alone.
        if (!list.is_array()) return {};
        std::vector<std::int64_t> numbers;
        numbers.reserve(list.size());
        for (const Json& element : list) {
            const auto number = integerOf(element);
            if (!number) return {};
            numbers.push_back(*number);
        }
        entries.emplace(fingerprint, std::move(numbers));
    }
    return entries;
}

std::string ImageRotationStore::encodeEntries(const Entries& entries) {
    Json object = Json::object();
    for (const auto& [fingerprint, list] : entries) object[fingerprint] = list;
    return json::encodeCompact(object);
}

ImageRotationStore::Entries ImageRotationStore::readEntries(QSettings& settings) const {
    const QVariant stored = settings.value(QString::fromStdString(m_key));
    // The stored type is checked first because toString() would also turn a plain number into
    // text.
    if (stored.typeId() != QMetaType::QString && stored.typeId() != QMetaType::QByteArray) return {};
    const QByteArray text = stored.typeId() == QMetaType::QString ? stored.toString().toUtf8() : stored.toByteArray();
    return decodeEntries(std::string_view(text.constData(), std::size_t(text.size())));
}

ImageRotationStore::Entries ImageRotationStore::entries() const {
    std::lock_guard lock(m_lock);
    // m_defaults lends just its file name and format; the map is not read through that shared
    // object.
    QSettings settings(m_defaults->fileName(), m_defaults->format());
    return readEntries(settings);
}

std::optional<std::int64_t> ImageRotationStore::rotation(const std::filesystem::path& file) const {
    const auto key = fingerprint(file);
    if (!key) return std::nullopt;
    std::lock_guard lock(m_lock);
    QSettings settings(m_defaults->fileName(), m_defaults->format());
    const Entries entries = readEntries(settings);
    const auto found = entries.find(*key);
    // decodeEntries() accepts an empty list, so front() depends on this check.
    if (found == entries.end() || found->second.empty()) return std::nullopt;
    const std::int64_t degrees = found->second.front();
    // A stored 450 reads as 90. Negative values skip the remainder, which would turn -361 into the
    // marker -1.
    return degrees < 0 ? degrees : degrees % 360;
}

void ImageRotationStore::setRotation(std::int64_t degrees, const std::filesystem::path& file) {
    const auto key = fingerprint(file);
    if (!key) return;
    std::lock_guard lock(m_lock);
    QSettings settings(m_defaults->fileName(), m_defaults->format());
    Entries entries = readEntries(settings);
    // The whole list is replaced, so a file turned again counts as newly written. A degrees value
    // of -90 is stored as -1, not 270: callers that mean a turn must bring it into 0 to 359 first.
    entries[*key] = {degrees >= 0 ? degrees % 360 : -1, m_now()};
    if (entries.size() > kMaximumEntryCount) {
        using Entry = Entries::const_iterator;
        // Holds iterators instead of copies of the entries; they stay valid as nothing is erased
        // until the keys have been collected.
        std::vector<Entry> byAge;
        byAge.reserve(entries.size());
        for (auto it = entries.cbegin(); it != entries.cend(); ++it) byAge.push_back(it);
        const auto writtenAt = [](Entry entry) { return entry->second.empty() ? 0 : entry->second.back(); };
        const std::size_t excess = entries.size() - kMaximumEntryCount;
        // A partial sort is enough. With 2003 entries the excess is 3, and position 2 is put in
        // place, which leaves the three oldest in front in no particular order. The excess is at
        // least 1 here, so the position is never negative.
        std::nth_element(byAge.begin(), byAge.begin() + std::ptrdiff_t(excess - 1), byAge.end(),
                         [&](Entry a, Entry b) { return writtenAt(a) < writtenAt(b); });
        std::vector<std::string> evicted;
        // Keys are copied so that erase() is not handed a reference into the node it removes.
        for (std::size_t i = 0; i < excess; ++i) evicted.push_back(byAge[i]->first);
        for (const std::string& fingerprint : evicted) entries.erase(fingerprint);
    }
    settings.setValue(QString::fromStdString(m_key), QString::fromStdString(encodeEntries(entries)));
    // Writes the change out while the lock is still held, before another call can open the
    // settings.
    settings.sync();
}

}  // namespace tovrin
