#pragma once
// How the video stores key a file: its standardised absolute path (lexical,
// links kept), and for comparing paths the same text under canonical
// equivalence (composed and decomposed accents equal).

#include <filesystem>
#include <string>
#include <string_view>

namespace tovrin::detail {

// The path made absolute against the working folder, then standardised
// ("." and ".." segments and repeated separators go). Empty for an empty
// path. Reads only the working folder; any thread.
std::string standardizedVideoPath(const std::filesystem::path& url);

// The text compared for a path: its NFC form when it is UTF-8, else its
// bytes as they are (no UTF-8 text equals them). Pure; any thread.
std::string canonicalPathKey(std::string_view path);

}  // namespace tovrin::detail
