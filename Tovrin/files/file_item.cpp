/*
 * Gives file items their display texts, merge rule, hashes and display order, and finds requested
 * files in a listing. An item starts as a placeholder with its name and kind; a later merge brings
 * in size, date and media values, and the text methods show whichever of these are present. The
 * ICU date formatter is shared by all callers and is used under its mutex. Sorting works on
 * collation keys and then rearranges the caller's vector in place. Matching resolves paths on
 * disk, so it checks its stop token as it goes.
 */
#include "Tovrin/files/file_item.h"

#include "Tovrin/core/file_name_collator.h"
#include "Tovrin/files/detail/hash_combine.h"
#include "Tovrin/files/standardized_path.h"
#include "Tovrin/timecode/time_code.h"
#include "TovrinIntelligenceCore/foundation/task_launcher.h"

#include <QLocale>
#include <QString>

#include <unicode/datefmt.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <mutex>
#include <set>
#include <unordered_map>
#include <unordered_set>

namespace tovrin {
namespace {

// ICU formatters keep a mutable calendar inside, so one lock serialises use.
struct ItemFormatters {
    std::mutex mutex;
    std::unique_ptr<icu::DateFormat> date;  // guarded by mutex

    ItemFormatters() {
        // The factory hands over ownership of a raw pointer and may return null; formatItemDate
        // then gives an empty text.
        date.reset(icu::DateFormat::createDateTimeInstance(icu::DateFormat::kMedium, icu::DateFormat::kShort));
    }
};

ItemFormatters& formatters() {
    static ItemFormatters shared;  // created once, on first use
    return shared;
}

std::string utf8(const icu::UnicodeString& text) {
    std::string out;
    text.toUTF8String(out);
    return out;
}

// Whole seconds, the fraction dropped as the shared formatters and the
// viewers' time codes drop it, so one file reads one length everywhere
// (12.96 s: "0m 12s" here, "00:12" in a viewer).
std::optional<std::string> formatDuration(double seconds) {
    // The form changes at exactly one hour. With the fraction dropped, 3599.9 s still reads "59m
    // 59s" and 3600 s reads "1h 0m 0s".
    const DurationFormatter& formatter =
        seconds >= 3600 ? abbreviatedHourMinuteSecondFormatter() : abbreviatedMinuteSecondFormatter();
    std::string text = formatter.format(seconds);
    // An empty text becomes none, so the summary does not gain a blank part with a separator.
    if (text.empty()) return std::nullopt;
    return text;
}

std::string upperExtension(const std::filesystem::path& url) {
    // Kept in a local because pathExtension returns a view into it.
    const std::string name = url.filename().string();
    std::string extension(pathExtension(name));

    return QString::fromStdString(extension).toUpper().toStdString();
}

template <typename T>
std::size_t optionalHash(const std::optional<T>& value) {
    // Adding 1 keeps an absent value apart from one that hashes to 0, such as a known size of 0
    // bytes where the library hashes an integer to itself.
    return value ? std::hash<T>{}(*value) + 1 : 0;
}

// Hashes the clock's tick count, with the same offset for a present value as optionalHash.
std::size_t timeHash(const std::optional<FileItem::Time>& time) {
    return time ? std::hash<std::int64_t>{}(time->time_since_epoch().count()) + 1 : 0;
}

}  // namespace

std::string formatItemDate(FileItem::Time time) {
    // ICU takes a date as a double holding milliseconds since the epoch.
    const double epochMs =
        double(std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch()).count());
    ItemFormatters& f = formatters();
    std::lock_guard lock(f.mutex);
    if (!f.date) return {};
    icu::UnicodeString text;
    f.date->format(epochMs, text);
    return utf8(text);
}

std::string formatByteCount(std::int64_t bytes) {
    // One decimal and steps of 1000: 1500000 bytes read "1.5 MB" in an English locale.
    return QLocale().formattedDataSize(bytes, 1, QLocale::DataSizeSIFormat).toStdString();
}

std::optional<std::string> FileTagBadge::label() const {
    if (identity.empty()) return std::nullopt;
    if (identity.size() == 1) return identity.front();
    // The first name stands for all and the rest are counted: three tags give "+2". The empty case
    // has returned above, so the subtraction cannot wrap.
    return identity.front() + " +" + std::to_string(identity.size() - 1);
}

std::string FileTagBadge::helpText() const {
    std::vector<std::string> parts;
    if (!identity.empty()) {
        std::string names;
        // Names are joined with a comma and the two parts further down with a semicolon, so a list
        // of names stays readable as one part.
        for (const auto& name : identity) names += (names.empty() ? "" : ", ") + name;
        parts.push_back("Tagged " + names);
    }
    if (rangeCount > 0)
        parts.push_back(std::to_string(rangeCount) + " tagged " + (rangeCount == 1 ? "Moment" : "Moments"));
    std::string text;
    for (const auto& part : parts) text += (text.empty() ? "" : "; ") + part;
    return text;
}

