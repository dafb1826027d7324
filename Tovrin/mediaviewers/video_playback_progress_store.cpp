/*
 * Remembers where playback of each video stopped and keeps that list in a JSON file. Positions
 * come in through recordPosition and go out through resumePosition; both find entries by a
 * canonical path key and check size and dates, so a replaced file does not inherit an old
 * position. resumePosition can also follow a moved file through its stored locator. Changes only
 * mark the list dirty and start a delayed write, which flush can bring forward. Loading happens
 * once, in the constructor, and a file that cannot be decoded is set aside so that the store
 * starts empty.
 */
#include "Tovrin/mediaviewers/video_playback_progress_store.h"

#include "Tovrin/core/failure_reporter.h"
#include "Tovrin/mediaviewers/detail/video_file_path.h"
#include "Tovrin/volumes/file_status.h"
#include "Tovrin/volumes/folder_locator.h"
#include "Tovrin/volumes/media_locator.h"

#include "TovrinIntelligenceCore/foundation/json_bytes.h"

#include <QTimer>

#include <algorithm>
#include <cmath>
#include <functional>

namespace tovrin {

namespace {

// Owner-only modes for the folder and the file, since the file lists the paths of played videos.
constexpr unsigned kFolderMode = 0700;
constexpr unsigned kFileMode = 0600;
// One millisecond, used for file dates as well as positions and durations: 10.0004 s and 10 s
// count as equal, 10.002 s and 10 s do not.
constexpr double kSameSeconds = 0.001;
constexpr int kMaximumQuarantineNumber = 99;

SystemTime timeOfNs(std::int64_t ns) {
    return SystemTime(std::chrono::duration_cast<SystemTime::duration>(std::chrono::nanoseconds(ns)));
}

double secondsApart(SystemTime a, SystemTime b) { return std::fabs(std::chrono::duration<double>(a - b).count()); }

// Tells whether a record still describes the file found now. The path is left out on purpose of
// the comparison: callers have matched it already, or are following a file that moved. A video
// exported again under the same name fails here by its size or dates.
bool matches(const VideoPlaybackProgressStore::Record& record, const VideoPlaybackProgressStore::FileIdentity& identity) {
    return record.fileSize == identity.fileSize && secondsApart(record.modificationDate, identity.modificationDate) < kSameSeconds &&
           secondsApart(record.creationDate, identity.creationDate) < kSameSeconds;
}

class QtWriteTimer final : public VideoPlaybackProgressStore::WriteTimer {
public:
    QtWriteTimer() {
        m_timer.setSingleShot(true);
        m_timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            // What runs may end in a failure report, and its handler may lead to a new start;
            // emptying m_fire first keeps the newly set function from being lost.
            auto fire = std::exchange(m_fire, {});
            if (fire) fire();
        });
    }
    void start(std::chrono::milliseconds delay, std::function<void()> fire) override {
        m_fire = std::move(fire);
        m_timer.start(delay);
    }
    void cancel() override {
        m_timer.stop();
        m_fire = {};
    }

private:
    QTimer m_timer;
    std::function<void()> m_fire;
};

std::optional<std::string> pathBytesText(const Json& object) {
    // A name that is not UTF-8 is kept byte for byte beside its text.
    const auto bytes = json::optionalBytes(object, "pathBytes");
    if (!bytes) return std::nullopt;
    return std::string(bytes->begin(), bytes->end());
}

VideoPlaybackProgressStore::Record decodeRecord(const Json& object) {
    // Throwing here, as on a missing member, fails the decoding of the whole archive, not of this
    // record alone.
    if (!object.is_object()) throw json::DecodingError(json::DecodingError::Kind::typeMismatch, {}, "a record is not an object");
    VideoPlaybackProgressStore::Record record;
    record.bookmark = json::optionalBytes(object, "bookmark");
    record.creationDate = json::decodeMember(object, "creationDate", json::decodeDate2001);
    record.durationSeconds = json::requireNumber(object, "durationSeconds");
    record.fileSize = json::requireInt64(object, "fileSize");
    record.modificationDate = json::decodeMember(object, "modificationDate", json::decodeDate2001);
    record.path = json::requireString(object, "path");
    // The exact bytes win over the text in "path", so a name that is not UTF-8 comes back as it
    // was on disk.
    if (auto bytes = pathBytesText(object)) record.path = std::move(*bytes);
    record.positionSeconds = json::requireNumber(object, "positionSeconds");
    record.updatedAt = json::decodeMember(object, "updatedAt", json::decodeDate2001);
    return record;
}

