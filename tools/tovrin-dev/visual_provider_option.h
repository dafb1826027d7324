#pragma once
// --provider tinyclip|fixture|fixture-slow [--folder DIR], shared by the
// visual model and visual query commands: the TinyCLIP provider on the
// installed model folder (or DIR), or the automation mode's fixture. The
// query commands name the model folder --model-folder, their --folder being
// the folder searched.
#include "command_registry.h"

#include "Tovrin/shell/ui_test_visual_search_embedding_provider.h"
#include "Tovrin/visualsearch/tinyclip_embedding_provider.h"

#include <memory>
#include <optional>
#include <string>

namespace tovrin::dev {

inline std::optional<TinyCLIPResourceSet> chosenTinyCLIPResources(const Arguments& a,
                                                                  const std::string& option = "folder") {
    if (const auto folder = a.value(option)) return TinyCLIPResourceSet::inFolder(*folder);
    return std::nullopt;
}

inline std::unique_ptr<VisualSearchEmbeddingProviding> visualProviderFrom(const Arguments& a,
                                                                         const std::string& folderOption = "folder") {
    const std::string kind = a.value("provider").value_or("tinyclip");
    if (kind == "fixture")
        return std::make_unique<UITestVisualSearchEmbeddingProvider>(UITestVisualSearchEmbeddingProvider::kControlledDelay);
    if (kind == "fixture-slow")
        return std::make_unique<UITestVisualSearchEmbeddingProvider>(UITestVisualSearchEmbeddingProvider::kControlledSlowDelay);
    if (kind != "tinyclip") throw CommandError("--provider is tinyclip, fixture or fixture-slow");
    return std::make_unique<TinyCLIPEmbeddingProvider>(chosenTinyCLIPResources(a, folderOption));
}

}  // namespace tovrin::dev
