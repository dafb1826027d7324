#pragma once
// The speech engine options shared by the commands that transcribe:
// --recognizer (recognizer_option.h), --model-root, --locale and --window-seconds.
#include "recognizer_option.h"

#include "Tovrin/transcription/transcription.h"

namespace tovrin::dev {

inline SpeechAnalyzerEngine::Configuration speechEngineConfigurationFrom(const Arguments& a) {
    SpeechAnalyzerEngine::Configuration config;
    if (auto root = a.value("model-root")) config.modelRoot = *root;
    if (auto locale = a.value("locale")) config.currentLocale = [value = *locale] { return value; };
    if (auto window = a.optionalDouble("window-seconds")) {
        if (!(*window > 0)) throw CommandError("--window-seconds is a positive number");
        config.windowSeconds = *window;
    }
    config.recognizer = recognizerFrom(a);
    return config;
}

}  // namespace tovrin::dev
