#pragma once
// Transcript-like text for benchmarks: distinct pronounceable words (so the
// porter stemmer keeps them apart) drawn from a Zipf-distributed vocabulary.
//
//   GeneratedSentences sentences(11);
//   sentences.next();               // "kalo mi kaner tu ..." (6 to 16 words)
//   generatedWord(0);               // the most common word

#include <random>
#include <string>
#include <vector>

namespace tovrin::bench {

inline constexpr int kGeneratedVocabulary = 20000;

// The word of a vocabulary rank (0 is the most common).
inline std::string generatedWord(int rank) {
    static const char* syllables[] = {"ka", "lo", "mi", "ner", "tu", "pa", "ros", "vi", "den", "su", "gal", "fo"};
    std::string out;
    int n = rank + 12;
    while (n > 0) {
        out += syllables[n % 12];
        n /= 12;
    }
    return out;
}

class GeneratedSentences {
public:
    explicit GeneratedSentences(unsigned seed) : m_random(seed) {
        std::vector<double> weights(kGeneratedVocabulary);
        for (int i = 0; i < kGeneratedVocabulary; ++i) weights[i] = 1.0 / (i + 1);  // Zipf, s = 1
        m_words = std::discrete_distribution<int>(weights.begin(), weights.end());
    }
    // minWords to maxWords words joined by single spaces.
    std::string next(int minWords = 6, int maxWords = 16) {
        const int length = std::uniform_int_distribution<int>(minWords, maxWords)(m_random);
        std::string text;
        for (int i = 0; i < length; ++i) {
            if (i) text += ' ';
            text += generatedWord(m_words(m_random));
        }
        return text;
    }

private:
    std::mt19937 m_random;
    std::discrete_distribution<int> m_words;
};

}  // namespace tovrin::bench
