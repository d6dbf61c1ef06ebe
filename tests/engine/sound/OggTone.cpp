/*
 * Encodes a generated sine through FFmpeg's libvorbis encoder and muxes it into an Ogg file. Each
 * step runs only while ok holds, so a failure after the setup falls through to the one cleanup at
 * the end.
 */
#include "OggTone.h"

#include <algorithm>
#include <cmath>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

bool writeOggTone(const std::string& path, double seconds, const std::map<std::string, std::string>& comments, int rate)
{
    const AVCodec* codec = avcodec_find_encoder_by_name("libvorbis");
    AVFormatContext* out = nullptr;
    if (!codec || avformat_alloc_output_context2(&out, nullptr, "ogg", path.c_str()) < 0)
        return false;
    AVCodecContext* enc = avcodec_alloc_context3(codec);
    AVStream* stream = avformat_new_stream(out, nullptr);
    AVFrame* frame = av_frame_alloc();
    AVPacket* packet = av_packet_alloc();
    bool ok = enc && stream && frame && packet;
    if (ok) {
        enc->sample_rate = rate;
        av_channel_layout_default(&enc->ch_layout, 1);
        enc->sample_fmt = AV_SAMPLE_FMT_FLTP;
        enc->time_base = {1, rate};
        // Selects quality instead of bit rate; global_quality is in lambda units, so the value
        // below means quality -1.
        enc->flags |= AV_CODEC_FLAG_QSCALE;
        enc->global_quality = -FF_QP2LAMBDA;
        // Must precede avformat_write_header, as the comments go out with the stream's headers.
        for (const auto& [key, value] : comments)
            av_dict_set(&stream->metadata, key.c_str(), value.c_str(), 0);
        ok = avcodec_open2(enc, codec, nullptr) >= 0 && avcodec_parameters_from_context(stream->codecpar, enc) >= 0
             && avio_open(&out->pb, path.c_str(), AVIO_FLAG_WRITE) >= 0 && avformat_write_header(out, nullptr) >= 0;
    }
    // Empties the encoder until it wants more input or has ended; one frame may yield no packet or
    // several.
    const auto drain = [&] {
        while (avcodec_receive_packet(enc, packet) == 0) {
            // The muxer may have changed the stream's time base when writing the header.
            av_packet_rescale_ts(packet, enc->time_base, stream->time_base);
            packet->stream_index = stream->index;
            av_interleaved_write_frame(out, packet);
        }
    };
    const int64_t total = int64_t(seconds * rate);
    const int step = ok && enc->frame_size > 0 ? enc->frame_size : 1024;
    for (int64_t at = 0; ok && at < total; at += step) {
        // The last frame may be short: 0.5 s at 22050 is 11025 samples, so steps of 64 would leave
        // 17.
        frame->nb_samples = int(std::min<int64_t>(step, total - at));
        frame->format = AV_SAMPLE_FMT_FLTP;
        frame->sample_rate = rate;
        av_channel_layout_default(&frame->ch_layout, 1);
        ok = av_frame_get_buffer(frame, 0) >= 0;
        auto* samples = reinterpret_cast<float*>(frame->data[0]);
        for (int i = 0; ok && i < frame->nb_samples; ++i)
            samples[i] = float(0.5 * std::sin(2 * M_PI * 1000.0 * double(at + i) / rate));
        frame->pts = at;
        ok = ok && avcodec_send_frame(enc, frame) >= 0;
        // Also resets the frame's fields, hence their setting anew on each pass.
        av_frame_unref(frame);
        drain();
    }
    if (ok) {
        // A null frame flushes the packets still held back, which must precede the trailer.
        avcodec_send_frame(enc, nullptr);
        drain();
        ok = av_write_trailer(out) >= 0;
    }
    if (out && out->pb)
        avio_closep(&out->pb);
    av_packet_free(&packet);
    av_frame_free(&frame);
    avcodec_free_context(&enc);
    avformat_free_context(out);
    return ok;
}