FileItem FileItem::placeholder(std::filesystem::path url, std::string displayName, bool isDirectory,
                               MediaKind mediaKind, bool isFilePackage,
                               std::optional<DocumentRenderer> documentRenderer) {
    FileItem item;
    // Copied before url is moved from on the next line; in the other order id would be taken from
    // a moved-from path.
    item.id = url;
    item.url = std::move(url);
    item.displayName = std::move(displayName);
    item.isDirectory = isDirectory;
    item.mediaKind = mediaKind;
    item.isFilePackage = isFilePackage;
    item.documentRenderer = documentRenderer;
    return item;
}

void FileItem::mergeMetadata(const FileItem& other) {
    // Plain assignment, so an empty field in other clears the value held here. Callers must pass a
    // complete item, not just the fields that changed.
    fileSize = other.fileSize;
    modifiedDate = other.modifiedDate;
    fileIdentifier = other.fileIdentifier;
    pixelSize = other.pixelSize;
    durationSeconds = other.durationSeconds;
    metadataState = other.metadataState;
    if (!availability.isRetrieving()) availability = other.availability;

    // Unlike the fields above, missing facts in other do not erase the ones held here.
    if (!other.typeFacts) return;
    if (!typeFacts) {
        typeFacts = other.typeFacts;
        return;
    }
    const auto& mine = typeFacts->revision;
    const auto& theirs = other.typeFacts->revision;
    // Two absent revisions count as the same, one absent and one present as different. Freshness
    // is compared only within one revision: facts for a changed file replace the present ones even
    // when they are less fresh, while for an unchanged file less fresh facts are ignored.
    const bool sameRevision = (!mine && !theirs) || (mine && theirs && *mine == *theirs);
    if (!sameRevision || rawValue(other.typeFacts->freshness) >= rawValue(typeFacts->freshness))
        typeFacts = other.typeFacts;
}

std::optional<std::string> FileItem::durationText() const {
    // The finite test is needed beside the sign test: NaN <= 0 is false, so NaN would otherwise
    // reach the formatter.
    if (!durationSeconds || !std::isfinite(*durationSeconds) || *durationSeconds <= 0) return std::nullopt;
    return formatDuration(*durationSeconds);
}

std::optional<std::string> FileItem::metadataSummary() const {
    std::vector<std::string> parts;
    // The order of these steps is the order on screen: duration, date, size. A missing value
    // leaves no gap, so a document with both others known reads date, bullet, size.
    if (auto duration = durationText()) parts.push_back(std::move(*duration));
    if (modifiedDate) parts.push_back(formatItemDate(*modifiedDate));
    if (fileSize) parts.push_back(formatByteCount(*fileSize));
    if (parts.empty()) return std::nullopt;
    std::string text;
    for (const auto& part : parts) text += (text.empty() ? "" : " \u2022 ") + part;
    return text;
}

std::string FileItem::detailText() const {
    // A folder's size is never shown, even when enrichment has filled it in.
    if (isDirectory) return modifiedDate ? formatItemDate(*modifiedDate) : std::string("Folder");
    if (auto summary = metadataSummary()) return *summary;
    return upperExtension(url);
}

bool FileItem::isMedia() const {
    return mediaKind == MediaKind::image || mediaKind == MediaKind::video || mediaKind == MediaKind::audio;
}

ExternalItemMatches ExternalItemMatches::match(const std::vector<FileItem>& listed,
                                               const std::vector<std::filesystem::path>& requested,
                                               bool stopAtFirstMatch, const std::stop_token& stop) {
    checkCancellation(stop);
    // Keeps the order of the request for the last loop; the set built from it serves the lookups,
    // where order is lost.
    std::vector<std::string> wanted;
    wanted.reserve(requested.size());
    for (const auto& path : requested) wanted.push_back(resolvedPath(path));
    const std::unordered_set<std::string> wantedKeys(wanted.begin(), wanted.end());

    ExternalItemMatches matches;
    // The first listed item of each requested key, by its position in listed.
    std::unordered_map<std::string, std::size_t> firstByKey;
    for (std::size_t index = 0; index < listed.size(); ++index) {
        // Each round resolves a path on disk, which can be slow, so a long listing must be
        // interruptible. Index 0 counts as a multiple of 64 and is checked too.
        if (index % 64 == 0) checkCancellation(stop);
        std::string key = resolvedPath(listed[index].url);
        if (!wantedKeys.contains(key)) continue;
        matches.items.push_back(listed[index]);
        // Does nothing if the key is already there. When listed items 2 and 5 resolve to one path,
        // both go into items and the map keeps 2.
        firstByKey.try_emplace(std::move(key), index);
        if (stopAtFirstMatch) break;
    }
    checkCancellation(stop);
    // Walks the request, not the listing. For a request of b, a and a listing of a, b, items holds
    // a, b and firstRequestedItem is b. With stopAtFirstMatch the map holds only a, so a is the
    // answer.
    for (const std::string& key : wanted) {
        if (const auto found = firstByKey.find(key); found != firstByKey.end()) {
            matches.firstRequestedItem = listed[found->second];
            break;
        }
    }
    return matches;
}

