// What opening and stepping use of the state's later parts: the search
// stepper and the opening of a search match. Each records its call until
// its part completes it in place; the search match opens its file so that
// a source opened from an exported clip shows.
#include "Tovrin/appstate/app_state.h"

#include "Tovrin/files/standardized_path.h"

namespace tovrin {


bool AppState::stepSearchResult(int offset) {
    recordCall("stepSearchResult", std::to_string(offset));
    return false;
}

QFuture<void> AppState::openSearchMatch(const SearchNavigationEntry& entry) {
    recordCall("openSearchMatch", entry.filePath);
    const URL url(entry.filePath);
    const std::optional<double> start = entry.startSeconds;
    return classifyLocation(url)
        .then(this,
              [this, url, start](LocationKind kind) -> QFuture<void> {
                  switch (kind) {
                  case LocationKind::missing: reportItemUnavailable(); break;
                  case LocationKind::folder:
                      setSearchNavigation(std::nullopt);
                      return loadFolder(url).then([](FolderLoadOutcome) {});
                  case LocationKind::file:
                  case LocationKind::filePackage: openDirectViewer(url, start, true, false); break;
                  }
                  return QtFuture::makeReadyFuture();
              })
        .unwrap();
}

}  // namespace tovrin
