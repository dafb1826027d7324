#pragma once
// Command registry and argument reading for tovrin-dev.
//
// A command family registers its subcommands from its own file:
//
//   TOVRIN_DEV_COMMAND("journal list", "List the diagnostic journal", {}, [](Arguments& a) {
//       printJson(...);
//       return 0;
//   });
//
// Handlers print JSON on standard output and return the exit code. They throw
// CommandError (or any std::exception) to fail: main prints one line
// "tovrin-dev: <message>" on standard error and exits 1.

#include "TovrinIntelligenceCore/foundation/json_coding.h"

#include <functional>
#include <map>
#include <optional>
#include <stdexcept>
#include <utility>
#include <string>
#include <vector>

namespace tovrin::dev {

struct CommandError : std::runtime_error {
    using std::runtime_error::runtime_error;
    explicit CommandError(const std::string& message, int exitCode) : std::runtime_error(message), exitCode(exitCode) {}
    int exitCode = 1;
};

// Options are "--name value", "--name=value" or, for names declared as flags,
// a bare "--name". Other tokens are positional, in order.
class Arguments {
public:
    Arguments(const std::vector<std::string>& tokens, const std::vector<std::string>& flags);

    bool has(const std::string& name) const;
    std::optional<std::string> value(const std::string& name) const;
    std::vector<std::string> values(const std::string& name) const;  // repeated options
    std::string required(const std::string& name) const;               // CommandError when absent
    std::int64_t requiredInt(const std::string& name) const;
    std::optional<std::int64_t> optionalInt(const std::string& name) const;
    std::optional<double> optionalDouble(const std::string& name) const;
    const std::vector<std::string>& positional() const { return m_positional; }
    // Exactly count positional tokens, else CommandError "usage: " + usage.
    const std::vector<std::string>& positional(std::size_t count, const char* usage) const;
    // Every option as (name, value) in the order given, for commands whose
    // steps are options of different names.
    const std::vector<std::pair<std::string, std::string>>& ordered() const { return m_ordered; }

private:
    std::map<std::string, std::vector<std::string>> m_options;
    std::vector<std::pair<std::string, std::string>> m_ordered;
    std::vector<std::string> m_positional;
};

using CommandHandler = std::function<int(Arguments&)>;

struct Command {
    std::string path;  // words, e.g. "failure describe"
    std::string summary;
    std::vector<std::string> flags;
    CommandHandler handler;
};

void registerCommand(Command command);
const std::vector<Command>& registeredCommands();

// Prints one JSON value, pretty, with a trailing line feed.
void printJson(const Json& value);

// Reads and parses a JSON file; CommandError names the file on failure.
Json readJsonFile(const std::string& path);

// The non-empty parts of a list option ("a,b,,c" gives a, b, c).
std::vector<std::string> splitList(const std::string& text, char separator = ',');

// One entry of an events file (a JSON list of texts such as "key Down"):
// the text, its first word and the rest.
struct EventText {
    std::string text;
    std::string verb;
    std::string argument;
};
// CommandError names the file when it is not a list of texts.
std::vector<EventText> readEventTexts(const std::string& path);

// The text, or null.
inline Json optionalText(const std::optional<std::string>& text) { return text ? Json(*text) : Json(nullptr); }

struct CommandRegistrar {
    CommandRegistrar(std::string path, std::string summary, std::vector<std::string> flags, CommandHandler handler) {
        registerCommand({std::move(path), std::move(summary), std::move(flags), std::move(handler)});
    }
};

}  // namespace tovrin::dev

#define TOVRIN_DEV_CONCAT_INNER(a, b) a##b
#define TOVRIN_DEV_CONCAT(a, b) TOVRIN_DEV_CONCAT_INNER(a, b)
// Variadic so that a braced flag list such as {"a", "b"} needs no parentheses.
#define TOVRIN_DEV_COMMAND(path, summary, ...) \
    static const ::tovrin::dev::CommandRegistrar TOVRIN_DEV_CONCAT(tovrinDevCommand, __COUNTER__)(path, summary, __VA_ARGS__)