// The file's text from its records' texts: compact, sorted keys, "/" written
// "\/" (the same bytes as the whole archive encoded at once).
template <typename Texts>
std::string archiveText(const Texts& recordTexts) {
    // Only a reservation: 64 bytes cover the wrapping text and the version number, and each record
    // adds its length and a comma. No records give an empty array followed by the version.
    std::size_t size = 64;
    for (const std::string& text : recordTexts) size += text.size() + 1;
    std::string out;
    out.reserve(size);
    out += R"({"records":[)";
    bool first = true;
    for (const std::string& text : recordTexts) {
        if (!first) out += ',';
        out += text;
        first = false;
    }
    out += R"(],"schemaVersion":)" + std::to_string(VideoPlaybackProgressStore::kSchemaVersion) + "}";
    return out;
}

std::string recordText(const VideoPlaybackProgressStore::Record& record) {
    return json::encodeCompactEscapingSlashes(VideoPlaybackProgressStore::encodeRecord(record));
}

// Judges single records after the archive has decoded. Dividing lines such as "nearly finished"
// are left to isWorthKeeping at lookup, so a loadable record may still offer no position.
bool isLoadable(const VideoPlaybackProgressStore::Record& record) {
    return std::isfinite(record.positionSeconds) && std::isfinite(record.durationSeconds) && record.durationSeconds > 0 &&
           record.fileSize >= 0;
}

}  // namespace

// A record with what its lookups compare, worked out once.
struct VideoPlaybackProgressStore::Entry {
    Record record;
    std::string pathKey;
    // Empty when there is no bookmark or it does not decode; such an entry can be found by its
    // path only.
    std::optional<FolderLocator> locator;
    std::string locatorPathKey;

    // The record as the file holds it, made at its first write, so a write
    // encodes only what changed since the last.
    std::string text;

    // setBookmark takes its argument by value, so passing the record's own bookmark hands over a
    // copy and the move back into the record is harmless.
    explicit Entry(Record value) : record(std::move(value)) {
        pathKey = detail::canonicalPathKey(record.path);
        setBookmark(record.bookmark);
    }
    void setBookmark(std::optional<Bytes> bookmark) {
        record.bookmark = std::move(bookmark);
        locator = record.bookmark ? FolderLocator::decode(*record.bookmark) : std::nullopt;
        locatorPathKey = locator ? detail::canonicalPathKey(locator->path) : std::string();
        text.clear();
    }
    void setPath(std::string path, std::string key) {
        record.path = std::move(path);
        pathKey = std::move(key);
        text.clear();
    }
    const std::string& encoded() {
        // Empty text means not encoded yet. setPath and setBookmark clear it; a change made to
        // record by any other way must clear it too, or the next write stores the old text.
        if (text.empty()) text = recordText(record);
        return text;
    }
};

// With no file path the store works in memory only: load returns at once and no write is ever
// scheduled.
VideoPlaybackProgressStore::VideoPlaybackProgressStore(Configuration configuration)
    : VideoPlaybackProgressStore(std::optional<std::filesystem::path>(), configuration) {}

VideoPlaybackProgressStore::VideoPlaybackProgressStore(std::optional<std::filesystem::path> fileURL,
                                                       Configuration configuration, Services services)
    : m_fileURL(std::move(fileURL)),
      m_configuration(configuration),
      m_fileManager(services.fileManager ? std::move(services.fileManager) : FileOperations::system()),
      m_report(std::move(services.report)),
      m_timer(std::move(services.timer)) {
    if (!m_report) m_report = [](const TovrinFailure& failure) { reportFailure(failure, TovrinErrorArea::media); };
    // Runs last because it uses the file manager and the configured maximum. The timer may still
    // be null here; scheduleDurableWrite makes one when first needed.
    load();
}

