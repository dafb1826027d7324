/*
 * Puts the inputs of the transcription tests on disk: placeholder model entries, and audio files
 * made by external commands. The audio helpers build a shell command, pass it to run and return
 * the path they asked for. A failed command is recorded as a test failure without ending the test,
 * so the caller carries on with a path that may not exist.
 */
#pragma once
// Temp folders, model trees and generated speech for the engine tests.

#include "Tovrin/transcription/speech_model_catalogue.h"

#include "tests/support/test_paths.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace tovrin::test {

// Declare it before the objects that use its files: locals are destroyed in reverse order, so the
// folder then goes last.
struct SpeechTempFolder {
    std::filesystem::path path;
    SpeechTempFolder() {
        // mkdtemp replaces the X characters in place and so needs a writable buffer, not a
        // literal.
        std::string pattern = (std::filesystem::temp_directory_path() / "tovrin-speech-test-XXXXXX").string();
        path = ::mkdtemp(pattern.data());
    }
    ~SpeechTempFolder() {
        // With an error code remove_all reports a failure instead of throwing, which a destructor
        // must not do.
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
};

inline void touch(const std::filesystem::path& file) {
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file) << "x";
}

// A model entry with every file present (contents are not a real model).
inline void makeModelEntry(const std::filesystem::path& root, const std::string& name, bool complete = true) {
    // The name occurs at two levels: en-us gives en-us/en-us/mdef, en-us/en-us.lm.bin and
    // en-us/cmudict-en-us.dict.
    const auto entry = root / name;
    for (const char* f : {"mdef", "feat.params", "means", "variances", "transition_matrices"}) touch(entry / name / f);
    touch(entry / (name + ".lm.bin"));
    if (complete) touch(entry / ("cmudict-" + name + ".dict"));
}

// Returns the raw status of std::system, which need not equal the exit code, so compare it only
// with 0.
inline int run(const std::string& command) {
    return std::system(command.c_str());
}

// Closes the quotes around an embedded quote, escapes it and reopens them: it's becomes 'it'\''s'.
inline std::string quoted(const std::string& text) {
    std::string out = "'";
    for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// Speech as 16 kHz mono WAV; padSeconds of silence on each side.
inline std::filesystem::path makeSpeech(const std::filesystem::path& folder, const std::string& name,
                                        const std::string& text, double padSeconds = 0.3) {
    const auto out = folder / name;
    const std::string script = std::string(TOVRIN_SOURCE_DIR) + "/tests/support/make-speech-fixture.sh";
    const std::string command = "FIXTURE_PAD=" + std::to_string(padSeconds) + " sh " + quoted(script) + " " +
                                quoted(text) + " " + quoted(out.string()) + " >/dev/null 2>&1";
    // EXPECT and not ASSERT, since ASSERT cannot be used in a function that returns a value.
    EXPECT_EQ(run(command), 0) << command;
    return out;
}

// synth goes into the command unquoted so that the shell splits it into separate arguments, as
// "sine 300 sine 700" needs.
inline std::filesystem::path makeTone(const std::filesystem::path& folder, const std::string& name, double seconds,
                                      int rate = 16000, int channels = 1, const char* synth = "sine 440") {
    const auto out = folder / name;
    const std::string command = "sox -n -r " + std::to_string(rate) + " -c " + std::to_string(channels) +
                                " -b 16 " + quoted(out.string()) + " synth " + std::to_string(seconds) + " " + synth +
                                " >/dev/null 2>&1";
    EXPECT_EQ(run(command), 0) << command;
    return out;
}

// The null input of sox has no end of its own; trim sets the length.
inline std::filesystem::path makeSilence(const std::filesystem::path& folder, const std::string& name, double seconds) {
    const auto out = folder / name;
    const std::string command = "sox -n -r 16000 -c 1 -b 16 " + quoted(out.string()) + " trim 0 " +
                                std::to_string(seconds) + " >/dev/null 2>&1";
    EXPECT_EQ(run(command), 0) << command;
    return out;
}

// Whether the real en-US model is installed, for the cases that decode speech.
inline bool hasRealModel() {
    // Without an en-US entry a default SpeechModel is asked instead, so the empty optional is not
    // dereferenced.
    return SpeechModelCatalogue(SpeechModelCatalogue::defaultRoot()).model("en-US").value_or(SpeechModel{}).isInstalled();
}

}  // namespace tovrin::test
