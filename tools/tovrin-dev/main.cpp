// tovrin-dev: JSON on standard output; on failure one line on standard error
// and a non-zero exit.
#include "command_registry.h"

#include "Tovrin/embeddings/text_embedding_model_folder.h"

#include <algorithm>
#include <iostream>
#include <sstream>

using namespace tovrin::dev;

namespace {

// Splits on runs of whitespace, so "maintenance compact" gives two words and a blank path gives
// none.
std::vector<std::string> splitWords(const std::string& path) {
    std::vector<std::string> words;
    std::istringstream in(path);
    for (std::string w; in >> w;) words.push_back(w);
    return words;
}

// Sorts pointers by path, which leaves the registry's own order alone; the commands must stay in
// place while the list is printed.
int usage(std::ostream& out) {
    out << "usage: tovrin-dev COMMAND [options]\n\ncommands:\n";
    std::vector<const Command*> sorted;
    for (const auto& c : registeredCommands()) sorted.push_back(&c);
    std::sort(sorted.begin(), sorted.end(), [](auto* a, auto* b) { return a->path < b->path; });
    for (const auto* c : sorted) out << "  " << c->path << "  " << c->summary << '\n';
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    tovrin::installTextEmbeddingModelFolders();
    if (args.empty() || args[0] == "--help" || args[0] == "-h") return usage(args.empty() ? std::cerr : std::cout);

    // The longest registered command whose words begin the arguments wins.
    const Command* best = nullptr;
    std::size_t bestWords = 0;
    for (const auto& c : registeredCommands()) {
        auto words = splitWords(c.path);
        // The size test comes first so that std::equal cannot read past the arguments. With the
        // strict comparison a longer match replaces a shorter one, and the first of two equally
        // long matches stays.
        if (words.size() <= args.size() && words.size() > bestWords && std::equal(words.begin(), words.end(), args.begin())) {
            best = &c;
            bestWords = words.size();
        }
    }
    if (!best) {
        std::cerr << "tovrin-dev: unknown command \"" << args[0] << "\" (try --help)\n";
        return 2;
    }
    try {
        // Drops the command's own words: for "maintenance compact --support DIR" bestWords is 2,
        // so parsing starts at "--support". Built inside the try, so that an exception from
        // parsing is reported like one from the handler.
        Arguments arguments(std::vector<std::string>(args.begin() + static_cast<long>(bestWords), args.end()), best->flags);
        return best->handler(arguments);
    } catch (const CommandError& e) {
        std::cerr << "tovrin-dev: " << e.what() << '\n';
        // A CommandError brings its own exit code; other standard exceptions end with 1.
        return e.exitCode;
    } catch (const std::exception& e) {
        std::cerr << "tovrin-dev: " << e.what() << '\n';
        return 1;
    }
}
