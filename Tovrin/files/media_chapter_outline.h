#pragma once
// A media file's chapters as an outline whose entries jump to media times.
//
//   if (auto outline = loadMediaChapterOutline("/books/novel.m4b"))
//       for (auto& e : outline->entries) ...  // "Chapter 3", MediaTime{612.0}

#include "Tovrin/files/document_outline.h"

#include <filesystem>
#include <optional>
#include <string>

namespace tovrin {

// The chapters in the file's order, level 1, untitled ones named "Chapter N"
// by their number in the file; nullopt when the file has no chapter with a
// finite start (or cannot be read). Never fails; blocks on file input.
std::optional<DocumentOutline> loadMediaChapterOutline(const std::filesystem::path& path);

// Whether a locale's language code (e.g. "de" of "de_DE"; empty for none)
// equals the current one's. Both without a code count as equal.
bool languageCodesMatch(const std::optional<std::string>& localeLanguage,
                        const std::optional<std::string>& currentLanguage);
// languageCodesMatch against the language of QLocale::system().
bool matchesCurrentLanguage(const std::string& localeName);

}  // namespace tovrin