VideoPlaybackProgressStore::VideoPlaybackProgressStore(const InFolder& folder, Configuration configuration,
                                                       Services services)
    : VideoPlaybackProgressStore(std::optional<std::filesystem::path>(folder.folder / kFileName), configuration,
                                 std::move(services)) {}

VideoPlaybackProgressStore::~VideoPlaybackProgressStore() {
    // Drops the waiting write, whose function holds a bare pointer to this store. Nothing is
    // written here, so an owner that wants the latest changes on disk calls flush first.
    if (m_timer) m_timer->cancel();
}

std::optional<VideoPlaybackProgressStore::FileIdentity> VideoPlaybackProgressStore::fileIdentity(
    const std::filesystem::path& url) {
    std::string path = detail::standardizedVideoPath(url);
    if (path.empty()) return std::nullopt;
    const auto status = followedFileStatusOf(path);
    // Folders, devices and paths with no status get no identity, so a caller has nothing to record
    // for them.
    if (!status || !status->isRegularFile()) return std::nullopt;
    FileIdentity identity;
    // The locator is made while path still holds its text; the next line moves it away.
    identity.bookmark = makeFolderLocator(path);
    identity.url = std::move(path);
    identity.fileSize = status->size;
    identity.modificationDate = timeOfNs(status->modifiedNs);
    // Without a birth time the creation date is the modification date on both sides of a match.
    identity.creationDate = timeOfNs(status->birthNs.value_or(status->modifiedNs));
    return identity;
}

bool VideoPlaybackProgressStore::isWorthKeeping(double p, double d) const {
    // Written as a negated >= so that a NaN position is turned down as well.
    if (!(p >= m_configuration.meaningfulPositionSeconds)) return false;
    const double completeWithin =
        std::min(m_configuration.completionRemainingSeconds, d * (1 - m_configuration.completionFraction));
    // A position beyond the duration is complete too.
    return !(d - p <= completeWithin);
}

std::vector<VideoPlaybackProgressStore::Record> VideoPlaybackProgressStore::records() const {
    std::vector<Record> out;
    out.reserve(m_entries.size());
    for (const auto& entry : m_entries) out.push_back(entry.record);
    return out;
}

// Looks by path first, which needs no disk access for locators, then tries to follow a moved file.
// Although it is a lookup, it can erase or rewrite an entry and so schedule a write.
std::optional<double> VideoPlaybackProgressStore::resumePosition(const FileIdentity& identity) {
    const std::string path = detail::standardizedVideoPath(identity.url);
    const std::string key = detail::canonicalPathKey(path);
    auto found = std::find_if(m_entries.begin(), m_entries.end(), [&](const Entry& e) { return e.pathKey == key; });
    if (found != m_entries.end()) {
        // The path now holds a different file, so the record is dropped, not merely skipped.
        if (!matches(found->record, identity)) {
            m_entries.erase(found);
            markChanged();
            return std::nullopt;
        }
    } else {
        // No entry has this path, but the video may have been moved here. For a file moved from
        // /a/Talk.mov to /b/Talk.mov, the old entry is taken over if its locator resolves to the
        // new path.
        const std::size_t located = findLocated(key, identity);
        if (located == m_entries.size()) return std::nullopt;
        found = m_entries.begin() + static_cast<std::ptrdiff_t>(located);
        if (!matches(found->record, identity)) {
            m_entries.erase(found);
            markChanged();
            return std::nullopt;
        }
        // The entry is filed under the new path, so the next lookup finds it at the first step.
        // The old bookmark stays when the identity brings none.
        found->setPath(path, key);
        if (identity.bookmark) found->setBookmark(identity.bookmark);
        markChanged();
    }
    const Record& record = found->record;
    // The entry stays in the store even when its position is not offered, for instance after a
    // change of the configured limits.
    if (!isWorthKeeping(record.positionSeconds, record.durationSeconds)) return std::nullopt;
    return record.positionSeconds;
}