std::size_t hashValue(const PixelSize& size) {
    std::size_t seed = 0;
    detail::hashCombine(seed, size.width);
    detail::hashCombine(seed, size.height);
    return seed;
}

std::size_t hashValue(const FileTagBadge& badge) {
    std::size_t seed = 0;
    detail::hashCombine(seed, badge.identity.size());
    for (const auto& name : badge.identity) detail::hashCombine(seed, name);
    detail::hashCombine(seed, badge.rangeCount);
    return seed;
}

// Covers metadata as well as identity, so the value changes when enrichment is merged in. An item
// used as a key in a hashed container must not be modified there.
std::size_t hashValue(const FileItem& item) {
    std::size_t seed = 0;
    detail::hashCombine(seed, item.id.native());
    detail::hashCombine(seed, item.url.native());
    detail::hashCombine(seed, item.displayName);
    detail::hashCombine(seed, item.isDirectory);
    detail::hashCombine(seed, int(item.mediaKind));
    detail::hashCombine(seed, item.isFilePackage);
    detail::hashCombine(seed, item.documentRenderer ? int(*item.documentRenderer) : 0);
    detail::hashCombine(seed, optionalHash(item.fileSize));
    detail::hashCombine(seed, timeHash(item.modifiedDate));
    detail::hashCombine(seed, optionalHash(item.fileIdentifier));
    detail::hashCombine(seed, timeHash(item.firstObservedAt));
    detail::hashCombine(seed, item.pixelSize ? hashValue(*item.pixelSize) + 1 : 0);
    detail::hashCombine(seed, optionalHash(item.durationSeconds));
    detail::hashCombine(seed, int(item.metadataState));
    detail::hashCombine(seed, item.hasTranscript);
    detail::hashCombine(seed, item.hasPartialTranscript);
    detail::hashCombine(seed, item.isTranscriptionEnabledDirectory);
    detail::hashCombine(seed, item.isVisualSearchEnabledDirectory);
    detail::hashCombine(seed, item.tagBadge ? hashValue(*item.tagBadge) + 1 : 0);
    detail::hashCombine(seed, hashValue(item.availability));
    detail::hashCombine(seed, item.typeFacts ? hashValue(*item.typeFacts) + 1 : 0);
    return seed;
}

void sortFileItemsForDisplay(std::vector<FileItem>& items) {
    // The sort reads small records in a row, not the items; each key is made once.
    struct Place {
        bool isDirectory;
        // Settles most comparisons without following the pointer to the key.
        std::uint64_t prefix;  // the key's first 8 bytes as one number that orders as the bytes do
        const std::string* key;
        std::size_t index;
    };
    const FileNameCollator collator;
    std::vector<std::string> keys;
    keys.reserve(items.size());
    // All keys are made before the first Place is built. The records point into this vector, so it
    // must not grow or be reordered while they are in use.
    for (const auto& item : items) keys.push_back(collator.sortKey(item.displayName));
    std::vector<Place> places;
    places.reserve(items.size());
    for (std::size_t i = 0; i < items.size(); ++i) {
        // The first byte ends up highest and a short key is filled with zeros: "ab" gives
        // 0x6162000000000000, below "abc" with 0x6162630000000000. The cast to unsigned char
        // matters, since a negative char would be sign-extended and overwrite the bytes already
        // shifted in.
        std::uint64_t prefix = 0;
        for (std::size_t b = 0; b < 8; ++b)
            prefix = (prefix << 8) | (b < keys[i].size() ? std::uint64_t(static_cast<unsigned char>(keys[i][b])) : 0U);
        places.push_back({items[i].isDirectory, prefix, &keys[i], i});
    }
    // Equal prefixes fall back to the whole key, which std::string also compares as unsigned
    // bytes, so the two tests agree. Being stable, the sort leaves items with identical keys in
    // the order they came.
    std::stable_sort(places.begin(), places.end(), [](const Place& l, const Place& r) {
        if (l.isDirectory != r.isDirectory) return l.isDirectory;
        if (l.prefix != r.prefix) return l.prefix < r.prefix;
        return *l.key < *r.key;
    });
    // Moved into place cycle by cycle: a second list of items would double
    // the listing's memory for a moment.
    std::vector<bool> placed(items.size(), false);
    // places[to].index is the old position of the item that belongs at to. For c, a, b the indexes
    // are 1, 2, 0: c is carried, a moves to 0, b to 1, and c lands in 2, where the index equals
    // start and the cycle closes.
    for (std::size_t start = 0; start < places.size(); ++start) {
        // Skips slots filled by an earlier cycle, whose index no longer says where their item is,
        // and items already in place.
        if (placed[start] || places[start].index == start) continue;
        // Taken out first because the first move of the cycle overwrites this slot.
        FileItem carried = std::move(items[start]);
        std::size_t to = start;
        while (places[to].index != start) {
            const std::size_t from = places[to].index;
            items[to] = std::move(items[from]);
            placed[to] = true;
            to = from;
        }
        items[to] = std::move(carried);
        placed[to] = true;
    }
}

}  // namespace tovrin
