/*
 * Builds an outline from a media file's chapters, and separately compares language codes.
 * loadMediaChapterOutline opens the file, reads its chapters and keeps those with a usable start
 * time. matchesCurrentLanguage cuts the code out of a locale name and leaves the comparison to
 * languageCodesMatch.
 */
#include "Tovrin/files/media_chapter_outline.h"

#include "Tovrin/files/ffmpeg_media.h"

#include <QLocale>

#include <cmath>

namespace tovrin {

bool languageCodesMatch(const std::optional<std::string>& localeLanguage,
                        const std::optional<std::string>& currentLanguage) {
    const bool hasLocale = localeLanguage && !localeLanguage->empty();
    const bool hasCurrent = currentLanguage && !currentLanguage->empty();
    if (!hasLocale && !hasCurrent) return true;
    // Exactly one side has a code here; returning now also means both optionals hold a value when
    // they are dereferenced below.
    if (hasLocale != hasCurrent) return false;
    return *localeLanguage == *currentLanguage;
}

bool matchesCurrentLanguage(const std::string& localeName) {
    std::optional<std::string> language;
    const auto cut = localeName.find_first_of("_-.@");
    // "de_DE" is cut at 2 and gives "de"; without a separator the whole name is taken, and "_DE"
    // gives an empty code, which counts as none.
    if (!localeName.empty()) language = localeName.substr(0, cut);
    std::optional<std::string> current;
    const QLocale system = QLocale::system();
    // These two values name no actual language, so current stays unset and only a locale without a
    // code matches.
    if (system.language() != QLocale::C && system.language() != QLocale::AnyLanguage)
        current = QLocale::languageToCode(system.language()).toStdString();
    return languageCodesMatch(language, current);
}

std::optional<DocumentOutline> loadMediaChapterOutline(const std::filesystem::path& path) {
    const ffmpeg::MediaInput input = ffmpeg::openMediaInput(path);
    if (!input) return std::nullopt;
    // FFmpeg keeps one title per chapter, so all chapters form one locale and
    // there is no locale to choose.
    const std::vector<ffmpeg::MediaChapter> chapters = ffmpeg::mediaChapters(input.get());
    std::vector<DocumentOutline::Entry> entries;
    for (std::size_t i = 0; i < chapters.size(); ++i) {
        const auto& chapter = chapters[i];
        if (!std::isfinite(chapter.startSeconds)) continue;
        std::string title;
        for (const auto& text : chapter.titles)
            if (!text.empty()) {
                title = text;
                break;
            }
        // Numbered by position in the file, not by entries kept: if the first chapter was skipped,
        // an untitled second one is still "Chapter 2".
        if (title.empty()) title = "Chapter " + std::to_string(i + 1);
        entries.push_back({title, 1, DocumentOutline::MediaTime{chapter.startSeconds}, 0});
    }
    if (entries.empty()) return std::nullopt;
    return DocumentOutline(std::move(entries), std::nullopt);
}

}  // namespace tovrin
