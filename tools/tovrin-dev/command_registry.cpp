/*
 * Holds the process-wide command table and turns a command's tokens into typed option values.
 * Registrars append to the table during static initialisation, and registeredCommands hands the
 * same table out for reading. The Arguments constructor does all the token parsing once; the
 * accessors only look up what it stored and convert text to numbers on demand. Bad input surfaces
 * as CommandError, so handlers need no error codes of their own.
 */
#include "command_registry.h"

#include "TovrinIntelligenceCore/foundation/atomic_file.h"

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <sstream>

namespace tovrin::dev {

namespace {
std::vector<Command>& commandTable() {
    // Function-local so registration from other files' static initialisers is safe.
    static std::vector<Command> table;
    return table;
}
}  // namespace

// A token counts as an option only when something follows the two dashes, so a bare "--" and a
// single-dash token such as "-5" stay positional.
Arguments::Arguments(const std::vector<std::string>& tokens, const std::vector<std::string>& flags) {
    auto isFlag = [&](const std::string& name) { return std::find(flags.begin(), flags.end(), name) != flags.end(); };
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        const std::string& token = tokens[i];
        if (token.size() > 2 && token.compare(0, 2, "--") == 0) {
            std::string name = token.substr(2);
            std::string value;
            // Only the first '=' splits: "--query=a=b" stores "a=b" under "query". This test comes
            // before the flag test, so a declared flag written with '=' keeps its text as well.
            if (auto eq = name.find('='); eq != std::string::npos) {
                value = name.substr(eq + 1);
                name.resize(eq);
            } else if (isFlag(name)) {
            } else if (i + 1 < tokens.size()) {
                // The next token is taken whatever it looks like, which lets "--padding -1" pass a
                // negative number. Advancing i keeps it from being read again as a positional.
                value = tokens[++i];
            } else {
                throw CommandError("option --" + name + " needs a value");
            }
            // This copy must come before the move on the next line, which empties value.
            m_options[name].push_back(value);
            m_ordered.emplace_back(name, std::move(value));
        } else {
            m_positional.push_back(token);
        }
    }
}

bool Arguments::has(const std::string& name) const { return m_options.count(name) != 0; }

std::optional<std::string> Arguments::value(const std::string& name) const {
    auto it = m_options.find(name);
    if (it == m_options.end()) return std::nullopt;
    // The constructor creates a key only together with a value, so the list has a last element.
    // With a repeated option the last one wins.
    return it->second.back();
}

std::vector<std::string> Arguments::values(const std::string& name) const {
    auto it = m_options.find(name);
    return it == m_options.end() ? std::vector<std::string>{} : it->second;
}

std::string Arguments::required(const std::string& name) const {
    auto v = value(name);
    if (!v) throw CommandError("missing required option --" + name);
    return *v;
}

const std::vector<std::string>& Arguments::positional(std::size_t count, const char* usage) const {
    if (m_positional.size() != count) throw CommandError(std::string("usage: ") + usage);
    return m_positional;
}

static std::int64_t parseInteger(const std::string& name, const std::string& text) {
    std::size_t used = 0;
    long long v = 0;
    try {
        v = std::stoll(text, &used, 10);
    } catch (const std::exception&) {
        used = 0;
    }
    // "12x" stops with used at 2 against a size of 3 and is refused. Text without digits or out of
    // range throws and leaves used at 0, which equals the size of an empty text, hence the
    // separate test.
    if (used != text.size() || text.empty()) throw CommandError("option --" + name + " needs an integer, got \"" + text + "\"");
    return v;
}

std::int64_t Arguments::requiredInt(const std::string& name) const { return parseInteger(name, required(name)); }

std::optional<std::int64_t> Arguments::optionalInt(const std::string& name) const {
    auto v = value(name);
    if (!v) return std::nullopt;
    return parseInteger(name, *v);
}

std::optional<double> Arguments::optionalDouble(const std::string& name) const {
    auto v = value(name);
    if (!v) return std::nullopt;
    std::size_t used = 0;
    double d = 0;
    try {
        d = std::stod(*v, &used);
    } catch (const std::exception&) {
        used = 0;
    }
    if (used != v->size() || v->empty()) throw CommandError("option --" + name + " needs a number, got \"" + *v + "\"");
    return d;
}

void registerCommand(Command command) { commandTable().push_back(std::move(command)); }

const std::vector<Command>& registeredCommands() { return commandTable(); }

std::vector<std::string> splitList(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::stringstream in(text);
    for (std::string part; std::getline(in, part, separator);)
        if (!part.empty()) parts.push_back(part);
    return parts;
}

Json readJsonFile(const std::string& path) {
    std::string text;
    if (auto error = readFile(path, text)) throw CommandError("cannot read " + path + ": " + error.message());
    try {
        return json::parse(text);
    } catch (const std::exception& e) {
        throw CommandError(path + " is not JSON: " + e.what());
    }
}

std::vector<EventText> readEventTexts(const std::string& path) {
    const Json list = readJsonFile(path);
    if (!list.is_array()) throw CommandError(path + ": expected a list of event texts");
    std::vector<EventText> events;
    for (const Json& event : list) {
        if (!event.is_string()) throw CommandError(path + ": every event is a text");
        const std::string text = event.get<std::string>();
        const std::size_t space = text.find(' ');
        // Only the first space cuts: "type a b" gives the verb "type" and the argument "a b".
        // Without a space, substr(0, npos) makes the whole text the verb.
        events.push_back({text, text.substr(0, space), space == std::string::npos ? "" : text.substr(space + 1)});
    }
    return events;
}

void printJson(const Json& value) {
    std::cout << json::encodePretty(value) << '\n';
    std::cout.flush();
}

}  // namespace tovrin::dev
