#pragma once
// A sentence encoder the user installs: a folder with "model.json" (the
// manifest), "model.pt" (a TorchScript program) and "vocab.txt" (its WordPiece
// vocabulary). A TorchScript file is a program, so only a file that passes
// every check below is ever run, and the bytes run are the bytes hashed.
//
// The folder: the preference "semanticSearch.modelFolder", else the first of
// $XDG_DATA_HOME/Tovrin/models/text-embedding and
// <prefix>/share/tovrin/models/text-embedding that holds a manifest.
//
//   installTextEmbeddingModelFolders();    // executables, once at start
//   ContextualEmbeddingProvider provider;  // reads the manifest only

#include "Tovrin/embeddings/text_embedding_model.h"
#include "Tovrin/embeddings/wordpiece_tokenizer.h"

#include <filesystem>
#include <optional>
#include <string>
#include <variant>

namespace tovrin {

inline constexpr const char* kModelFolderPreferenceKey = "semanticSearch.modelFolder";

struct TextEmbeddingModelManifest {
    std::string identifier;
    std::int64_t revision = 0;
    std::int64_t dimension = 0;
    std::int64_t maximumSequenceLength = 0;
    WordPieceOptions tokenizer;
    std::string modelSHA256;  // lower-case hex
};

// The manifest of a folder, or why there is none: missing, not a trusted
// regular file, not JSON, a field missing or out of range, script not "latin".
std::variant<TextEmbeddingModelManifest, std::string> readTextEmbeddingModelManifest(const std::filesystem::path& folder);

// nullopt when model.pt and vocab.txt are trusted regular files and model.pt's
// SHA-256 is the manifest's; otherwise which check refused them.
std::optional<std::string> checkTextEmbeddingModelAssets(const std::filesystem::path& folder,
                                                         const TextEmbeddingModelManifest& manifest);

// The model of a folder with a valid manifest, or null. Reads only the manifest.
std::shared_ptr<TextEmbeddingModel> makeFolderTextEmbeddingModel(const std::filesystem::path& folder);

// The folder the production source reads (see above); it need not exist.
std::filesystem::path textEmbeddingModelFolder();

// Makes makeFolderTextEmbeddingModel(textEmbeddingModelFolder()) the process's
// source; does nothing in a build without the TorchScript backend.
void installTextEmbeddingModelFolders();

}  // namespace tovrin
