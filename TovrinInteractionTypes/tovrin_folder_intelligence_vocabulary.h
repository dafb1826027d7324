#pragma once
// The names under which the per-folder background features are presented.

namespace tovrin::TovrinFolderIntelligenceVocabulary {

inline constexpr char title[] = "Folder Intelligence";
inline constexpr char transcription[] = "Transcription";
inline constexpr char visualSearch[] = "Visual Search";
inline constexpr char semanticSearch[] = "Semantic Search";

}  // namespace tovrin::TovrinFolderIntelligenceVocabulary
