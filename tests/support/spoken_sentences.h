#pragma once
// A few minutes of generated speech whose sentence times are known: distinct
// sentences joined by pauses of known length, laid out so that every multiple
// of 30 s falls inside a sentence. Made once with make-speech-fixture.sh and
// kept in the temp folder under a name derived from its recipe, so every test
// process of a run (and later runs) reuses the same file; processes that start
// together wait for the one making it rather than each making their own.
//
//   const auto& spoken = tovrin::test::spokenSentences(scriptPath);
//   spoken.file;                       // 16 kHz mono WAV
//   spoken.sentences[3].startSeconds;  // where its audio starts
//   tovrin::test::wordErrorRate(spoken.text(), recognisedText);
//
// Needs flite and sox. Throws std::runtime_error when the file cannot be made.

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

namespace tovrin::test {

struct SpokenSentence {
    std::string text;
    double startSeconds = 0;
    double endSeconds = 0;
};

struct SpokenSentences {
    std::filesystem::path file;
    double durationSeconds = 0;
    std::vector<SpokenSentence> sentences;

    std::string text() const {
        std::string joined;
        for (const auto& s : sentences) joined += (joined.empty() ? "" : " ") + s.text;
        return joined;
    }
    // The sentence whose audio holds the time, or nullptr when it falls in a pause.
    const SpokenSentence* sentenceAt(double seconds) const {
        for (const auto& s : sentences) {
            if (s.startSeconds <= seconds && seconds < s.endSeconds) return &s;
        }
        return nullptr;
    }
};

inline const std::vector<std::string>& spokenSentenceTexts() {
    static const std::vector<std::string> texts{
        "the weather today is sunny and warm with a light breeze from the west",
        "please call me tomorrow morning before the meeting starts",
        "we need to buy milk bread and eggs from the store on the corner",
        "the train to the city leaves every hour from the main station",
        "she opened the window and looked at the garden full of flowers",
        "they are building a new school near the park",
        "my brother plays the guitar in a small band",
        "the children walked to the library after lunch",
        "he forgot his umbrella on the bus this morning",
        "our neighbors painted their house a bright yellow color",
        "the doctor said i should drink more water every day",
        "we watched a long film about the history of the ocean",
        "the old bridge was closed for repairs last summer",
        "can you help me carry these boxes up the stairs",
        "the price of coffee went up again this year",
        "my sister is learning to speak french and german",
        "the dog barked at the postman all morning",
        "they planted apple trees along the edge of the field",
        "the meeting was moved to thursday afternoon",
        "i left my keys on the kitchen table",
        "the river flooded the road after the heavy rain",
        "he reads the newspaper every morning with his breakfast",
        "the teacher asked the students to open their books",
        "we drove to the mountains for the long weekend",
        "the restaurant on the corner serves fresh fish",
        "she bought a new coat for the winter",
        "the museum is open every day except monday",
        "my father fixed the old clock in the hall",
        "the plane landed safely despite the strong wind",
        "we had soup and bread for dinner last night",
        "the library will close early on friday",
        "he painted a picture of the sea at sunset",
        "the baby slept quietly through the whole journey",
        "they sold their car and bought two bicycles",
        "the shop around the corner sells cheap shoes",
        "please turn off the lights when you leave the room",
    };
    return texts;
}

namespace spoken_detail {

inline std::string quoted(const std::string& text) {
    std::string out = "'";
    for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

inline void runOrThrow(const std::string& command) {
    if (std::system((command + " >/dev/null 2>&1").c_str()) != 0) throw std::runtime_error("failed: " + command);
}

inline long sampleCount(const std::filesystem::path& wav) {
    FILE* pipe = ::popen(("soxi -s " + quoted(wav.string()) + " 2>/dev/null").c_str(), "r");
    if (!pipe) throw std::runtime_error("cannot run soxi");
    long samples = -1;
    if (std::fscanf(pipe, "%ld", &samples) != 1) samples = -1;
    ::pclose(pipe);
    if (samples <= 0) throw std::runtime_error("cannot measure " + wav.string());
    return samples;
}

inline std::string fileText(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

constexpr long kRate = 16000;

inline SpokenSentences load(const std::filesystem::path& folder) {
    SpokenSentences spoken;
    spoken.file = folder / "sentences.wav";
    std::ifstream in(folder / "sentences.tsv");
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        SpokenSentence s;
        fields >> s.startSeconds >> s.endSeconds;
        std::getline(fields >> std::ws, s.text);
        spoken.sentences.push_back(s);
    }
    if (spoken.sentences.size() != spokenSentenceTexts().size() || !std::filesystem::is_regular_file(spoken.file)) {
        throw std::runtime_error("incomplete spoken sentences in " + folder.string());
    }
    spoken.durationSeconds = static_cast<double>(sampleCount(spoken.file)) / kRate;
    return spoken;
}

// Makes the file and its table in a fresh folder, which then takes the cache
// name in one rename; a process that loses the race uses the winner's.
inline void make(const std::filesystem::path& fixtureScript, const std::filesystem::path& cache) {
    std::string pattern = (cache.parent_path() / (cache.filename().string() + "-XXXXXX")).string();
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    const std::filesystem::path work = pattern;
    try {
        const auto& texts = spokenSentenceTexts();
        const long gaps[] = {kRate * 7 / 10, kRate, kRate * 8 / 10, kRate * 12 / 10};
        const long window = 30 * kRate;
        std::string parts;
        std::ofstream table(work / "sentences.tsv");
        long at = kRate / 2;  // after the lead-in
        long end = 0;
        for (std::size_t i = 0; i < texts.size(); ++i) {
            const auto part = work / ("s" + std::to_string(i) + ".wav");
            runOrThrow("FIXTURE_PAD=0 sh " + quoted(fixtureScript.string()) + " " + quoted(texts[i]) + " " +
                       quoted(part.string()));
            const long length = sampleCount(part);
            long start = i == 0 ? at : end + gaps[i % 4];
            // A multiple of 30 s about to fall in a pause is put in this sentence's middle instead.
            const long boundary = (start / window + 1) * window;
            if (boundary <= start + length + 3 * kRate / 2) start = std::max(start, boundary - length / 2);
            const auto padded = work / ("p" + std::to_string(i) + ".wav");
            runOrThrow("sox -R " + quoted(part.string()) + " " + quoted(padded.string()) + " pad " +
                       std::to_string(start - end) + "s 0");
            std::filesystem::remove(part);
            parts += " " + quoted(padded.string());
            table << static_cast<double>(start) / kRate << '\t' << static_cast<double>(start + length) / kRate << '\t'
                  << texts[i] << '\n';
            end = start + length;
        }
        table.close();
        runOrThrow("sox -R" + parts + " " + quoted((work / "sentences.wav").string()) + " pad 0 " +
                   std::to_string(kRate / 2) + "s");
        for (std::size_t i = 0; i < texts.size(); ++i) std::filesystem::remove(work / ("p" + std::to_string(i) + ".wav"));
        std::filesystem::rename(work, cache);
    } catch (...) {
        std::error_code ignored;
        std::filesystem::remove_all(work, ignored);
        throw;
    }
}

// Held while the file is made; the lock file stays, empty, beside the cache.
class CacheLock {
public:
    explicit CacheLock(const std::filesystem::path& cache)
        : m_fd(::open((cache.string() + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600)) {
        if (m_fd < 0) throw std::runtime_error("cannot open the lock of " + cache.string());
        while (::flock(m_fd, LOCK_EX) != 0) {
            if (errno != EINTR) {
                ::close(m_fd);
                throw std::runtime_error("cannot lock " + cache.string());
            }
        }
    }
    ~CacheLock() { ::close(m_fd); }
    CacheLock(const CacheLock&) = delete;
    CacheLock& operator=(const CacheLock&) = delete;

private:
    int m_fd;
};

}  // namespace spoken_detail

inline const SpokenSentences& spokenSentences(const std::filesystem::path& fixtureScript) {
    static const SpokenSentences spoken = [&] {
        std::string recipe = spoken_detail::fileText(fixtureScript) + "\n1\n";
        for (const auto& text : spokenSentenceTexts()) recipe += text + "\n";
        const auto cache = std::filesystem::temp_directory_path() /
                           ("tovrin-spoken-sentences-" + std::to_string(::getuid()) + "-" +
                            std::to_string(std::hash<std::string>{}(recipe)));
        std::error_code error;
        auto status = std::filesystem::symlink_status(cache, error);
        std::optional<spoken_detail::CacheLock> making;
        if (status.type() == std::filesystem::file_type::not_found) {
            making.emplace(cache);
            status = std::filesystem::symlink_status(cache, error);  // made while this process waited?
        }
        if (status.type() == std::filesystem::file_type::not_found) {
            try {
                spoken_detail::make(fixtureScript, cache);
            } catch (const std::filesystem::filesystem_error&) {
                // Another process renamed its folder into place first.
                if (!std::filesystem::is_directory(std::filesystem::symlink_status(cache))) throw;
            }
        } else if (status.type() != std::filesystem::file_type::directory) {
            throw std::runtime_error(cache.string() + " is not a folder");
        }
        return spoken_detail::load(cache);
    }();
    return spoken;
}

// The first seconds of the file as a WAV in folder, with the sentences that end by then.
inline SpokenSentences spokenPrefix(const SpokenSentences& spoken, double seconds, const std::filesystem::path& folder) {
    SpokenSentences prefix;
    prefix.file = folder / "sentences-prefix.wav";
    const long samples = std::lround(seconds * spoken_detail::kRate);
    spoken_detail::runOrThrow("sox -R " + spoken_detail::quoted(spoken.file.string()) + " " +
                              spoken_detail::quoted(prefix.file.string()) + " trim 0 " + std::to_string(samples) + "s");
    prefix.durationSeconds = static_cast<double>(spoken_detail::sampleCount(prefix.file)) / spoken_detail::kRate;
    for (const auto& s : spoken.sentences) {
        if (s.endSeconds <= prefix.durationSeconds) prefix.sentences.push_back(s);
    }
    return prefix;
}

inline std::vector<std::string> spokenWords(const std::string& text) {
    std::istringstream in(text);
    return {std::istream_iterator<std::string>(in), {}};
}

// Word-level edit distance over the reference's word count.
inline double wordErrorRate(const std::string& reference, const std::string& hypothesis) {
    const auto ref = spokenWords(reference);
    const auto hyp = spokenWords(hypothesis);
    if (ref.empty()) return hyp.empty() ? 0.0 : 1.0;
    std::vector<std::size_t> row(hyp.size() + 1), next(hyp.size() + 1);
    for (std::size_t j = 0; j <= hyp.size(); ++j) row[j] = j;
    for (std::size_t i = 1; i <= ref.size(); ++i) {
        next[0] = i;
        for (std::size_t j = 1; j <= hyp.size(); ++j) {
            next[j] = std::min({row[j] + 1, next[j - 1] + 1, row[j - 1] + (ref[i - 1] == hyp[j - 1] ? 0 : 1)});
        }
        std::swap(row, next);
    }
    return static_cast<double>(row[hyp.size()]) / static_cast<double>(ref.size());
}

}  // namespace tovrin::test
