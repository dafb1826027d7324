/*
 * Parses the arguments once and passes the result to one handler per verb, which ends in an exit
 * code or, for Open, possibly in arguments to launch with. The handlers that need a running
 * instance find the channel folder, send a request and share one function that turns the reply
 * into output and an exit code.
 */
#include "intent_verbs.h"

#include "Tovrin/shell/app_shortcuts.h"
#include "Tovrin/shell/intent_command_line.h"
#include "Tovrin/shell/single_instance_channel.h"

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <system_error>
#include <thread>

namespace tovrin {

namespace {

// At one try per 100 ms this allows at most about 300 tries. The time-out message in
// transcribeOnce spells out the 30 seconds, so change both together.
constexpr std::chrono::seconds kInstanceStartLimit{30};
constexpr std::chrono::milliseconds kInstancePollInterval{100};

// Flushed at once, so the line is out before fail writes its message to standard error.
void printLine(const Json& value) {
    const std::string line = json::encodeCompact(value) + "\n";
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fflush(stdout);
}

// The failure object on standard output, its message on standard error.
int fail(const std::exception_ptr& error) {
    const Json failure = intentFailureJson(error);
    printLine(failure);
    std::fprintf(stderr, "%s\n", failure.value("message", std::string()).c_str());
    return 1;
}

// Wraps plain text in an exception so that it takes the same path as a caught error.
int failWith(const std::string& message) { return fail(std::make_exception_ptr(std::runtime_error(message))); }

// The running instance's answer: its result object printed; a failed
// action's message on standard error too.
int printAnswer(const SingleInstanceReply& reply) {
    switch (reply.outcome) {
    case SingleInstanceReply::Outcome::answered: {
        // Checked first because the key lookups below need an object.
        if (!reply.result.is_object()) return failWith("The running Tovrin answered without a result.");
        printLine(reply.result);
        // A result without "ok" counts as failed.
        if (reply.result.value("ok", false)) return 0;
        std::fprintf(stderr, "%s\n", reply.result.value("message", std::string()).c_str());
        return 1;
    }
    case SingleInstanceReply::Outcome::refused: return failWith(reply.refusal);
    case SingleInstanceReply::Outcome::failed: return failWith("The running Tovrin did not take the request: " + reply.refusal);
    case SingleInstanceReply::Outcome::noInstance: break;
    }
    // Both callers deal with noInstance themselves before they call this function.
    return failWith("No running Tovrin took the request.");
}

// Writes to problem, which must not be null, only when it returns nothing.
std::optional<std::filesystem::path> channelFolder(std::string* problem) {
    try {
        if (auto folder = singleInstanceFolder(std::getenv("XDG_RUNTIME_DIR"))) return folder;
        *problem = "XDG_RUNTIME_DIR is not set, so there is no running Tovrin to reach.";
    } catch (const std::exception& error) {
        *problem = std::string("Tovrin's single-instance channel is unusable: ") + error.what();
    }
    return std::nullopt;
}

// A plain `tovrin` of this build, in a session of its own, its streams
// away from the caller's (a script reading this process's output must not
// wait for the application's).
bool startInstance() {
    std::error_code error;
    // Resolved before the fork, so a failure can still be returned to the caller.
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) return false;
    const pid_t child = ::fork();
    if (child < 0) return false;
    if (child == 0) {
        ::setsid();
        // The copies made by dup2 do not inherit O_CLOEXEC: the three streams survive execv while
        // this descriptor closes.
        const int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
        if (null >= 0) {
            ::dup2(null, STDIN_FILENO);
            ::dup2(null, STDOUT_FILENO);
            ::dup2(null, STDERR_FILENO);
        }
        const std::string program = self.string();
        // Only the program name is passed. The new instance gets no verb, and the request reaches
        // it over the channel.
        char* const argv[] = {const_cast<char*>(program.c_str()), nullptr};
        ::execv(program.c_str(), argv);
        ::_exit(127);
    }
    // True means only that the fork worked. If execv fails in the child, the caller notices it as
    // a channel that never answers.
    return true;
}

// Tries the running instance first and starts one only on noInstance, so a refusal or a failed
// exchange never launches a second process.
int transcribeOnce(const IntentCommandLine& line) {
    SingleInstanceRequest request{SingleInstanceRequest::Verb::transcribeOnceAction, intentFileURLs(line.files),
                                  line.replaceExisting};
    // Decided here too, so nothing starts for it.
    if (request.paths.empty())
        return fail(std::make_exception_ptr(TovrinIntentError(TovrinIntentError::Case::fileUnavailable)));
    std::string problem;
    const auto folder = channelFolder(&problem);
    if (!folder) return failWith("Transcribe Once needs a running Tovrin: " + problem);
    SingleInstanceReply reply = sendSingleInstanceRequest(*folder, request);
    if (reply.outcome != SingleInstanceReply::Outcome::noInstance) return printAnswer(reply);
    if (!startInstance()) return failWith("Tovrin could not be started for Transcribe Once.");
    // A steady clock keeps the limit right when the system time is changed.
    const auto deadline = std::chrono::steady_clock::now() + kInstanceStartLimit;
    while (std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(kInstancePollInterval);
        // The request is repeated only after noInstance; any other outcome ends the loop, so an
        // answered request is not sent twice.
        reply = sendSingleInstanceRequest(*folder, request);
        if (reply.outcome != SingleInstanceReply::Outcome::noInstance) return printAnswer(reply);
    }
    return failWith("Tovrin did not start within 30 seconds; nothing was queued for transcription.");
}

// Uses the first file only, so line.files must not be empty.
IntentVerbOutcome open(const IntentCommandLine& line, const std::vector<std::string>& arguments) {
    const IntentFile& target = line.files.front();
    if (!target) return {fail(std::make_exception_ptr(TovrinIntentError(TovrinIntentError::Case::fileUnavailable))), {}};
    std::string problem;
    const std::vector<std::string> launch{arguments.front(), target->string()};
    const auto folder = channelFolder(&problem);
    // Unlike in transcribeOnce, a missing channel is no failure here: the problem text is dropped
    // and this process opens the file itself.
    if (!folder) return {std::nullopt, launch};
    const SingleInstanceReply reply =
        sendSingleInstanceRequest(*folder, {SingleInstanceRequest::Verb::openAction, {*target}});
    if (reply.outcome == SingleInstanceReply::Outcome::noInstance) return {std::nullopt, launch};
    return {printAnswer(reply), {}};
}

int getTranscript(const IntentCommandLine& line) {
    try {
        const std::string text = performGetTranscript(line.files.front(), line.format);
        if (line.jsonOutput) {
            printLine(transcriptTextIntentJson(text));
        } else {
            // Written by length and without an added newline, so plain output is exactly the
            // transcript's bytes.
            std::fwrite(text.data(), 1, text.size(), stdout);
            std::fflush(stdout);
        }
        return 0;
    } catch (...) {
        // Catches everything, so whatever is thrown becomes a failure object and exit code 1.
        return fail(std::current_exception());
    }
}

}  // namespace

IntentVerbOutcome runIntentVerbIfRequested(const std::vector<std::string>& arguments) {
    std::optional<IntentCommandLine> line;
    std::error_code noWorkingFolder;
    try {
        // The error_code overload keeps an unreadable working folder from throwing; the parser
        // then gets an empty path.
        line = IntentCommandLine::parse(arguments, std::filesystem::current_path(noWorkingFolder));
    } catch (const IntentUsageError& usage) {
        std::fprintf(stderr, "%s\n", usage.what());
        return {2, {}};
    }
    // With neither field set, the caller carries on with its normal start.
    if (!line) return {};
    switch (line->action) {
    case IntentCommandLine::Action::listActions:
        std::printf("%s\n", json::encodePretty(intentCatalogJson()).c_str());
        return {0, {}};
    case IntentCommandLine::Action::getTranscript: return {getTranscript(*line), {}};
    case IntentCommandLine::Action::transcribeOnce: return {transcribeOnce(*line), {}};
    case IntentCommandLine::Action::open: return open(*line, arguments);
    }
    return {};
}

}  // namespace tovrin