std::size_t VideoPlaybackProgressStore::findLocated(const std::string& pathKey, const FileIdentity& identity) const {
    // A locator resolves to the path only when it names it or names the file
    // now there, so the others are passed over without touching the disk.
    std::optional<FolderLocator> here = identity.bookmark ? FolderLocator::decode(*identity.bookmark) : std::nullopt;
    // With no usable bookmark, the locator is made from the path itself, so the device and inode
    // can still be compared.
    if (!here) here = FolderLocator::forPath(identity.url);
    for (std::size_t i = 0; i < m_entries.size(); ++i) {
        const Entry& entry = m_entries[i];
        if (!entry.locator) continue;
        const bool namesPath = entry.locatorPathKey == pathKey;
        const bool namesFile = here && entry.locator->device == here->device && entry.locator->inode == here->inode;
        if (!namesPath && !namesFile) continue;
        // The bookmark is present whenever locator is, because setBookmark derives one from the
        // other.
        const auto resolved = resolveMediaLocator(*entry.record.bookmark);
        // A shared device and inode only make an entry a candidate; it counts when its locator
        // really leads to the path asked for.
        if (resolved && detail::canonicalPathKey(detail::standardizedVideoPath(*resolved)) == pathKey) return i;
    }
    // The size stands for "not found", which the caller compares against before using the index.
    return m_entries.size();
}

void VideoPlaybackProgressStore::recordPosition(const FileIdentity& identity, SystemTime updatedAt, double positionSeconds,
                                                double durationSeconds) {
    // The negated test also covers a zero or negative duration, for which no share of the video
    // could be worked out.
    if (!std::isfinite(positionSeconds) || !std::isfinite(durationSeconds) || !(durationSeconds > 0)) return;
    std::string path = detail::standardizedVideoPath(identity.url);
    const std::string key = detail::canonicalPathKey(path);
    // Kept within the video: for a 600 s duration, -3 becomes 0 and 605 becomes 600.
    const double clamped = std::min(std::max(positionSeconds, 0.0), durationSeconds);

    // A report that changes nothing returns early, so a paused player that repeats its position
    // causes no writes. The stored updatedAt then stays as it was.
    const auto first = std::find_if(m_entries.begin(), m_entries.end(), [&](const Entry& e) { return e.pathKey == key; });
    if (first != m_entries.end() && matches(first->record, identity) &&
        std::fabs(first->record.positionSeconds - clamped) < kSameSeconds &&
        std::fabs(first->record.durationSeconds - durationSeconds) < kSameSeconds)
        return;

    // Removed before the new position is judged, so a key never gains a second record here, and a
    // video played to its end or taken back to its start loses its old one.
    const bool removed = removeRecords(key);
    if (isWorthKeeping(positionSeconds, durationSeconds)) {
        // Goes to the front to keep the newest first. The path is moved away here; key was worked
        // out from it earlier.
        m_entries.emplace(m_entries.begin(), Record{std::move(path), identity.bookmark, clamped, durationSeconds,
                                                    identity.fileSize, identity.modificationDate, identity.creationDate,
                                                    updatedAt});
        m_isDirty = true;
        // Pruned before the write is scheduled, so the file never gets more than the maximum. With
        // a maximum of 0 even the new record goes.
        prune();
        scheduleDurableWrite();
    } else if (removed) {
        markChanged();
    }
}

void VideoPlaybackProgressStore::forget(const std::filesystem::path& url) {
    // Goes by the path key alone, with no check of size or dates; a write follows only if
    // something was removed.
    if (removeRecords(detail::canonicalPathKey(detail::standardizedVideoPath(url)))) markChanged();
}

void VideoPlaybackProgressStore::flush() {
    if (m_timer) m_timer->cancel();
    // Makes a function already on its way from the timer outdated, and clearing the flag below
    // lets the next change schedule a new wait.
    ++m_writeGeneration;
    m_hasPendingWrite = false;
    writeIfDirty();
}

bool VideoPlaybackProgressStore::removeRecords(const std::string& pathKey) {
    const auto before = m_entries.size();
    std::erase_if(m_entries, [&](const Entry& e) { return e.pathKey == pathKey; });
    return m_entries.size() != before;
}

