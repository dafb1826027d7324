// tovrin-dev watch results gallery: the Moment gallery offscreen over a
// live-state fixture whose relative media paths lie under --media-root, as
// the results pane shows it in the gallery mode, with the one gallery player.
//
//   watch results gallery --state FILE --media-root DIR [--focus N]... [--search TEXT]...
//                         [--click-media]... [--wait-end]...
//
// The steps run in the order given: --focus N focuses the fixture's Moment N,
// --search TEXT types the source search, --click-media clicks the preview's
// media (plays or pauses the player), --wait-end waits for a playing player
// to pause by itself. After the start and each step it prints whether a
// player exists, the Moment it was made for and the one previewed, its
// source, position (ms) and state, the diagnostics context and whether the
// preview shows it; --wait-end adds the position it paused at and the
// Moment's end.
#include "command_registry.h"
#include "composition_arguments.h"
#include "core_application.h"
#include "fixed_look_application.h"
#include "moment_match_json.h"

#include "Tovrin/momentwatch/momentwatch_ui/moment_detail_view.h"
#include "Tovrin/momentwatch/momentwatch_ui/moment_gallery_view.h"
#include "Tovrin/momentwatch/momentwatch_ui/moment_watch_results_view.h"
#include "Tovrin/playback/playback_ui/gallery_video_player_view.h"

#include <QMediaPlayer>

#include <filesystem>

using namespace tovrin;
using namespace tovrin::dev;

namespace watch_results_gallery_command {

// Relative media paths of the fixture, made absolute under the root.
void rootPaths(Json& value, const std::filesystem::path& root) {
    auto rooted = [&](Json& text) {
        if (!text.is_string()) return;
        const std::filesystem::path path(text.get<std::string>());
        if (path.is_relative()) text = (root / path).lexically_normal().string();
    };
    auto rootedFolder = [&](Json& owner) {
        if (owner.contains("directoryPath")) rooted(owner["directoryPath"]);
        else if (owner.contains("mediaPath") && owner["mediaPath"].is_string())
            owner["directoryPath"] = std::filesystem::path(owner["mediaPath"].get<std::string>()).parent_path().string();
    };
    if (value.contains("matches") && value["matches"].is_array())
        for (Json& match : value["matches"]) {
            if (match.contains("mediaPath")) rooted(match["mediaPath"]);
            rootedFolder(match);
            if (match.contains("evidence") && match["evidence"].is_array())
                for (Json& evidence : match["evidence"]) {
                    if (evidence.contains("mediaPath")) rooted(evidence["mediaPath"]);
                    rootedFolder(evidence);
                }
        }
    if (value.contains("unreachableMediaPaths") && value["unreachableMediaPaths"].is_array())
        for (Json& path : value["unreachableMediaPaths"]) rooted(path);
}

const char* stateName(QMediaPlayer::PlaybackState state) {
    switch (state) {
    case QMediaPlayer::PlayingState: return "playing";
    case QMediaPlayer::PausedState: return "paused";
    default: return "stopped";
    }
}

int galleryCommand(Arguments& a) {
    dev::preferOffscreenWithoutDisplay();
    auto app = dev::makeFixedLookApplication();
    Json fixture = readJsonFile(a.required("state"));
    rootPaths(fixture, std::filesystem::absolute(a.required("media-root")));
    MomentWatchLiveState live = [&] {
        try {
            return decodeMomentWatchLiveStateFixture(fixture);
        } catch (const json::DecodingError& error) {
            throw CommandError(std::string("the fixture does not decode: ") + error.what());
        } catch (const std::exception& error) {
            throw CommandError(std::string("the fixture does not decode: ") + error.what());
        }
    }();
    auto indexOf = [&](const std::optional<MomentMatchID>& id) -> Json {
        if (!id) return nullptr;
        for (std::size_t i = 0; i < live.matches.size(); ++i)
            if (live.matches[i].id() == *id) return i;
        return nullptr;
    };

    MomentWatchResultsInputs inputs;
    inputs.state = live;
    inputs.settings.mode = BrowserMode::gallery;
    MomentWatchResultsActions actions;
    MomentWatchResultsPane pane(actions);
    pane.resize(1000, 640);
    pane.present(inputs);
    pane.show();
    MomentGalleryView& gallery = *pane.gallery();
    MomentGalleryPlayer& player = gallery.player();
    // A made player is positioned once its media loaded (or it failed).
    auto settle = [&] {
        for (int i = 0; i < 4; ++i) dev::awaitEvents(5);
        dev::awaitCondition([&] {
            return !player.player() || player.isPositioned() ||
                   player.player()->mediaStatus() == QMediaPlayer::InvalidMedia || player.player()->error() != QMediaPlayer::NoError;
        });
        if (player.player() && player.isPositioned())
            dev::awaitCondition([&] { return std::llabs(player.player()->position() - player.target()->startMs) <= 250 ||
                                             player.player()->playbackState() == QMediaPlayer::PlayingState; });
    };
    auto report = [&](const std::string& step) {
        Json out{{"step", step}, {"player", player.player() != nullptr}};
        out["previewed"] = indexOf(gallery.previewed() ? std::optional(gallery.previewed()->id()) : std::nullopt);
        out["shows"] = gallery.detail()->showsPlayer() ? "player" : "still";
        if (QMediaPlayer* p = player.player()) {
            out["moment"] = indexOf(player.target()->moment);
            out["source"] = player.target()->file.string();
            out["positionMs"] = p->position();
            out["state"] = stateName(p->playbackState());
            out["context"] = rawValue(player.diagnostics()->context());
            out["failed"] = player.diagnostics()->didReportCurrentItem();
        }
        return out;
    };
    settle();
    Json steps = Json::array();
    steps.push_back(report("start"));
    for (const auto& [name, value] : a.ordered()) {
        if (name == "state" || name == "media-root") continue;
        std::string step = "--" + name + (value.empty() ? "" : " " + value);
        if (name == "focus") {
            const std::int64_t n = parseInt(value, "--focus");
            if (n < 0 || std::size_t(n) >= live.matches.size()) throw CommandError("--focus names no Moment: " + value);
            inputs.focused = live.matches[std::size_t(n)].id();
            pane.present(inputs);
        } else if (name == "search") {
            inputs.settings.searchText = value;
            pane.present(inputs);
        } else if (name == "click-media") {
            if (gallery.detail()->showsPlayer()) gallery.detail()->playerView()->onSingleClick();
            dev::awaitCondition([&] { return !player.player() || player.player()->playbackState() == QMediaPlayer::PlayingState; });
        } else if (name == "wait-end") {
            Json out;
            if (player.player()) {
                dev::awaitCondition([&] { return player.player()->playbackState() != QMediaPlayer::PlayingState; });
                out = report(step);
                out["finalPositionMs"] = player.player()->position();
                out["endMs"] = player.target()->endMs;
            } else {
                out = report(step);
            }
            steps.push_back(std::move(out));
            continue;
        } else {
            throw CommandError("unknown step --" + name);
        }
        settle();
        steps.push_back(report(step));
    }
    printJson(steps);
    pane.hide();
    return 0;
}

}  // namespace watch_results_gallery_command

TOVRIN_DEV_COMMAND("watch results gallery",
                   "The Moment gallery offscreen with its player: --state FILE --media-root DIR [--focus N]... "
                   "[--search TEXT]... [--click-media]... [--wait-end]...",
                   {"click-media", "wait-end"}, watch_results_gallery_command::galleryCommand);
