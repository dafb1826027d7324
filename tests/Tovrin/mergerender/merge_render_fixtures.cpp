#include "tests/Tovrin/mergerender/merge_render_fixtures.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libswscale/swscale.h>
}

#include <cstdio>
#include <memory>

namespace tovrin::test {
namespace {

struct Decoder {
    ffmpeg::MediaInput input;
    int stream = -1;
    std::unique_ptr<AVCodecContext, ffmpeg::CodecContextDeleter> codec;

    Decoder(const std::filesystem::path& path, AVMediaType type) : input(ffmpeg::openMediaInput(path)) {
        if (!input) return;
        const auto tracks = ffmpeg::mediaTracks(input.get());
        const auto want = type == AVMEDIA_TYPE_VIDEO ? MediaTrack::Type::video : MediaTrack::Type::audio;
        for (std::size_t i = 0; i < tracks.size() && stream < 0; ++i)
            if (tracks[i].type == want) stream = static_cast<int>(i);
        if (stream < 0) return;
        const AVCodec* decoder = avcodec_find_decoder(input->streams[stream]->codecpar->codec_id);
        codec.reset(avcodec_alloc_context3(decoder));
        avcodec_parameters_to_context(codec.get(), input->streams[stream]->codecpar);
        codec->pkt_timebase = input->streams[stream]->time_base;
        if (avcodec_open2(codec.get(), decoder, nullptr) < 0) codec.reset();
    }

    template <typename Take>
    void each(Take take) {
        if (!codec) return;
        std::unique_ptr<AVPacket, ffmpeg::PacketDeleter> packet(av_packet_alloc());
        std::unique_ptr<AVFrame, ffmpeg::FrameDeleter> frame(av_frame_alloc());
        auto receive = [&] {
            while (avcodec_receive_frame(codec.get(), frame.get()) >= 0) {
                take(*frame);
                av_frame_unref(frame.get());
            }
        };
        while (av_read_frame(input.get(), packet.get()) >= 0) {
            if (packet->stream_index == stream) avcodec_send_packet(codec.get(), packet.get());
            av_packet_unref(packet.get());
            receive();
        }
        avcodec_send_packet(codec.get(), nullptr);
        receive();
    }
};

}  // namespace

DecodedVideo decodeVideo(const std::filesystem::path& path) {
    DecodedVideo video;
    Decoder decoder(path, AVMEDIA_TYPE_VIDEO);
    if (!decoder.codec) {
        ADD_FAILURE() << "no video to decode in " << path;
        return video;
    }
    video.timeBase = decoder.input->streams[decoder.stream]->time_base;
    decoder.each([&](const AVFrame& f) {
        DecodedFrame out;
        out.pts = f.best_effort_timestamp;
        out.seconds = static_cast<double>(out.pts) * av_q2d(video.timeBase);
        out.width = f.width;
        out.height = f.height;
        const int cw = (f.width + 1) / 2;
        const int ch = (f.height + 1) / 2;
        out.y.resize(static_cast<size_t>(f.width) * f.height);
        out.u.resize(static_cast<size_t>(cw) * ch);
        out.v.resize(static_cast<size_t>(cw) * ch);
        std::uint8_t* planes[4] = {out.y.data(), out.u.data(), out.v.data(), nullptr};
        int strides[4] = {f.width, cw, cw, 0};
        SwsContext* sws = sws_getContext(f.width, f.height, static_cast<AVPixelFormat>(f.format), f.width, f.height,
                                         AV_PIX_FMT_YUV420P, SWS_POINT, nullptr, nullptr, nullptr);
        sws_scale(sws, f.data, f.linesize, 0, f.height, planes, strides);
        sws_freeContext(sws);
        video.frames.push_back(std::move(out));
    });
    return video;
}

std::vector<float> decodeAudio(const std::filesystem::path& path) {
    std::vector<float> samples;
    Decoder decoder(path, AVMEDIA_TYPE_AUDIO);
    if (!decoder.codec) return samples;
    SwrContext* swr = nullptr;
    AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
    decoder.each([&](const AVFrame& f) {
        if (!swr) {
            swr_alloc_set_opts2(&swr, &stereo, AV_SAMPLE_FMT_FLT, 48000, const_cast<AVChannelLayout*>(&f.ch_layout), static_cast<AVSampleFormat>(f.format),
                                f.sample_rate, 0, nullptr);
            swr_init(swr);
        }
        const int capacity = swr_get_out_samples(swr, f.nb_samples);
        std::vector<float> out(static_cast<size_t>(capacity) * 2);
        std::uint8_t* planes[1] = {reinterpret_cast<std::uint8_t*>(out.data())};
        const int n = swr_convert(swr, planes, capacity, const_cast<const std::uint8_t**>(f.extended_data), f.nb_samples);
        samples.insert(samples.end(), out.begin(), out.begin() + std::max(n, 0) * 2);
    });
    swr_free(&swr);
    return samples;
}

Json probeStreams(const std::filesystem::path& path) {
    const std::string command = "ffprobe -v error -show_streams -of json " + quoted(path.string());
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return nullptr;
    std::string text;
    char buffer[4096];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) text.append(buffer, n);
    if (::pclose(pipe) != 0) return nullptr;
    try {
        return json::parse(text)["streams"];
    } catch (const std::exception&) {
        return nullptr;
    }
}

Pattern readPattern(const DecodedFrame& frame) {
    auto lit = [&](int bx, int by) {
        int sum = 0;
        for (int y = by * 8 + 2; y < by * 8 + 6; ++y)
            for (int x = bx * 8 + 2; x < bx * 8 + 6; ++x) sum += frame.lumaAt(x, y);
        return sum / 16 > 128;
    };
    Pattern pattern{0, 0, lit(0, 3)};
    for (int bit = 0; bit < 16; ++bit)
        if (lit(bit % 8, bit / 8)) pattern.index |= std::int64_t{1} << bit;
    for (int bit = 0; bit < 8; ++bit)
        if (lit(bit, 2)) pattern.source |= 1 << bit;
    return pattern;
}

}  // namespace tovrin::test
