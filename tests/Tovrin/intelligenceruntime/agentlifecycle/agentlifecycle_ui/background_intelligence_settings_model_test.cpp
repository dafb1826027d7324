// The settings model over the in-memory service, a scripted one and, through
// its factory, the native one on a staged installation.
#include "Tovrin/intelligenceruntime/agentlifecycle/background_intelligence_settings_model.h"

#include "scripted_background_service.h"
#include "tests/Tovrin/intelligenceruntime/agentlifecycle/background_intelligence_fixtures.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

namespace tovrin {
namespace {

using Status = BackgroundIntelligenceServiceStatus;
using Model = BackgroundIntelligenceSettingsModel;
using test::BackgroundServiceScript;
namespace Messages = BackgroundIntelligenceMessages;

// Returned as an optional so that it compares directly with operationMessage(), where std::nullopt
// stands for no message at all.
std::optional<QString> message(const char* text) { return QString::fromUtf8(text); }

// How often each property announced itself.
struct Announcements {
    // A spy counts from the moment it is connected, so where this is built decides what is
    // counted: signals sent by earlier changes of the same model do not show up.
    explicit Announcements(Model& model)
        : status(&model, &Model::statusChanged),
          message(&model, &Model::operationMessageChanged),
          changing(&model, &Model::isChangingChanged) {}
    QSignalSpy status;
    QSignalSpy message;
    QSignalSpy changing;
};

// Two counters tell apart asking for an installation and running its check, so the test can prove
// both that the in-memory path does neither and that the native path does each once per model.
TEST(BackgroundIntelligenceSettingsModel, TheFactoryPicksTheServiceFromTheLaunchArguments) {
    test::TempFolder root;
    const test::BackgroundInstallation installation(root / "prefix");
    installation.stageAgent();
    installation.stageTemplate();
    int installations = 0;
    int checks = 0;
    // Stands in for the installation the app would use. It captures the counters and the staged
    // prefix by reference; they are declared before the models, so they are still there for as
    // long as a model may call back.
    auto counted = [&] {
        ++installations;
        auto native = NativeBackgroundIntelligenceService::Installation::at(installation.prefix());
        // The capture copies the real check before the assignment replaces the field. The wrapper
        // therefore counts and then runs the original, rather than calling itself.
        native.bundleCheck = [&checks, check = native.bundleCheck] {
            ++checks;
            return check();
        };
        return native;
    };

    // Under UI testing nothing of the installation is read, the check included.
    auto uiTesting = Model::make({QStringLiteral("tovrin"), QStringLiteral("--ui-testing")}, counted);
    // The model exposes its service through the base interface, so the cast is what reveals which
    // implementation was chosen.
    EXPECT_NE(dynamic_cast<UITestBackgroundIntelligenceService*>(&uiTesting->service()), nullptr);
    EXPECT_EQ(installations, 0);
    EXPECT_EQ(checks, 0);
    EXPECT_EQ(uiTesting->status(), Status::off);
    EXPECT_EQ(uiTesting->operationMessage(), std::nullopt);
    EXPECT_FALSE(uiTesting->isChanging());

    // The flag must be an argument of its own.
    for (const QStringList& arguments : {QStringList{QStringLiteral("tovrin")},
                                         QStringList{QStringLiteral("tovrin"), QStringLiteral("--ui-testing=1")}}) {
        auto native = Model::make(arguments, counted);
        auto* service = dynamic_cast<NativeBackgroundIntelligenceService*>(&native->service());
        ASSERT_NE(service, nullptr) << arguments.join(' ').toStdString();
        EXPECT_TRUE(service->bundledServiceIsUsable());
        EXPECT_EQ(native->status(), Status::off);
    }
    // One for each of the two argument lists above; the UI testing model added none.
    EXPECT_EQ(installations, 2);
    EXPECT_EQ(checks, 2);  // once per model

    // An installation that fails the check: unavailable, and nothing changes it.
    std::filesystem::remove(installation.templateFile());
    // The template is removed before this model is made because the result of the check is taken
    // at construction. A model built earlier would have stayed usable.
    auto unusable = Model::make({QStringLiteral("tovrin")}, counted);
    EXPECT_EQ(unusable->status(), Status::unavailable);
    // Connected after construction, so the zero below speaks for setEnabled() alone.
    Announcements announced(*unusable);
    // A refused request hands back a finished future at once, so there is nothing to wait for on
    // the event loop.
    EXPECT_TRUE(unusable->setEnabled(true).isFinished());
    EXPECT_EQ(unusable->status(), Status::unavailable);
    EXPECT_EQ(unusable->operationMessage(), std::nullopt);
    EXPECT_EQ(announced.changing.count() + announced.message.count() + announced.status.count(), 0);
}

TEST(BackgroundIntelligenceSettingsModel, UnderUITestingTheSwitchTurnsTheInMemoryItemOnAndOff) {
    auto model = Model::make({QStringLiteral("tovrin"), QStringLiteral("--ui-testing")});
    Announcements announced(*model);
    const QFuture<void> on = model->setEnabled(true);
    // The change ends on a later turn of the event loop, never inside the call.
    EXPECT_TRUE(model->isChanging());
    EXPECT_FALSE(on.isFinished());
    ASSERT_TRUE(test::awaitFinished(on));
    EXPECT_FALSE(model->isChanging());
    EXPECT_EQ(model->status(), Status::on);
    EXPECT_EQ(model->operationMessage(), message(Messages::turnedOn));
    // Once for false to true when the change starts and once for true to false when it ends.
    EXPECT_EQ(announced.changing.count(), 2);
    EXPECT_EQ(announced.status.count(), 1);
    EXPECT_EQ(announced.message.count(), 1);  // clearing an absent message is silent

    ASSERT_TRUE(test::awaitFinished(model->setEnabled(false)));
    EXPECT_EQ(model->status(), Status::off);
    EXPECT_EQ(model->operationMessage(), message(Messages::turnedOff));
    EXPECT_EQ(announced.message.count(), 3);  // cleared, then the new line

    // Re-reading an unchanged status announces nothing.
    model->refreshStatus();
    // The two are off to on and on to off from the changes above; the refresh adds none.
    EXPECT_EQ(announced.status.count(), 2);
}

TEST(BackgroundIntelligenceSettingsModel, EachOutcomeGivesItsMessageAndAFreshStatus) {
    using Answer = BackgroundServiceScript::Answer;
    // One row is one change: the status the service starts with, the direction asked for, the
    // scripted answer, and the message and status expected afterwards. The answer holds the status
    // left behind, then whether the change fails.
    struct Case {
        const char* name;
        Status before;
        bool wanted;
        Answer answer;
        const char* message;
        Status after;
    };
    const Case cases[] = {
        {"on", Status::off, true, {Status::on, false}, Messages::turnedOn, Status::on},
        {"on, waiting for approval", Status::off, true, {Status::requiresApproval, false}, Messages::needsApproval,
         Status::requiresApproval},
        {"on while already on", Status::on, true, {Status::on, false}, Messages::turnedOn, Status::on},
        {"on fails", Status::off, true, {Status::off, true}, Messages::couldNotTurnOn, Status::off},
        // A failure still shows whatever the login item now says.
        {"on fails, yet the item changed", Status::off, true, {Status::requiresApproval, true}, Messages::couldNotTurnOn,
         Status::requiresApproval},
        {"off while waiting for approval", Status::requiresApproval, false, {Status::off, false}, Messages::turnedOff,
         Status::off},
        {"off fails", Status::on, false, {Status::on, true}, Messages::couldNotTurnOff, Status::on},
    };
    for (const auto& c : cases) {
        auto script = std::make_shared<BackgroundServiceScript>();
        // Set before the model is made, so that the model starts from this status.
        script->current = c.before;
        (c.wanted ? script->onRegister : script->onUnregister) = c.answer;
        auto model = test::scriptedModel(script);
        ASSERT_TRUE(test::awaitFinished(model->setEnabled(c.wanted))) << c.name;
        EXPECT_EQ(model->operationMessage(), message(c.message)) << c.name;
        EXPECT_EQ(model->status(), c.after) << c.name;
        EXPECT_FALSE(model->isChanging()) << c.name;
        // Exactly one call in the direction asked for. This also holds for the row that turns on
        // an item already on: the model passes the request on instead of answering it from the
        // known status.
        EXPECT_EQ(script->registers, c.wanted ? 1 : 0) << c.name;
        EXPECT_EQ(script->unregisters, c.wanted ? 0 : 1) << c.name;
    }
}

TEST(BackgroundIntelligenceSettingsModel, RequestsDuringAChangeAreDroppedAndTheOldMessageGoesAtOnce) {
    auto script = std::make_shared<BackgroundServiceScript>();
    auto model = test::scriptedModel(script);
    ASSERT_TRUE(test::awaitFinished(model->setEnabled(true)));
    ASSERT_EQ(model->operationMessage(), message(Messages::turnedOn));

    // The first change was answered at once. From here on the service parks its answer in the
    // script, which keeps the model in the middle of a change for as long as the test needs.
    script->holds = true;
    Announcements announced(*model);
    const QFuture<void> off = model->setEnabled(false);
    EXPECT_TRUE(model->isChanging());
    EXPECT_EQ(model->operationMessage(), std::nullopt);
    EXPECT_EQ(model->status(), Status::on);  // the status read before the change
    // Both directions are tried, the one already under way included. Each call returns a finished
    // future and leaves no request behind for later.
    for (bool wanted : {true, false, true}) EXPECT_TRUE(model->setEnabled(wanted).isFinished());
    // This one registration is the setup change; the single removal below is the held one. The
    // three dropped requests reached the service in neither direction.
    EXPECT_EQ(script->registers, 1);
    EXPECT_EQ(script->unregisters, 1);

    // Sets the scripted status to off and finishes the service's future. The model still needs the
    // event loop to take in the result, hence the wait that follows.
    script->answerHeld();
    ASSERT_TRUE(test::awaitFinished(off));
    EXPECT_EQ(model->status(), Status::off);
    EXPECT_EQ(model->operationMessage(), message(Messages::turnedOff));
    EXPECT_EQ(announced.message.count(), 2);  // cleared, then exactly one new line
    EXPECT_EQ(announced.changing.count(), 2);
}

TEST(BackgroundIntelligenceSettingsModel, AModelGoneDuringAChangeCancelsItsFutureAndIgnoresTheAnswer) {
    auto script = std::make_shared<BackgroundServiceScript>();
    script->holds = true;
    auto model = test::scriptedModel(script);
    const QFuture<void> on = model->setEnabled(true);
    // The model and its service go while the answer is pending. The promise survives because the
    // closure held in the script owns it, so the answer can still be given below.
    model.reset();
    // A cancelled future also counts as finished, so a caller waiting on it is released instead of
    // hanging.
    EXPECT_TRUE(on.isFinished());
    EXPECT_TRUE(on.isCanceled());
    script->answerHeld();
    QCoreApplication::processEvents();  // the answer's events find nobody
    // Shows that the held answer really ran after the model was gone; without this the test would
    // pass even if nothing had been delivered.
    EXPECT_EQ(script->current, Status::on);
}

}  // namespace
}  // namespace tovrin
