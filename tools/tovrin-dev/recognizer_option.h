/*
 * Turns the --recognizer argument into a speech recogniser, either the process's shared
 * PocketSphinx one or a new one built from a JSON script, and reports a bad choice, file or script
 * as a CommandError.
 */
#pragma once
// --recognizer pocketsphinx|script:FILE, shared by the speech and queue commands.
#include "command_registry.h"

#include "Tovrin/transcription/transcription.h"

#include <fstream>
#include <iterator>
#include <memory>
#include <string>

namespace tovrin::dev {

inline std::shared_ptr<SpeechRecognizer> recognizerFrom(const Arguments& a) {
    const std::string choice = a.value("recognizer").value_or("pocketsphinx");
    if (choice == "pocketsphinx") return PocketSphinxRecognizer::shared();
    if (choice.rfind("script:", 0) == 0) {
        // "script:" is seven characters long, so script:/tmp/a.json leaves /tmp/a.json.
        const std::string path = choice.substr(7);
        std::ifstream in(path);
        if (!in) throw CommandError("cannot read the recogniser script " + path);
        const std::string text((std::istreambuf_iterator<char>(in)), {});
        // Syntax errors and errors in the script's content are both rethrown with the path in the
        // message.
        try {
            return std::make_shared<ScriptedSpeechRecognizer>(ScriptedSpeechRecognizer::scriptFromJson(json::parse(text)));
        } catch (const std::exception& e) {
            throw CommandError("the recogniser script " + path + " is not valid: " + e.what());
        }
    }
    throw CommandError("--recognizer is pocketsphinx or script:FILE");
}

}  // namespace tovrin::dev
