/*
 * Filters libav log messages by severity, strips their line ends and hands them to the speech
 * logger, and turns libav error codes into text.
 */
#include "Tovrin/transcription/detail/ffmpeg_support.h"

#include "Tovrin/transcription/detail/speech_logging.h"

#include <cstdarg>
#include <cstdio>
#include <mutex>

namespace tovrin::detail {
namespace {

std::mutex g_ffmpegLogLock;  // guards the line prefix state av_log_format_line keeps

void forwardFFmpegLog(void* object, int level, const char* format, va_list args) {
    // FFmpeg's level numbers fall as severity rises, so this drops info and debug output.
    if (level > AV_LOG_WARNING) return;
    char line[1024];
    int printPrefix = 1;
    {
        std::lock_guard lock(g_ffmpegLogLock);
        av_log_format_line2(object, level, format, args, line, sizeof line, &printPrefix);
    }
    // Messages usually end in a newline; one that holds nothing else comes out empty and is
    // dropped below.
    std::string text(line);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    if (text.empty()) return;
    speechLogger().write(level <= AV_LOG_ERROR ? LogLevel::error : LogLevel::notice, "ffmpeg: " + text);
}

}  // namespace

void routeFFmpegLogging() {
    static std::once_flag once;
    std::call_once(once, [] { av_log_set_callback(forwardFFmpegLog); });
}

std::string ffmpegErrorText(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

}  // namespace tovrin::detail
