#pragma once
// The audio viewer model on its real players (Qt Multimedia), each end they
// report counted and each failure the model reports kept.
//
//   test::RealAudioViewer viewer;
//   viewer.audio->load(url);
//   ...
//   EXPECT_EQ(viewer.opener->ends(), 1);
//   EXPECT_TRUE(viewer.reports.empty());
//
// Main thread only.

#include "Tovrin/mediaviewers/audio_viewer_state.h"
#include "Tovrin/mediaviewers/qt_multimedia_audio_player.h"
#include "tests/support/end_counting_audio_opener.h"

#include <memory>
#include <vector>

namespace tovrin::test {

struct RealAudioViewer {
    RealAudioViewer() {
        AudioViewerState::Services services;
        services.opener = opener;
        services.reportFailure = [this](const TovrinFailure& failure) { reports.push_back(failure); };
        audio = std::make_shared<AudioViewerState>(std::move(services));
    }
    RealAudioViewer(const RealAudioViewer&) = delete;
    RealAudioViewer& operator=(const RealAudioViewer&) = delete;

    std::shared_ptr<EndCountingAudioOpener> opener =
        std::make_shared<EndCountingAudioOpener>(std::make_shared<QtMultimediaAudioPlayerOpener>());
    std::vector<TovrinFailure> reports;
    std::shared_ptr<AudioViewerState> audio;
};

}  // namespace tovrin::test
