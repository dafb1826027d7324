/*
 * Decides whether an offered update may go on, by running its address, versions and notes through
 * rules in a fixed order and returning the number of the first that breaks. Later rules lean on
 * earlier ones: the path is examined only once the address has parsed and its host matched.
 * Results depend only on the arguments; the compiled-in hosts are handed out separately.
 */
#include "Tovrin/settings/update_vetting.h"

#include <QRegularExpression>
#include <QUrl>

// The build's hosts come from its configuration (Tovrin/settings/CMakeLists.txt);
// a target that compiles this file alone has none, so nothing matches.
#ifndef TOVRIN_UPDATE_DOWNLOAD_HOST
#define TOVRIN_UPDATE_DOWNLOAD_HOST ""
#endif
#ifndef TOVRIN_UPDATE_WEB_HOST
#define TOVRIN_UPDATE_WEB_HOST ""
#endif

namespace tovrin {

namespace {

// Patterns passed here end in \z because $ would also match before a trailing newline.
bool matches(const QString& pattern, const QString& text) { return QRegularExpression(pattern).match(text).hasMatch(); }

// https on exactly this host, with nothing else in the authority and no query or fragment.
bool isPlainHttpsOn(const QUrl& url, const std::string& host) {
    // An empty host must fail first, or an address without a host could equal it. Port -1 means
    // none was written, so even an explicit :443 is refused.
    return !host.empty() && url.scheme() == QLatin1String("https") &&
           url.host() == QString::fromStdString(host).toLower() && url.userName().isEmpty() &&
           url.password().isEmpty() && url.port() == -1 && !url.hasQuery() && !url.hasFragment() &&
           url.authority(QUrl::FullyEncoded).indexOf(QLatin1Char('@')) < 0;
}

std::optional<unsigned long long> wholeNumber(const std::string& text) {
    // toULongLong alone would accept leading spaces or a plus sign; the pattern admits digits
    // only.
    if (!matches(QStringLiteral("^[0-9]+\\z"), QString::fromStdString(text))) return std::nullopt;
    bool ok = false;
    const unsigned long long value = QString::fromStdString(text).toULongLong(&ok);
    // Digits too large for 64 bits, such as 18446744073709551616, give none.
    return ok ? std::optional(value) : std::nullopt;
}

}  // namespace

const char* productionUpdateDownloadHost() { return TOVRIN_UPDATE_DOWNLOAD_HOST; }
const char* productionUpdateWebHost() { return TOVRIN_UPDATE_WEB_HOST; }

std::optional<int> firstBrokenVettingRule(const OfferedUpdate& update, const UpdateVettingRules& rules) {
    if (!update.downloadURL) return 1;
    const QUrl download(QString::fromStdString(*update.downloadURL), QUrl::StrictMode);
    if (!download.isValid() || download.isEmpty()) return 1;
    if (!isPlainHttpsOn(download, rules.downloadHost)) return 2;
    // The encoded form keeps percent signs visible, and the pattern below does not admit them.
    const QString encodedPath = download.path(QUrl::FullyEncoded);
    const QString suffix = QString::fromStdString(rules.packageSuffix);
    if (suffix.isEmpty() || !encodedPath.startsWith(QLatin1String("/releases/")) || !encodedPath.endsWith(suffix) ||
        !matches(QStringLiteral("^/releases/[A-Za-z0-9._/-]+") + QRegularExpression::escape(suffix) + QStringLiteral("\\z"),
                 encodedPath))
        return 3;
    // The pattern above admits dots and slashes, so "/releases/../a.dmg" gets this far and breaks
    // rule 4 here.
    for (const QString& segment : download.path(QUrl::FullyDecoded).split(QLatin1Char('/'), Qt::SkipEmptyParts))
        if (segment == QLatin1String(".") || segment == QLatin1String("..")) return 4;
    if (!matches(QStringLiteral("^[1-9][0-9]*\\.(0|[1-9][0-9]*)\\.(0|[1-9][0-9]*)\\z"),
                 QString::fromStdString(update.displayVersion)) ||
        !matches(QStringLiteral("^[1-9][0-9]*\\z"), QString::fromStdString(update.buildVersion)))
        return 5;
    // Compared as numbers, so 10 is newer than 9; an equal build or a missing running build breaks
    // rule 6.
    const auto offered = wholeNumber(update.buildVersion);
    const auto running = wholeNumber(update.runningBuildVersion);
    if (!offered || !running || !(*running < *offered)) return 6;
    if (update.releaseNotesURL) {
        const QUrl notes(QString::fromStdString(*update.releaseNotesURL), QUrl::StrictMode);
        if (!notes.isValid() || !isPlainHttpsOn(notes, rules.webHost)) return 7;
    }
    return std::nullopt;
}

}  // namespace tovrin
