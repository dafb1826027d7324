// The update configuration, the vetting of an offered update, the error
// mapping and the update service over the fixture driver.
//
//   tovrin-dev updates config --identifier com.tovrin.mac --dict share/tovrin/build-info.json [--feed URL]
//   tovrin-dev updates vet --download URL --display 1.2.0 --build 12 --running 11 --download-host H --web-host W
//   tovrin-dev updates map --domain tovrin.network --code 5
//   tovrin-dev updates run --script failed:network,noUpdate --steps check,check,report:finished
#include "command_registry.h"
#include "core_application.h"

#include "Tovrin/settings/settings.h"
#include "tests/support/scripted_update_driver.h"

#include <QTimer>

#include <charconv>
#include <memory>

using namespace tovrin;
using namespace tovrin::dev;

namespace {

// Holds four commands that exercise the update code from a shell: reading a configuration, vetting
// an offer, mapping a driver error to a status, and stepping the update service. The first three
// turn their options into library input and print the answer as JSON with exit status 0, even when
// that answer is a refusal. The last one gives the service a factory for its driver, runs the
// steps one at a time on the event loop and gathers a snapshot after each. Input that can't be
// parsed becomes a CommandError in the small parsing functions, before the value reaches the
// update code.
long long wholeNumber(const std::string& text, const char* what) {
    long long value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The end test makes the text count as a whole: "12" passes, while "12x" stops at the x and is
    // refused. Empty text, a leading plus or space, and a value too large for long long come back
    // from from_chars as errors.
    if (error != std::errc() || end != text.data() + text.size())
        throw CommandError(std::string(what) + " is not a whole number: " + text);
    return value;
}

UpdateStatus statusNamed(const std::string& name) {
    const auto status = UpdateStatus::fromName(name);
    // The name may carry a failure after a colon, so callers must hand over the text uncut, as in
    // failed:network.
    if (!status) throw CommandError("unknown update status " + name + " (a case name, or failed:FAILURE)");
    return *status;
}

// An absent --identifier goes to the check as nullopt instead of stopping the command, so a
// missing identifier can be tried out like any other input.
int configCommand(Arguments& a) {
    const std::optional<std::string> identifier = a.value("identifier");
    const Json dictionary = readJsonFile(a.required("dict"));
    const std::string feed = a.value("feed").value_or(productionUpdateFeedURL());
    const auto reading = UpdateConfiguration::check(identifier, dictionary, feed);
    // Both keys are printed in either case, with null for the one that has no value, so a caller
    // reads the JSON and not the exit status to learn the outcome.
    printJson(Json{{"configuration", reading.configuration ? reading.configuration->toJson() : Json(nullptr)},
                   {"failedCheck", reading.failedCheck ? Json(*reading.failedCheck) : Json(nullptr)}});
    return 0;
}

int vetCommand(Arguments& a) {
    // The fields are filled by position: download, display, build, running, notes. Swapping two of
    // the strings would still compile. A missing --download stays nullopt and is left to the
    // rules, while display, build and running must be given.
    OfferedUpdate update{a.value("download"), a.required("display"), a.required("build"), a.required("running"),
                         a.value("notes")};
    const UpdateVettingRules rules{a.required("download-host"), a.required("web-host"), a.value("suffix").value_or(".dmg")};
    // An empty result means that no rule was broken, which is why passes is its negation.
    const auto broken = firstBrokenVettingRule(update, rules);
    printJson(Json{{"passes", !broken}, {"brokenRule", broken ? Json(*broken) : Json(nullptr)}});
    return 0;
}

int mapCommand(Arguments& a) {
    // The code may be negative. The error's text is left empty because this command takes just a
    // domain and a code.
    const UpdateError error(a.required("domain"), wholeNumber(a.required("code"), "--code"), "");
    const UpdateStatus status = updateStatusForError(error);
    printJson(Json{{"status", status.name()}, {"message", status.message() ? Json(*status.message()) : Json(nullptr)}});
    return 0;
}

// "failure:RAW" throws that UpdateFailure, "network:N" the network domain's
// code N, "domain:D:N" any other domain's.
UpdateError startError(const std::string& kind) {
    const auto parts = splitList(kind, ':');
    if (parts.size() == 2 && parts[0] == "failure") {
        // An unknown raw name doesn't return here. It falls out of the chain to the throw at the
        // end, so "failure:" with a wrong name gets the same usage message as a wrong prefix.
        if (const auto failure = updateFailureFromRaw(parts[1])) return UpdateError::of(*failure);
    } else if (parts.size() == 2 && parts[0] == "network") {
        return UpdateError::network(wholeNumber(parts[1], "the network code"));
    } else if (parts.size() == 3 && parts[0] == "domain") {
        return UpdateError(parts[1], wholeNumber(parts[2], "the code"), "A scripted error.");
    }
    throw CommandError("unknown start error " + kind + " (failure:RAW, network:N or domain:D:N)");
}

int runCommand(Arguments& a) {
    ensureCoreApplication();
    const auto steps = splitList(a.required("steps"));
    std::vector<UpdateStatus> script;
    if (const auto text = a.value("script"))
        for (const auto& name : splitList(*text)) script.push_back(statusNamed(name));
    else
        script = fixtureUpdateScript(std::nullopt);
    std::vector<UpdateError> startErrors;
    for (const auto& kinds : a.values("start-throws"))
        for (const auto& kind : splitList(kinds)) startErrors.push_back(startError(kind));
    // Start errors and a refusal to check can be set on the scripted driver, whereas the fixture
    // driver is given just a script and a clock here. Either option therefore switches the driver
    // type.
    const bool scripted = !startErrors.empty() || a.has("cannot-check");
    const bool consent = a.has("consent");

    // A fixed clock a minute on for each check, so runs print the same dates.
    auto minutes = std::make_shared<int>(0);
    const QDateTime base(QDate(2026, 12, 1), QTime(9, 30), Qt::UTC);
    int driversMade = 0;
    // A bare pointer to the latest driver, which belongs to the service once the factory has
    // returned it. Report steps use it to reach the driver's callback.
    UpdateDriving* made = nullptr;
    std::vector<std::string> codes;
    // The factory and the failure callback hold references to the locals above, so those must be
    // declared before the service in order to outlive it.
    UpdateService service(
        a.has("no-configuration") ? std::nullopt : std::optional(fixtureUpdateConfiguration()),
        [&]() -> std::unique_ptr<UpdateDriving> {
            ++driversMade;
            std::unique_ptr<UpdateDriving> driver;
            if (scripted) {
                auto scriptedDriver = std::make_unique<test::ScriptedUpdateDriver>();
                scriptedDriver->startErrors.assign(startErrors.begin(), startErrors.end());
                scriptedDriver->outcomes.assign(script.begin(), script.end());
                scriptedDriver->canCheck = !a.has("cannot-check");
                scriptedDriver->checkDate = base;
                driver = std::move(scriptedDriver);
            } else {
                // The counter is shared and not copied, so a second driver goes on where the first
                // stopped. The first reading gives base, the next one base plus 60 seconds.
                driver = std::make_unique<FixtureUpdateDriver>(script, [base, minutes] { return base.addSecs(60 * (*minutes)++); });
            }
            made = driver.get();
            return driver;
        },
        [consent] { return consent; }, [&codes](const TovrinFailure& failure) { codes.push_back(rawValue(failure.code)); });

    // The codes and the driver count are running totals, so a later snapshot repeats the codes of
    // earlier steps.
    const auto report = [&](const std::string& step) {
        const auto message = service.statusMessage();
        return Json{{"step", step},
                    {"status", service.status().name()},
                    {"message", message ? Json(*message) : Json(nullptr)},
                    {"started", service.started()},
                    {"automaticallyChecks", service.automaticallyChecks()},
                    {"lastCheck", service.lastCheck() ? Json(service.lastCheck()->toUTC().toString(Qt::ISODate).toStdString())
                                                      : Json(nullptr)},
                    {"reportedCodes", codes},
                    {"driversMade", driversMade}};
    };
    // Each step on its own turn of the event loop, as the menus and switches call.
    Json out = Json::array();
    std::optional<std::string> failure;
    for (const std::string& step : steps) {
        bool done = false;
        // The callback refers to locals of this loop round. That holds because the round can't end
        // before done is set.
        QTimer::singleShot(0, [&] {
            try {
                if (step == "check") service.checkForUpdates();
                else if (step == "auto-on") service.setAutomaticallyChecks(true);
                else if (step == "auto-off") service.setAutomaticallyChecks(false);
                else if (step == "resume") service.resumeScheduledChecks();
                else if (step == "start") service.start();
                else if (step.starts_with("report:")) {
                    // "report:" is 7 characters long, so report:failed:network leaves
                    // failed:network. The name is parsed before the driver is looked at, and a
                    // wrong one fails even when there is no driver yet.
                    const UpdateStatus status = statusNamed(step.substr(7));
                    // The driver's report; nothing listens before a driver exists.
                    if (made && made->statusDidChange()) made->statusDidChange()(status);
                } else
                    throw CommandError("unknown step " + step + " (check, auto-on, auto-off, resume, start, report:STATUS)");
                out.push_back(report(step));
            } catch (const CommandError& error) {
                // Qt's event loop isn't made for exceptions passing through it, so the message is
                // kept and thrown again once the loop has returned. Setting done after the handler
                // ends the wait for a failed step too.
                failure = error.what();
            }
            done = true;
        });
        while (!done) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        // The snapshots are printed after the last step, so a failing step ends the command
        // without output from the steps before it.
        if (failure) throw CommandError(*failure);
    }
    printJson(out);
    return 0;
}

}  // namespace

TOVRIN_DEV_COMMAND("updates config",
                   "The update configuration read from a build-info object: --identifier ID --dict FILE.json "
                   "[--feed URL, else the compiled-in feed]; prints it or null and the first check that failed",
                   {}, configCommand);
TOVRIN_DEV_COMMAND("updates vet",
                   "Vets an offered update: --download URL --display V --build B --running R [--notes URL] "
                   "--download-host H --web-host W [--suffix .dmg]; prints whether it passes and the first rule broken",
                   {}, vetCommand);
TOVRIN_DEV_COMMAND("updates map", "The status a driver error maps to: --domain D --code N", {}, mapCommand);
// The names in braces are the options that stand alone without a value.
TOVRIN_DEV_COMMAND("updates run",
                   "The update service over the fixture driver: [--no-configuration] [--script STATUS,...] "
                   "[--start-throws failure:RAW|network:N|domain:D:N,...] [--cannot-check] [--consent] "
                   "--steps check,auto-on,auto-off,resume,start,report:STATUS,...; prints the service after each step",
                   {"no-configuration", "cannot-check", "consent"}, runCommand);
