#pragma once
// The badge of an open Moment start mark over a media viewer: "Moment Start
// 00:12" while the state's pending start belongs to the viewer's file,
// hidden otherwise. Follows the state.
//
//   auto* badge = new PendingTagRangeBadge(appState, viewer);
//   badge->setURL(video.loadedURL());
//
// Main thread only.

#include "Tovrin/observation/binder.h"

#include <QLabel>

#include <filesystem>
#include <optional>

namespace tovrin {

class AppState;

class PendingTagRangeBadge final : public QLabel {
    Q_OBJECT
public:
    explicit PendingTagRangeBadge(AppState& appState, QWidget* parent = nullptr);

    void setURL(std::optional<std::filesystem::path> url);

private:
    void refresh();

    AppState& m_appState;
    std::optional<std::filesystem::path> m_url;
    Binder m_binder;
};

}  // namespace tovrin
