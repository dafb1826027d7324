// The outside actions' verbs read from the arguments (paths resolved
// against the working folder, other schemes kept as files without a path,
// every malformed form a usage error), their JSON results and failures, and
// the shortcut phrases with the catalogue `--list-actions` prints.
#include "Tovrin/shell/app_shortcuts.h"
#include "Tovrin/shell/intent_command_line.h"

#include <gtest/gtest.h>

namespace tovrin {
namespace {

namespace fs = std::filesystem;
using IntentVerb = IntentCommandLine::Action;

std::optional<IntentCommandLine> parseIntent(std::vector<std::string> words) {
    words.insert(words.begin(), "/usr/bin/tovrin");
    return IntentCommandLine::parse(words, "/work/here");
}

TEST(IntentCommandLine, ReadsEachVerb) {
    EXPECT_FALSE(parseIntent({}));
    EXPECT_FALSE(parseIntent({"clip.mov"})) << "a plain launch";
    EXPECT_FALSE(parseIntent({"--transcribe-once", "a.wav"})) << "the Services verb is not an action";
    EXPECT_FALSE(parseIntent({"--", "--action", "open"})) << "files named like flags after \"--\"";

    const auto list = parseIntent({"--list-actions"});
    ASSERT_TRUE(list);
    EXPECT_EQ(list->action, IntentVerb::listActions);

    const auto once = parseIntent({"--action", "transcribe-once", "--replace-existing", "a.wav", "https://x/y.wav",
                             "file:///m/b%20c.m4a", "../up/./d.mov"});
    ASSERT_TRUE(once);
    EXPECT_EQ(once->action, IntentVerb::transcribeOnce);
    EXPECT_TRUE(once->replaceExisting);
    EXPECT_EQ(once->files, (std::vector<IntentFile>{fs::path("/work/here/a.wav"), std::nullopt, fs::path("/m/b c.m4a"),
                                                    fs::path("/work/up/d.mov")}));

    const auto transcript = parseIntent({"--action", "get-transcript", "--format", "webVTT", "--json", "--", "-dash.m4a"});
    ASSERT_TRUE(transcript);
    EXPECT_EQ(transcript->action, IntentVerb::getTranscript);
    EXPECT_EQ(transcript->format, TranscriptIntentFormat::webVTT);
    EXPECT_TRUE(transcript->jsonOutput);
    EXPECT_EQ(transcript->files, std::vector<IntentFile>{fs::path("/work/here/-dash.m4a")});
    EXPECT_EQ(parseIntent({"--action", "get-transcript", "--format=srt", "a"})->format, TranscriptIntentFormat::srt);
    EXPECT_EQ(parseIntent({"--action", "get-transcript", "a"})->format, TranscriptIntentFormat::plainText) << "the default";

    const auto open = parseIntent({"--action", "open", "Folder/"});
    ASSERT_TRUE(open);
    EXPECT_EQ(open->action, IntentVerb::open);
    EXPECT_EQ(open->files, std::vector<IntentFile>{fs::path("/work/here/Folder")});
    EXPECT_FALSE(open->replaceExisting);
}

TEST(IntentCommandLine, MalformedFormsAreUsageErrors) {
    const std::vector<std::vector<std::string>> rows{
        {"--action"},
        {"--action", "transcribe"},
        {"--action", "transcribe-once"},
        {"--action", "get-transcript", "--format", "vtt", "a"},
        {"--action", "get-transcript", "--format"},
        {"--action", "get-transcript", "a", "b"},
        {"--action", "get-transcript", "--replace-existing", "a"},
        {"--action", "transcribe-once", "--json", "a"},
        {"--action", "transcribe-once", "--format", "srt", "a"},
        {"--action", "open"},
        {"--action", "open", "a", "b"},
        {"--action", "open", "--verbose", "a"},
        {"--list-actions", "extra"},
        {"a.wav", "--action", "open", "b"},
        {"--ui-testing", "--list-actions"},
    };
    for (const auto& row : rows) {
        std::string joined;
        for (const auto& word : row) joined += word + " ";
        SCOPED_TRACE(joined);
        EXPECT_THROW(parseIntent(row), IntentUsageError);
    }
}

TEST(IntentCommandLine, ResultsAndFailuresAsJSON) {
    EXPECT_EQ(transcribeOnceIntentJson({3, "Tovrin queued 3 file(s) for transcription. Follow progress in Jobs."}),
              (Json{{"action", "transcribe-once"},
                    {"ok", true},
                    {"value", 3},
                    {"dialog", "Tovrin queued 3 file(s) for transcription. Follow progress in Jobs."}}));
    EXPECT_EQ(openIntentJson(), (Json{{"action", "open"}, {"ok", true}}));
    EXPECT_EQ(transcriptTextIntentJson("a\nb"), (Json{{"ok", true}, {"text", "a\nb"}}));
    EXPECT_EQ(intentFailureJson(std::make_exception_ptr(TovrinIntentError::noTranscript("a.wav"))),
              (Json{{"ok", false}, {"error", "noTranscript"}, {"message", "a.wav has no transcript yet. Transcribe it first."}}));
    EXPECT_EQ(intentFailureJson(std::make_exception_ptr(TovrinIntentError(TovrinIntentError::Case::nothingToTranscribe)))
                  .at("error"),
              "nothingToTranscribe");
    EXPECT_EQ(intentFailureJson(std::make_exception_ptr(std::runtime_error("disk full"))),
              (Json{{"ok", false}, {"error", "failed"}, {"message", "disk full"}}));
}

TEST(AppShortcuts, EachPhraseEndsWithTheNameTokenOnce) {
    const std::string token = kApplicationNamePhraseToken;
    const auto& shortcuts = tovrinAppShortcuts();
    ASSERT_EQ(shortcuts.size(), 3U);
    std::size_t phrases = 0;
    for (const auto& shortcut : shortcuts) {
        for (const auto& phrase : shortcut.phrases) {
            SCOPED_TRACE(phrase);
            ++phrases;
            ASSERT_GT(phrase.size(), token.size());
            EXPECT_EQ(phrase.substr(phrase.size() - token.size()), token) << "the token ends it";
            EXPECT_EQ(phrase.find(token), phrase.size() - token.size()) << "exactly once";
            EXPECT_EQ(phrase.find("Tovrin"), std::string::npos) << "the name is the token's";
        }
    }
    EXPECT_EQ(phrases, 4U);
    EXPECT_EQ(shortcuts[0].phrases[1], "Transcribe files once with ${applicationName}");
    EXPECT_EQ(shortcuts[1].phrases[0], "Get a transcript from ${applicationName}");
    EXPECT_EQ(shortcuts[2].phrases[0], "Open in ${applicationName}");
    EXPECT_EQ(shortcuts[0].systemImageName, "waveform");
    EXPECT_EQ(shortcuts[1].systemImageName, "text.quote");
    EXPECT_EQ(shortcuts[2].shortTitle, "Open in Tovrin");
}

TEST(AppShortcuts, TheCatalogueNamesEveryActionWithItsShortcutAndFormats) {
    const Json catalogue = intentCatalogJson();
    const Json& actions = catalogue.at("actions");
    ASSERT_EQ(actions.size(), 3U);
    EXPECT_EQ(actions[0].at("title"), "Transcribe Once");
    EXPECT_EQ(actions[1].at("description"),
              "Returns the saved transcript of an audio or video file as text. It never starts transcription.");
    EXPECT_EQ(actions[2].at("shortcut").at("systemImageName"), "macwindow");
    const Json& format = actions[1].at("parameters")[1];
    EXPECT_EQ(format.at("typeDisplayName"), "Transcript Format");
    EXPECT_EQ(format.at("formats"), (Json::array({{{"rawValue", "plainText"}, {"displayName", "Plain Text"}},
                                                  {{"rawValue", "srt"}, {"displayName", "SubRip Subtitles"}},
                                                  {{"rawValue", "webVTT"}, {"displayName", "WebVTT Captions"}},
                                                  {{"rawValue", "json"}, {"displayName", "Transcript JSON"}}})));
    for (const auto& action : actions) EXPECT_TRUE(action.at("shortcut").is_object()) << action.at("type");
}

}  // namespace
}  // namespace tovrin
