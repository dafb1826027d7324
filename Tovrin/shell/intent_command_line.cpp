/*
 * Turns the words of a command line into one checked request, and results or errors into the JSON
 * objects that answer it. parse first settles whether an action is wanted at all, then which one,
 * and only then sorts the remaining words into options and files, since the options allowed depend
 * on the action. Every malformed request leaves through usage, which throws, so a returned line
 * has passed all the checks. The JSON half stands apart from parsing and shares only the verb
 * names with it.
 */
#include "Tovrin/shell/intent_command_line.h"

#include "Tovrin/externalopen/external_open_router.h"

#include <algorithm>

namespace tovrin {

namespace {

constexpr const char* kUsage =
    "usage: tovrin --action transcribe-once [--replace-existing] FILE... | "
    "--action get-transcript [--format plainText|srt|webVTT|json] [--json] FILE | --action open PATH | --list-actions";

// Never returns, which parse relies on: after a test such as "if (!action) usage(...)" the value
// is dereferenced with no else branch.
[[noreturn]] void usage(const std::string& problem) { throw IntentUsageError(problem + "\n" + kUsage); }

// Knows only the verbs that follow "--action". "list-actions" is not among them, so "--action
// list-actions" ends as an unknown action.
std::optional<IntentCommandLine::Action> actionNamed(const std::string& name) {
    if (name == "transcribe-once") return IntentCommandLine::Action::transcribeOnce;
    if (name == "get-transcript") return IntentCommandLine::Action::getTranscript;
    if (name == "open") return IntentCommandLine::Action::open;
    return std::nullopt;
}

IntentFile intentFile(const std::string& argument, const std::filesystem::path& workingDirectory) {
    // One argument at a time, so a URL of another scheme keeps its place as a file without a path.
    const auto paths = externalOpenPaths({argument}, workingDirectory);
    // A URL that yields no path still fills its slot, so three arguments give three entries and
    // parse does not fail over it.
    if (paths.empty()) return std::nullopt;
    return paths.front();
}

}  // namespace

std::optional<IntentCommandLine> IntentCommandLine::parse(const std::vector<std::string>& arguments,
                                                          const std::filesystem::path& workingDirectory) {
    // Options end at "--": a file named "--action" after it is a file of a plain launch.
    const auto first = arguments.begin() + std::min<std::size_t>(1, arguments.size());
    // Without a "--" this is the end of the list, so every word after the program's name is
    // searched.
    const auto optionsEnd = std::find(first, arguments.end(), std::string("--"));
    const auto named = [&](const char* flag) { return std::find(first, optionsEnd, flag) != optionsEnd; };
    // Looks at all positions before "--", not just the first: "tovrin a.wav --action open" counts
    // as a request and is refused below for its order, while "tovrin -- --action" is a plain
    // launch.
    if (!named("--action") && !named("--list-actions")) return std::nullopt;
    IntentCommandLine line;
    // The action of a fresh line is already listActions, so it is returned unchanged.
    if (arguments.size() >= 2 && arguments[1] == "--list-actions") {
        if (arguments.size() > 2) usage("--list-actions takes no arguments");
        return line;
    }
    if (arguments.size() < 2 || arguments[1] != "--action") usage("--action or --list-actions must come first");
    if (arguments.size() < 3) usage("--action needs the name of an action");
    const auto action = actionNamed(arguments[2]);
    if (!action) usage("unknown action \"" + arguments[2] + "\"");
    line.action = *action;

    std::vector<std::string> positional;
    bool onlyPaths = false;
    // Words 0 to 2 are the program, "--action" and the verb.
    for (std::size_t i = 3; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        // Only the first "--" is dropped; a second one is kept as a file of that name.
        if (!onlyPaths && argument == "--") {
            onlyPaths = true;
            continue;
        }
        // The empty test must precede front(), which is undefined on an empty string. An empty
        // word counts as a file, a lone "-" as an unknown option.
        if (onlyPaths || argument.empty() || argument.front() != '-') {
            positional.push_back(argument);
            continue;
        }
        if (argument == "--replace-existing" && line.action == Action::transcribeOnce) {
            line.replaceExisting = true;
        } else if (argument == "--json" && line.action == Action::getTranscript) {
            // Accepts "--format srt" and "--format=srt"; rfind from position 0 is a prefix test.
            // The first form takes the next word whatever it looks like, and a repeated option
            // overrides the earlier one.
            line.jsonOutput = true;
        } else if ((argument == "--format" || argument.rfind("--format=", 0) == 0) && line.action == Action::getTranscript) {
            std::string value;
            if (argument == "--format") {
                if (i + 1 >= arguments.size()) usage("--format needs a format");
                value = arguments[++i];
            } else {
                value = argument.substr(std::string("--format=").size());
            }
            const auto format = fromRawValue<TranscriptIntentFormat>(value);
            if (!format) usage("unknown format \"" + value + "\"");
            line.format = *format;
        } else {
            usage("unknown option " + argument + " for " + intentVerbName(line.action));
        }
    }
    if (positional.empty()) usage(std::string(intentVerbName(line.action)) + " needs a file");
    if (line.action != Action::transcribeOnce && positional.size() > 1)
        usage(std::string(intentVerbName(line.action)) + " takes one file");
    // Runs after the checks, so a usage error comes before any path is resolved.
    for (const auto& argument : positional) line.files.push_back(intentFile(argument, workingDirectory));
    return line;
}

// The words must stay equal to those actionNamed accepts, as they also appear in answers and usage
// errors.
const char* intentVerbName(IntentCommandLine::Action action) {
    switch (action) {
    case IntentCommandLine::Action::listActions: return "list-actions";
    case IntentCommandLine::Action::transcribeOnce: return "transcribe-once";
    case IntentCommandLine::Action::getTranscript: return "get-transcript";
    case IntentCommandLine::Action::open: return "open";
    }
    return "";
}

Json transcribeOnceIntentJson(const TranscribeOnceIntentResult& result) {
    return {{"action", intentVerbName(IntentCommandLine::Action::transcribeOnce)},
            {"ok", true},
            {"value", result.value},
            {"dialog", result.dialog}};
}

Json openIntentJson() { return {{"action", intentVerbName(IntentCommandLine::Action::open)}, {"ok", true}}; }

Json transcriptTextIntentJson(const std::string& text) { return {{"ok", true}, {"text", text}}; }

// Needs a non-null pointer, since rethrowing a null one is undefined. Handlers are tried in order,
// so the intent error comes first to keep its own kind.
Json intentFailureJson(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const TovrinIntentError& intent) {
        return {{"ok", false}, {"error", TovrinIntentError::rawValue(intent.kind())}, {"message", intent.what()}};
    } catch (const std::exception& other) {
        return {{"ok", false}, {"error", "failed"}, {"message", other.what()}};
    } catch (...) {
    }
    // Reached when the thrown object is no std::exception and so has no text of its own.
    return {{"ok", false}, {"error", "failed"}, {"message", "The action could not be carried out."}};
}

}  // namespace tovrin
