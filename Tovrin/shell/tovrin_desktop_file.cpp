/*
 * Builds the desktop entry's text around a MimeType line worked out at each call from Qt's MIME
 * database, so the result depends on the database of the machine that runs it. Type names gather
 * in one sorted set from two directions: from the library's extensions to their types, then from
 * the database's video and audio types back to their suffixes. The entry function joins that list
 * and sets it into otherwise fixed text.
 */
#include "Tovrin/shell/tovrin_desktop_file.h"

#include "Tovrin/files/document_kind.h"

#include <QMimeDatabase>

#include <set>

namespace tovrin {

std::vector<std::string> tovrinDesktopMimeTypes() {
    std::set<std::string> types{"inode/directory"};
    const QMimeDatabase database;
    for (const MediaExtensionSet* set : {&mediaKindVideoExtensions(), &mediaKindAudioExtensions(),
                                         &mediaKindImageExtensions(), &mediaKindDocumentExtensions()}) {
        for (std::string_view extension : *set) {
            // The name "file." plus the extension is made up: MatchExtension looks at the name
            // alone, so no such file has to exist.
            const QMimeType type = database.mimeTypeForFile(
                QStringLiteral("file.") + QString::fromUtf8(extension.data(), static_cast<qsizetype>(extension.size())),
                QMimeDatabase::MatchExtension);
            // The fallback says nothing about the file.
            if (type.isValid() && !type.isDefault()) types.insert(type.name().toStdString());
        }
    }
    // The video and audio the classifier takes beyond its named sets: each
    // type one of whose suffixes it classifies as video or audio.
    for (const QMimeType& type : database.allMimeTypes()) {
        const QString name = type.name();
        if (!name.startsWith(QLatin1String("video/")) && !name.startsWith(QLatin1String("audio/"))) continue;
        for (const QString& suffix : type.suffixes()) {
            // An unclassified suffix gives an empty optional, which differs from both kinds and is
            // therefore skipped by the next line.
            const std::optional<MediaKind> kind = mediaKindOfExtension(suffix.toLower().toStdString());
            if (kind != MediaKind::video && kind != MediaKind::audio) continue;
            types.insert(name.toStdString());
            // One accepted suffix is enough to list the type.
            break;
        }
    }
    return {types.begin(), types.end()};
}

std::string tovrinDesktopFile() {
    std::string mimeTypes;
    // Each type carries its own semicolon, the last one too, as in "audio/mpeg;inode/directory;".
    for (const std::string& type : tovrinDesktopMimeTypes()) mimeTypes += type + ";";
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Version=1.5\n"
           "Name=Tovrin\n"
           "GenericName=Media Library\n"
           "Comment=Browse, transcribe and search your audio, video, pictures and documents\n"
           "Exec=tovrin %U\n"
           "Icon=tovrin\n"
           "Terminal=false\n"
           "Categories=AudioVideo;Utility;\n"
           "MimeType=" + mimeTypes + "\n"
           "Actions=open-folder;transcribe-once;\n"
           "\n"
           "[Desktop Action open-folder]\n"
           "Name=Open in Tovrin\n"
           "Exec=tovrin --open %U\n"
           "\n"
           "[Desktop Action transcribe-once]\n"
           "Name=Transcribe Once in Tovrin\n"
           "Exec=tovrin --transcribe-once %U\n";
}

}  // namespace tovrin
