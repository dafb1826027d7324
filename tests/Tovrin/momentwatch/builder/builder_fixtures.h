#pragma once
// What the builder tests share: a saved definition to open, and the
// builder model's three operations recording each call and holding its
// answer until the test gives it, on the fake clock of the controller tests.
//
//   test::BuilderOperations ops;
//   MomentWatchBuilderModel model(MomentWatchBuilderMode::create(), std::nullopt, {"/m"}, ops.operations());
//   model.setDelayTimer(std::make_unique<test::FakeDelayTimer>(ops.clock));
//   model.schedulePreview();
//   test::FakeDelayTimer::advance(*ops.clock, 250ms);
//   ops.previews.front().done(preview, nullptr);
//
// Main thread only.

#include "Tovrin/momentwatch/builder/moment_watch_builder_model.h"

#include "tests/Tovrin/momentwatch/controller/scripted_watch_operations.h"

#include <QLocale>

#include <deque>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace tovrin::test {

// Pinned locales: a point, a comma, and an Arabic separator with Arabic-Indic digits.
inline const QLocale kEnglish(QLocale::English, QLocale::UnitedStates);
inline const QLocale kGerman(QLocale::German, QLocale::Germany);
inline const QLocale kArabic(QLocale::Arabic, QLocale::Egypt);

inline const Uuid kClientTag = *Uuid::parse("11111111-1111-4111-8111-111111111111");
inline const Uuid kVendorTag = *Uuid::parse("22222222-2222-4222-8222-222222222222");

// A saved watch over /media/b and /media/a, with a tag binding and the
// follows-tags flag, context 2 s before and 3 s after, a 1 s merge gap.
inline MomentWatchDefinition savedDefinition(const std::string& query = "budget tag:client",
                                             std::optional<bool> followsTags = true, double updated = 1'700'000'500) {
    TranscriptMomentRule rule(2, 1, query);
    rule.setTagBindings(TranscriptMomentRule::TagBindings{{"client", kClientTag}});
    rule.setFollowsTags(followsTags);
    return MomentWatchDefinition(*Uuid::parse("AAAAAAAA-0000-4000-8000-000000000001"), "Talks",
                                 {MomentWatchScope("/media/b"), MomentWatchScope("/media/a")}, rule,
                                 MomentResultPolicy(2, 3, 1), at(1'700'000'000), at(updated));
}

inline MomentWatchPreview previewOf(std::int64_t moments, MomentWatchCoverage coverage = MomentWatchCoverage::available(),
                                    std::vector<MomentMatch> sample = {}) {
    return MomentWatchPreview{MomentWatchExactSummary{moments * 2, moments, moments}, std::move(sample), coverage};
}

class BuilderOperations {
public:
    struct PreviewCall {
        MomentWatchDefinition definition;
        MomentWatchBuilderModel::PreviewDone done;
        std::shared_ptr<MomentWatchTask> task;
    };
    struct SaveCall {
        MomentWatchDefinition definition;
        MomentWatchBuilderModel::SaveDone done;
    };

    std::shared_ptr<FakeDelayTimer::Clock> clock = std::make_shared<FakeDelayTimer::Clock>();
    std::deque<PreviewCall> previews;
    std::deque<SaveCall> saves;
    std::vector<TovrinFailure> reported;
    std::set<std::string> unreachable;  // the folder test answers false for these (read when the model is made)

    MomentWatchBuilderModel::Operations operations() {
        MomentWatchBuilderModel::Operations ops;
        ops.preview = [this](const MomentWatchDefinition& definition, MomentWatchBuilderModel::PreviewDone done) {
            auto task = std::make_shared<MomentWatchTask>();
            previews.push_back({definition, std::move(done), task});
            return task;
        };
        ops.saveDefinition = [this](const MomentWatchDefinition& definition, MomentWatchBuilderModel::SaveDone done) {
            saves.push_back({definition, std::move(done)});
        };
        // Called on a worker, which may finish after the test: it holds a copy.
        ops.reachability = [missing = unreachable](const std::string& path) { return !missing.contains(path); };
        return ops;
    }

    // The model with this fake clock and failure list (the system clock for dates).
    std::unique_ptr<MomentWatchBuilderModel> model(const MomentWatchBuilderMode& mode,
                                                   std::set<std::string> enabled = {"/media/a", "/media/b"},
                                                   std::optional<std::string> initialQuery = std::nullopt) {
        auto made = std::make_unique<MomentWatchBuilderModel>(mode, initialQuery, std::move(enabled), operations());
        made->setDelayTimer(std::make_unique<FakeDelayTimer>(clock));
        made->setFailureReporter([this](const TovrinFailure& failure) { reported.push_back(failure); });
        return made;
    }

    void advance(std::chrono::milliseconds by) { FakeDelayTimer::advance(*clock, by); }

    PreviewCall takePreview() {
        if (previews.empty()) throw std::logic_error("no preview was asked for");
        PreviewCall call = std::move(previews.front());
        previews.pop_front();
        return call;
    }
    SaveCall takeSave() {
        if (saves.empty()) throw std::logic_error("no save was asked for");
        SaveCall call = std::move(saves.front());
        saves.pop_front();
        return call;
    }
};

// A draft edit through the model, as the sheet's bindings write it.
template <typename Edit>
void editDraft(MomentWatchBuilderModel& model, Edit edit) {
    MomentWatchBuilderDraft draft = model.draft();
    edit(draft);
    model.setDraft(std::move(draft));
}

}  // namespace tovrin::test
