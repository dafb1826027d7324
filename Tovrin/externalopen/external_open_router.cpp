#include "Tovrin/externalopen/external_open_router.h"

#include <QRegularExpression>

#include <system_error>

namespace tovrin {

const char* rawValue(ExternalOpenSource source) {
    switch (source) {
    case ExternalOpenSource::launchServices: return "launchServices";
    case ExternalOpenSource::openPanel: return "openPanel";
    case ExternalOpenSource::recentItem: return "recentItem";
    }
    return "launchServices";
}

ExternalOpenRouter::ExternalOpenRouter() : presenterOwner(QUuid::createUuid()) {}

namespace {

// Standardised, with later names of one file dropped.
std::vector<std::filesystem::path> normalizedPaths(std::vector<std::filesystem::path> given) {
    std::vector<std::filesystem::path> paths;
    std::set<std::filesystem::path> seen;
    for (std::filesystem::path& path : given) {
        if (path.empty()) continue;
        std::error_code error;
        if (!path.is_absolute()) path = std::filesystem::absolute(path, error);
        if (error) continue;
        path = path.lexically_normal();
        // "/a/b/" and "/a/b" are one folder.
        if (path.has_relative_path() && !path.has_filename()) path = path.parent_path();
        std::filesystem::path resolved = std::filesystem::weakly_canonical(path, error);
        if (error) resolved = path;
        if (!seen.insert(resolved).second) continue;
        paths.push_back(std::move(path));
    }
    return paths;
}

// The bytes of a local file URL's path (percent escapes undone byte by
// byte, so a name that is not UTF-8 survives); nothing for another URL.
std::optional<std::filesystem::path> localPath(const QUrl& url) {
    if (!url.isValid() || !url.isLocalFile()) return std::nullopt;
    const QByteArray bytes = QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1());
    // A file URL names an absolute path; "file:relative" names nothing.
    if (bytes.isEmpty() || bytes.front() != '/') return std::nullopt;
    return std::filesystem::path(bytes.toStdString());
}

}  // namespace

std::vector<std::filesystem::path> normalizeExternalOpenURLs(const std::vector<QUrl>& urls) {
    std::vector<std::filesystem::path> paths;
    for (const QUrl& url : urls)
        if (auto path = localPath(url)) paths.push_back(std::move(*path));
    return normalizedPaths(std::move(paths));
}

std::vector<std::filesystem::path> externalOpenPaths(const std::vector<std::string>& arguments,
                                                     const std::filesystem::path& workingDirectory) {
    static const QRegularExpression scheme(QStringLiteral("^(file:|[A-Za-z][A-Za-z0-9+.-]*://)"));
    std::vector<std::filesystem::path> paths;
    paths.reserve(arguments.size());
    for (const std::string& argument : arguments) {
        if (argument.empty()) continue;
        const QString text = QString::fromUtf8(argument.data(), static_cast<qsizetype>(argument.size()));
        if (scheme.match(text).hasMatch()) {
            // A URI (ASCII by its grammar); only file URLs name a path.
            if (auto path = localPath(QUrl(text, QUrl::StrictMode))) paths.push_back(std::move(*path));
            continue;
        }
        std::filesystem::path path(argument);
        paths.push_back(path.is_absolute() ? path : workingDirectory / path);
    }
    return normalizedPaths(std::move(paths));
}

}  // namespace tovrin
