#pragma once
// WordPiece, as BERT-style sentence encoders expect their input ids: the text
// split at white space and punctuation, optionally lower-cased and stripped of
// accents, then each word cut greedily into the longest vocabulary pieces, a
// continuing piece spelled "##piece". A word with no such cut is the unknown
// token. Every token keeps its UTF-16 range in the text it came from.
//
//   auto tokenizer = WordPieceTokenizer::make(vocabText, options);   // vocab.txt: one token a line
//   auto tokens = tokenizer.tokenize(u"Hello, world", 128);           // [CLS] hello , world [SEP]

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace tovrin {

struct WordPieceOptions {
    bool lowercase = true;
    bool stripAccents = true;
    std::string unknownToken = "[UNK]";
    std::string classToken = "[CLS]";
    std::string separatorToken = "[SEP]";
    std::size_t maximumWordLength = 100;  // code points; a longer word is unknown
};

struct WordPieceToken {
    std::int64_t id = 0;
    std::int64_t location = 0;  // UTF-16 code units
    std::int64_t length = 0;
    friend bool operator==(const WordPieceToken&, const WordPieceToken&) = default;
};

class WordPieceTokenizer {
public:
    // The id of a token is its 0-based line in the vocabulary; the first of
    // repeated lines wins. Throws std::invalid_argument naming a special token
    // the vocabulary lacks.
    static WordPieceTokenizer make(std::string_view vocabulary, WordPieceOptions options);

    // [CLS], the pieces, [SEP]: at most maximumTokens in all (at least 2), the
    // pieces past that are dropped.
    std::vector<WordPieceToken> tokenize(std::u16string_view text, std::size_t maximumTokens) const;

    std::int64_t vocabularySize() const { return m_size; }

private:
    const std::int64_t* find(const std::string& piece) const;

    std::unordered_map<std::string, std::int64_t> m_ids;
    WordPieceOptions m_options;
    std::int64_t m_size = 0;
    std::int64_t m_unknown = 0;
    std::int64_t m_class = 0;
    std::int64_t m_separator = 0;
};

}  // namespace tovrin