void VideoPlaybackProgressStore::prune() {
    // Raised to 0 before the cast, since -1 as an unsigned size would be a huge limit and nothing
    // would be pruned.
    const auto maximum = static_cast<std::size_t>(std::max<std::int64_t>(m_configuration.maximumRecordCount, 0));
    if (m_entries.size() <= maximum) return;
    // A stable sort leaves records with equal times in their present order, so one just put at the
    // front stays ahead of its equals.
    std::stable_sort(m_entries.begin(), m_entries.end(),
                     [](const Entry& a, const Entry& b) { return a.record.updatedAt > b.record.updatedAt; });
    m_entries.erase(m_entries.begin() + static_cast<std::ptrdiff_t>(maximum), m_entries.end());
}

void VideoPlaybackProgressStore::markChanged() {
    m_isDirty = true;
    scheduleDurableWrite();
}

void VideoPlaybackProgressStore::scheduleDurableWrite() {
    // Later changes join the wait under way and do not restart it, so steady position reports
    // cannot put the write off without end. With a debounce of 2 s, changes at 0, 1 and 1.9 s go
    // out in one write at 2 s.
    if (!m_fileURL || m_hasPendingWrite) return;
    if (!m_timer) m_timer = std::make_unique<QtWriteTimer>();
    // Set before start, so the function finds it set even with a timer that runs it at once.
    m_hasPendingWrite = true;
    // The timer dies with the store, so a store that is gone never writes.
    m_timer->start(m_configuration.durableWriteDebounce, [this, generation = ++m_writeGeneration] {
        // A function from before a flush carries an older number: if it holds 3 and the counter is
        // at 4, it does nothing.
        if (!m_hasPendingWrite || generation != m_writeGeneration) return;
        m_hasPendingWrite = false;
        writeIfDirty();
    });
}

void VideoPlaybackProgressStore::writeIfDirty() {
    if (!m_isDirty || !m_fileURL) return;
    std::error_code error;
    // A bare file name has no parent part, so there is no folder to make.
    if (const auto folder = m_fileURL->parent_path(); !folder.empty())
        error = m_fileManager->createDirectories(folder, kFolderMode);
    std::string bytes;
    if (!error) {
        try {
            std::vector<std::reference_wrapper<const std::string>> texts;
            texts.reserve(m_entries.size());
            // These are references to the texts cached in the entries, so m_entries must not
            // change until archiveText has joined them. Unchanged entries are not encoded again.
            for (auto& entry : m_entries) texts.emplace_back(entry.encoded());
            bytes = archiveText(texts);
        } catch (const std::exception&) {
            // Turned into an error code so that a failed encoding takes the same way out as a
            // failed write.
            error = std::make_error_code(std::errc::not_enough_memory);
        }
    }
    if (!error) error = m_fileManager->writeAtomically(*m_fileURL, bytes, kFileMode);
    if (error) {
        // m_isDirty stays true, so the next change or flush tries again with the full list; no
        // retry is scheduled here.
        reportWriteFailure(error);
        return;
    }
    ++m_durableWriteCount;
    m_isDirty = false;
}

// Reported as a warning, since playback and the records in memory carry on without the file.
void VideoPlaybackProgressStore::reportWriteFailure(const std::error_code& error) {
    m_report(TovrinFailure(TovrinErrorCode::playbackFailed, TovrinOperationID::mediaPlayback,
                           {kWriteFailureTitle, kWriteFailureMessage, kWriteFailureSuggestion},
                           TovrinDiagnosticContext::fromError(error, TovrinDiagnosticStage::persist),
                           {.severity = TovrinFailureSeverity::warning,
                            .settlement = TovrinFailureSettlement::unavailable,
                            .recovery = TovrinRecoveryAction::retry}));
}

