// tovrin-dev export chapters FILE --chapters CHAPTERS.json
//   Gives FILE a chapter track in place with the audio chapter writer, then
//   prints what libavformat reads back: {"file", "duration", "streams":
//   [{"index", "type", "codec", "tag", "enabled"}], "chapters": [{"title",
//   "start", "end"}], "chapterTrack": {"stream", "enabled", "samples":
//   [{"bytes" (hex), "start", "duration", "matchesBuilder"}]} | null}.
//   CHAPTERS.json is [{"title", "start", "duration"}] in seconds. A failure
//   exits 1 with "<case>: <message>" on standard error ("cannotWrite: …",
//   "noAudioTrack", "mediaRead: …", "cancelled", "failure: …").
#include "command_registry.h"

#include "Tovrin/clipexport/worker/audio_chapter_writer.h"
#include "Tovrin/mergerender/merge_render_errors.h"

#include <QByteArray>

#include <string>
#include <vector>

using namespace tovrin;
using namespace tovrin::dev;

namespace {

using Writer = AudioChapterWriter;

// Writes the requested chapters into an audio file, reads the file again and prints both the
// result and how its chapter samples compare with the builder's bytes. The chapter list is parsed
// in full before the writer is called, so a malformed list leaves the audio file untouched. Only
// the shape and types are checked here; an empty list or unusual times go on to the writer. Errors
// from writing or reading back become CommandErrors that begin with the name of their case.
std::vector<Writer::Chapter> chaptersFromFile(const std::string& path) {
    const Json list = readJsonFile(path);
    if (!list.is_array()) throw CommandError(path + " is not a list of chapters");
    std::vector<Writer::Chapter> chapters;
    for (const auto& item : list) {
        // The order of the tests matters: item is const, so a key may be looked up with [] only
        // after contains has found it.
        if (!item.is_object() || !item.contains("title") || !item["title"].is_string() || !item.contains("start") ||
            !item["start"].is_number() || !item.contains("duration") || !item["duration"].is_number())
            throw CommandError(path + ": each chapter is {\"title\": text, \"start\": seconds, \"duration\": seconds}");
        chapters.push_back(
            {item["title"].get<std::string>(), item["start"].get<double>(), item["duration"].get<double>()});
    }
    return chapters;
}

// fromRawData borrows the bytes without copying, which is enough because toHex builds its own text
// within the same expression. The explicit size keeps zero bytes: 00 02 48 69 becomes "00024869".
std::string hexOfBytes(const std::string& bytes) {
    return QByteArray::fromRawData(bytes.data(), static_cast<qsizetype>(bytes.size())).toHex().toStdString();
}

Json readBackJson(const std::string& file, const Writer::ReadBack& back, const std::vector<Writer::Chapter>& chapters) {
    Json streams = Json::array();
    for (const auto& s : back.streams)
        streams.push_back(
            {{"index", s.index}, {"type", s.type}, {"codec", s.codec}, {"tag", s.tag}, {"enabled", s.enabled}});
    Json chapterList = Json::array();
    for (const auto& c : back.chapters) chapterList.push_back({{"title", c.title}, {"start", c.start}, {"end", c.end}});
    // Stays null when the read-back found no chapter track, which tells that case apart from a
    // track with an empty sample list.
    Json track = nullptr;
    if (back.chapterTrack) {
        Json samples = Json::array();
        for (std::size_t i = 0; i < back.chapterSamples.size(); ++i) {
            // Samples and requested chapters are paired by position. A sample beyond the requested
            // list gets false instead of an index past its end, while a missing sample shows only
            // as a shorter list: three chapters and two samples print two entries. Just the bytes
            // are compared; start and duration are printed for the reader to judge.
            const auto& sample = back.chapterSamples[i];
            // The bytes our own builder makes for the chapter given at this place.
            const bool matches = i < chapters.size() &&
                                 Writer::makeChapterSample(chapters[i].title, std::nullopt, 0, 0).bytes == sample.bytes;
            samples.push_back({{"bytes", hexOfBytes(sample.bytes)},
                               {"start", sample.start},
                               {"duration", sample.duration},
                               {"matchesBuilder", matches}});
        }
        // The track number is used as a position in back.streams, so that list must hold the
        // streams in index order with none left out.
        track = {{"stream", *back.chapterTrack},
                 {"enabled", back.streams[static_cast<std::size_t>(*back.chapterTrack)].enabled},
                 {"samples", samples}};
    }
    return {{"file", file}, {"duration", back.duration}, {"streams", streams}, {"chapters", chapterList},
            {"chapterTrack", track}};
}

TOVRIN_DEV_COMMAND("export chapters",
                   "Add the chapters of --chapters FILE.json ([{title, start, duration}]) to the audio file FILE in "
                   "place, then print its streams, chapters and chapter track as libavformat reads them back",
                   {}, [](Arguments& a) {
                       const std::string file = a.positional(1, "export chapters FILE --chapters FILE.json")[0];
                       const auto chapters = chaptersFromFile(a.required("chapters"));
                       try {
                           // The read-back must follow the finished write, since it takes the
                           // file's path and reports what is stored there.
                           Writer::addChapters(chapters, file);
                           printJson(readBackJson(file, Writer::readBack(file), chapters));
                       } catch (const Writer::WriteError& e) {
                           // Of the writer's own errors, noAudioTrack prints as the bare word and
                           // the other kinds as cannotWrite with their message. Other standard
                           // exceptions, from either call, get their case name from
                           // mergeFailureCaseName below.
                           if (e.kind == Writer::WriteError::Case::noAudioTrack) throw CommandError("noAudioTrack");
                           throw CommandError(std::string("cannotWrite: ") + e.what());
                       } catch (const std::exception& e) {
                           throw CommandError(mergeFailureCaseName(e) + ": " + e.what());
                       }
                       return 0;
                   });

}  // namespace