void VideoPlaybackProgressStore::load() {
    if (!m_fileURL) return;
    bool present = true;
    // An error other than "not found" leaves present true: the read then tells.
    (void)m_fileManager->exists(*m_fileURL, present);
    // No file yet is the normal first start, so it is neither reported nor set aside.
    if (!present) return;
    std::vector<Record> loaded;
    try {
        std::string bytes;
        // readFile returns an error code; throwing sends an unreadable file down the same path as
        // a damaged one.
        if (m_fileManager->readFile(*m_fileURL, bytes)) throw json::DecodingError("the file cannot be read");
        loaded = decodeArchive(bytes);
    } catch (const std::exception&) {
        quarantineDamagedFile(*m_fileURL);
        return;
    }
    m_entries.reserve(loaded.size());
    // A record with unusable numbers is dropped alone and the rest are kept. Nothing is marked
    // dirty, so it stays in the file until the next write.
    for (auto& record : loaded)
        if (isLoadable(record)) m_entries.emplace_back(std::move(record));
    // Sorted here because prune returns before its own sort when the count is within the maximum.
    std::stable_sort(m_entries.begin(), m_entries.end(),
                     [](const Entry& a, const Entry& b) { return a.record.updatedAt > b.record.updatedAt; });
    prune();
}

void VideoPlaybackProgressStore::quarantineDamagedFile(const std::filesystem::path& file) {
    const auto folder = file.parent_path();
    const std::string stem = file.stem().string();
    // For a file with stem "name" the tries are name.corrupt.json, name.corrupt-1.json and so on
    // up to name.corrupt-99.json, 100 names in all. The first free one gets a single rename whose
    // result is ignored; if all are taken, the file stays where it is.
    for (int number = 0; number <= kMaximumQuarantineNumber; ++number) {
        const auto aside =
            folder / (stem + (number == 0 ? std::string(".corrupt.json") : ".corrupt-" + std::to_string(number) + ".json"));
        bool taken = true;
        // A name that cannot be checked counts as taken: nothing is ever moved over another file.
        if (m_fileManager->exists(aside, taken) || taken) continue;
        (void)m_fileManager->rename(file, aside, true);
        return;
    }
}

Json VideoPlaybackProgressStore::encodeRecord(const Record& record) {
    Json object = Json::object();
    // Left out when there is none, which decodeRecord reads back as no bookmark.
    if (record.bookmark) object["bookmark"] = json::encodeBase64(*record.bookmark);
    object["creationDate"] = json::encodeDate2001(record.creationDate);
    object["durationSeconds"] = record.durationSeconds;
    object["fileSize"] = record.fileSize;
    object["modificationDate"] = json::encodeDate2001(record.modificationDate);
    object["path"] = record.path;
    // Added only for a name that is not valid UTF-8; for other names "path" alone is exact.
    if (!json::isValidUtf8(record.path))
        object["pathBytes"] = json::encodeBase64(Bytes(record.path.begin(), record.path.end()));
    object["positionSeconds"] = record.positionSeconds;
    object["updatedAt"] = json::encodeDate2001(record.updatedAt);
    return object;
}

// Shares recordText and archiveText with writeIfDirty, so both give the same bytes for the same
// records in the same order.
std::string VideoPlaybackProgressStore::encodeArchive(const std::vector<Record>& records) {
    std::vector<std::string> texts;
    texts.reserve(records.size());
    for (const auto& record : records) texts.push_back(recordText(record));
    return archiveText(texts);
}

std::vector<VideoPlaybackProgressStore::Record> VideoPlaybackProgressStore::decodeArchive(std::string_view bytes) {
    const Json document = json::parse(bytes);
    if (!document.is_object())
        throw json::DecodingError(json::DecodingError::Kind::typeMismatch, {}, "the file is not a JSON object");
    // Checked before the records are touched, so a file of another layout is refused and not
    // misread.
    if (json::requireInt64(document, "schemaVersion") != kSchemaVersion)
        throw json::DecodingError("unsupported schema version");
    const Json& records = json::require(document, "records");
    if (!records.is_array())
        throw json::DecodingError(json::DecodingError::Kind::typeMismatch, {"records"}, "\"records\" is not an array");
    std::vector<Record> decoded;
    decoded.reserve(records.size());
    // One record that fails to decode throws out of the loop, so the caller gets either the full
    // list or none.
    for (std::size_t i = 0; i < records.size(); ++i)
        decoded.push_back(json::within("records", [&] { return json::within(i, [&] { return decodeRecord(records[i]); }); }));
    return decoded;
}

}  // namespace tovrin
