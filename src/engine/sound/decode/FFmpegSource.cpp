#include "engine/sound/decode/FFmpegSource.h"

#include <algorithm>
#include <cstring>
#include <utility>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/intreadwrite.h>
#include <libswresample/swresample.h>
}

#include "engine/sound/HlsStream.h"
#include "engine/sound/Log.h"
#include "engine/sound/decode/AudioEnd.h"
#include "engine/sound/decode/Demuxer.h"
#include "engine/sound/decode/HlsInput.h"

namespace snd {

namespace {

// What a stream's comments name as playing: "Artist - Title", or the one
// of the two it has.
std::string songOf(const AVDictionary* comments)
{
    const AVDictionaryEntry* artist = av_dict_get(comments, "ARTIST", nullptr, 0);
    const AVDictionaryEntry* title = av_dict_get(comments, "TITLE", nullptr, 0);
    const std::string a = artist && artist->value ? artist->value : "";
    const std::string t = title && title->value ? title->value : "";
    if (a.empty() || t.empty())
        return a + t;
    return a + " - " + t;
}

constexpr int kPreRollMs = 100;  // decoded before a seek target, then dropped
// Frames converted at a time, however many a packet holds (a WAV file
// claiming 1 Hz makes packets of hours).
constexpr int kMaxOut = 8192;
constexpr int kMaxChannels = 64;  // as many as the converter takes
// FFmpeg's Musepack decoder gives its synthesis filter's delay first.
constexpr int64_t kMusepackDelay = 481;

bool isMpegAudio(AVCodecID id)
{
    return id == AV_CODEC_ID_MP1 || id == AV_CODEC_ID_MP2 || id == AV_CODEC_ID_MP3;
}

// The WMA decoder yields nothing for the first frame of a stream (it only
// primes the overlap), so the header's length is one frame long.
int64_t wmaFrameLength(int rate)
{
    if (rate <= 16000)
        return 512;
    if (rate <= 22050)
        return 1024;
    return 2048;
}

// A Musepack SV8 stream's own sample count, less its leading silence, from
// the stream header at the start of the bytes; -1 without one. FFmpeg
// gives the length only in whole blocks of 64 frames (1.67 s at 44.1 kHz).
int64_t musepackSamples(ByteStream& bytes)
{
    constexpr int kLook = 64 * 1024;  // the header leads; a tag may stand before it
    std::vector<uint8_t> head(kLook);
    int got = 0;
    while (got < kLook) {
        const int n = bytes.read(head.data() + got, kLook - got);
        if (n <= 0)
            break;
        got += n;
    }
    const uint8_t* end = head.data() + got;
    static const uint8_t kMagic[] = {'M', 'P', 'C', 'K'};
    const uint8_t* at = std::search(static_cast<const uint8_t*>(head.data()), end, kMagic, kMagic + 4);
    if (at == end)
        return -1;
    at += 4;
    // A number of 7 bits a byte, the high bit saying more follow.
    const auto number = [&](const uint8_t*& p) -> int64_t {
        int64_t value = 0;
        for (int i = 0; i < 9 && p < end; ++i) {
            const uint8_t b = *p++;
            value = value << 7 | (b & 0x7f);
            if (!(b & 0x80))
                return value;
        }
        return -1;
    };
    // Packets: a two-letter key and a size that counts key and size too.
    while (end - at >= 3) {
        const uint8_t* p = at + 2;
        const int64_t size = number(p);
        if (size < 3 || size > end - at)
            return -1;
        if (at[0] == 'S' && at[1] == 'H') {
            p += 5;  // check sum, version
            const int64_t samples = number(p);
            const int64_t silence = number(p);
            if (p > at + size || samples < 0 || silence < 0 || silence > samples)
                return -1;
            return samples - silence;
        }
        if (at[0] == 'A' && at[1] == 'P')
            return -1;  // audio before any header
        at += size;
    }
    return -1;
}

}  // namespace

FFmpegSource::FFmpegSource(std::unique_ptr<ByteStream> bytes)
{
    FBytes = std::move(bytes);
}

FFmpegSource::~FFmpegSource()
{
    av_packet_free(&FPacket);
    av_frame_free(&FFrame);
    swr_free(&FSwr);
    avcodec_free_context(&FCodec);
    avformat_close_input(&FFormat);
    if (FIo) {
        av_freep(&FIo->buffer);
        avio_context_free(&FIo);
    }
}

std::unique_ptr<FFmpegSource> FFmpegSource::open(std::unique_ptr<ByteStream> bytes, Formats formats)
{
    if (!bytes)
        return nullptr;
    if (!bytes->streamed())
        bytes = cutAtAudioEnd(std::move(bytes));
    std::unique_ptr<FFmpegSource> source(new FFmpegSource(std::move(bytes)));
    if (!source->init(formats))
        return nullptr;
    return source;
}

std::unique_ptr<FFmpegSource> FFmpegSource::openHls(std::unique_ptr<HlsStream> stream)
{
    if (!stream || !hlsFormat())
        return nullptr;
    HlsStream& hls = *stream;
    std::unique_ptr<FFmpegSource> source(new FFmpegSource(std::move(stream)));
    if (!source->init(Formats::Any, &hls))
        return nullptr;
    return source;
}

bool FFmpegSource::init(Formats formats, HlsStream* hls)
{
    Demuxer demuxer;
    int score = AVPROBE_SCORE_MAX;
    if (hls ? !demuxer.open(*FBytes, hlsFormat(), nullptr, hls) : !demuxer.open(*FBytes, nullptr, &score))
        return false;
    const char* name = demuxer.format->iformat->name;
    writeLog(LogRoom::Decode, LogLevel::Debug, "FFmpeg reads the bytes as %s (score %d)", name, score);
    // A weak guess is how random bytes get "decoded" as noise.
    if (score < AVPROBE_SCORE_RETRY)
        return false;
    // Tracker modules are opened as music, not as streams.
    if (std::strcmp(name, "libopenmpt") == 0)
        return false;
    if (formats == Formats::WmaOnly && std::strncmp(name, "asf", 3) != 0)
        return false;
    FFormat = std::exchange(demuxer.format, nullptr);
    FIo = std::exchange(demuxer.io, nullptr);

    // Over the network every byte read here is a wait before the first
    // sound; the headers of an audio stream say all that is needed.
    if (FBytes->streamed())
        FFormat->max_analyze_duration = AV_TIME_BASE / 5;
    if (avformat_find_stream_info(FFormat, nullptr) < 0)
        return false;
    const AVCodec* codec = nullptr;
    FStream = av_find_best_stream(FFormat, AVMEDIA_TYPE_AUDIO, -1, -1, &codec, 0);
    if (FStream < 0 || !codec)
        return false;
    for (unsigned i = 0; i < FFormat->nb_streams; ++i)
        FFormat->streams[i]->discard = int(i) == FStream ? AVDISCARD_DEFAULT : AVDISCARD_ALL;
    AVStream* stream = FFormat->streams[FStream];
    FCodec = avcodec_alloc_context3(codec);
    if (!FCodec || avcodec_parameters_to_context(FCodec, stream->codecpar) < 0)
        return false;
    FCodec->pkt_timebase = stream->time_base;
    if (avcodec_open2(FCodec, codec, nullptr) < 0)
        return false;
    FRate = FCodec->sample_rate;
    FChannels = FCodec->ch_layout.nb_channels;
    if (FRate <= 0 || FRate > 768000 || FChannels <= 0 || FChannels > kMaxChannels)
        return false;
    FFrame = av_frame_alloc();
    FPacket = av_packet_alloc();
    if (!FFrame || !FPacket)
        return false;
    FPending.resize(size_t(kMaxOut) * 2);

    FMpeg = isMpegAudio(FCodec->codec_id);
    if (!(FMpeg && scanMpeg())) {
        FMpeg = false;
        if (stream->duration != AV_NOPTS_VALUE && stream->duration > 0)
            FLength = av_rescale_q(stream->duration, stream->time_base, AVRational{1, FRate});
        else if (FFormat->duration != AV_NOPTS_VALUE && FFormat->duration > 0)
            FLength = av_rescale(FFormat->duration, FRate, AV_TIME_BASE);
        if (FLength > 0 && (FCodec->codec_id == AV_CODEC_ID_WMAV1 || FCodec->codec_id == AV_CODEC_ID_WMAV2))
            FLength = std::max<int64_t>(0, FLength - wmaFrameLength(FRate));
        if (!FBytes->streamed())
            exactLength();
        // An MP4 file's edit list gives the length without the encoder's
        // priming (which the demuxer has the decoder drop) and padding
        // (which the decoder still gives: cut here).
        FTrimEnd = FLength > 0 && std::strncmp(name, "mov,", 4) == 0;
    }

    // A stream says what plays from its comments, and a chained Ogg stream
    // anew with each part.
    FCommentsTell = FBytes->streamed();
    if (FCommentsTell)
        noteComments(stream->metadata);

    // Something that opens but never yields a sample is no audio file.
    if (!decodeMore())
        return false;
    return true;
}

// Where the container's length is not the decoder's: an Ogg Opus length
// counts the pre-skip the decoder drops; a Musepack one is cut to whole
// blocks; a bare stream (ADTS AAC) has only a guess from the bit rate, so
// its packets are counted.
void FFmpegSource::exactLength()
{
    const AVStream* stream = FFormat->streams[FStream];
    if (FCodec->codec_id == AV_CODEC_ID_OPUS && std::strcmp(FFormat->iformat->name, "ogg") == 0) {
        if (FLength > 0 && stream->codecpar->initial_padding > 0)
            FLength = std::max<int64_t>(0, FLength - stream->codecpar->initial_padding);
        return;
    }
    if (FCodec->codec_id == AV_CODEC_ID_MUSEPACK8) {
        // FFmpeg's seek table of such a stream leads nowhere past its first
        // entry, and its timestamps are as coarse as its length.
        FSeekFromStart = true;
        FNextSample = -kMusepackDelay;
        if (std::unique_ptr<ByteStream> second = FBytes->reopen()) {
            if (const int64_t samples = musepackSamples(*second); samples >= 0)
                FLength = samples;
        }
        return;
    }
    if (FFormat->duration_estimation_method == AVFMT_DURATION_FROM_BITRATE)
        countPackets();
}

// Every packet's length summed on a second reader, no decoding.
void FFmpegSource::countPackets()
{
    std::unique_ptr<ByteStream> second = FBytes->reopen();
    if (!second)
        return;
    Demuxer demuxer;
    if (!demuxer.open(*second, FFormat->iformat, nullptr))
        return;
    if (avformat_find_stream_info(demuxer.format, nullptr) < 0 || FStream >= int(demuxer.format->nb_streams))
        return;
    for (unsigned i = 0; i < demuxer.format->nb_streams; ++i)
        demuxer.format->streams[i]->discard = int(i) == FStream ? AVDISCARD_DEFAULT : AVDISCARD_ALL;
    const AVRational timeBase = demuxer.format->streams[FStream]->time_base;
    AVPacket* packet = av_packet_alloc();
    if (!packet)
        return;
    int64_t frames = 0;
    bool whole = true;
    while (av_read_frame(demuxer.format, packet) >= 0) {
        if (packet->stream_index == FStream) {
            if (packet->duration > 0)
                frames += av_rescale_q(packet->duration, timeBase, AVRational{1, FRate});
            else
                whole = false;
        }
        av_packet_unref(packet);
    }
    av_packet_free(&packet);
    if (whole && frames > 0)
        FLength = frames;
}

// Reads every packet once (no decoding) on a second reader: gives the exact
// sample count, encoder delay and padding included, and the seek index.
bool FFmpegSource::scanMpeg()
{
    std::unique_ptr<ByteStream> second = FBytes->reopen();
    if (!second)
        return false;
    Demuxer demuxer;
    if (!demuxer.open(*second, FFormat->iformat, nullptr))
        return false;
    if (avformat_find_stream_info(demuxer.format, nullptr) < 0)
        return false;
    if (FStream >= int(demuxer.format->nb_streams))
        return false;
    for (unsigned i = 0; i < demuxer.format->nb_streams; ++i)
        demuxer.format->streams[i]->discard = int(i) == FStream ? AVDISCARD_DEFAULT : AVDISCARD_ALL;
    const int frameSize = FCodec->frame_size > 0 ? FCodec->frame_size : 1152;
    const AVRational timeBase = demuxer.format->streams[FStream]->time_base;

    AVPacket* packet = av_packet_alloc();
    int64_t raw = 0;
    int64_t skip = 0;
    int64_t discard = 0;
    FIndex.clear();
    while (av_read_frame(demuxer.format, packet) >= 0) {
        if (packet->stream_index == FStream) {
            if (packet->pos >= 0)
                FIndex.push_back({packet->pos, raw});
            raw += packet->duration > 0 ? av_rescale_q(packet->duration, timeBase, AVRational{1, FRate}) : frameSize;
            size_t size = 0;
            if (const uint8_t* side = av_packet_get_side_data(packet, AV_PKT_DATA_SKIP_SAMPLES, &size);
                side && size >= 10) {
                skip += AV_RL32(side);
                discard += AV_RL32(side + 4);
            }
        }
        av_packet_unref(packet);
    }
    av_packet_free(&packet);
    if (FIndex.empty())
        return false;
    std::sort(FIndex.begin(), FIndex.end(), [](const IndexEntry& a, const IndexEntry& b) { return a.pos < b.pos; });
    FStartSkip = skip;
    FLength = std::max<int64_t>(0, raw - skip - discard);
    FPacketRaw = 0;
    return true;
}

void FFmpegSource::noteComments(const AVDictionary* comments)
{
    std::string song = songOf(comments);
    std::lock_guard lk(FTagLock);
    FCommentSong = std::move(song);
    FCommented = true;
}

bool FFmpegSource::tags(StreamTags& out) const
{
    const bool told = ByteSource::tags(out);
    std::lock_guard lk(FTagLock);
    if (!FCommented || (FCommentSong.empty() && !out.title.empty()))
        return told;
    out.title = FCommentSong;
    return true;
}

int64_t FFmpegSource::rawStartOf(int64_t pos) const
{
    auto it =
        std::lower_bound(FIndex.begin(), FIndex.end(), pos, [](const IndexEntry& e, int64_t p) { return e.pos < p; });
    if (it == FIndex.end() || it->pos != pos)
        return -1;
    return it->raw;
}

// Converts the frame's sample format and channels to stereo float at its
// own rate: the channel converts the rate, as for every source.
bool FFmpegSource::setupConverter()
{
    swr_free(&FSwr);
    AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
    AVChannelLayout in{};
    if (FFrame->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC || FFrame->ch_layout.nb_channels <= 0)
        av_channel_layout_default(&in, std::max(1, FFrame->ch_layout.nb_channels));
    else if (av_channel_layout_copy(&in, &FFrame->ch_layout) < 0)
        return false;
    const int rc = swr_alloc_set_opts2(&FSwr, &stereo, AV_SAMPLE_FMT_FLT, FFrame->sample_rate, &in,
                                       AVSampleFormat(FFrame->format), FFrame->sample_rate, 0, nullptr);
    const bool mono = in.nb_channels == 1;
    av_channel_layout_uninit(&in);
    if (rc < 0 || !FSwr)
        return false;
    if (mono) {
        // Mono at full level on both sides, not the -3 dB of a centre speaker.
        const double both[2] = {1.0, 1.0};
        swr_set_matrix(FSwr, both, 1);
    }
    if (swr_init(FSwr) < 0) {
        swr_free(&FSwr);
        return false;
    }
    FSwrRate = FFrame->sample_rate;
    FSwrFormat = FFrame->format;
    FSwrChannels = FFrame->ch_layout.nb_channels;
    return true;
}

// Takes the part of the frame just decoded that is wanted; false when
// none of it is.
bool FFmpegSource::takeFrame()
{
    const int n = FFrame->nb_samples;
    int64_t start;
    if (FMpeg && FPacketRaw >= 0) {
        start = FPacketRaw - FStartSkip;
        FPacketRaw += n;
    } else if (FFrame->best_effort_timestamp != AV_NOPTS_VALUE && !FSeekFromStart) {
        const AVStream* stream = FFormat->streams[FStream];
        int64_t ts = FFrame->best_effort_timestamp;
        if (stream->start_time != AV_NOPTS_VALUE)
            ts -= stream->start_time;
        start = av_rescale_q(ts, stream->time_base, AVRational{1, FRate});
    } else {
        start = FNextSample;
    }
    FNextSample = start + n;

    const int from = int(std::clamp<int64_t>(FDropUntil - start, 0, n));
    int to = n;
    if ((FMpeg || FSeekFromStart || FTrimEnd) && FLength >= 0)
        to = int(std::clamp<int64_t>(FLength - start, 0, n));  // encoder padding at the end
    const int channels = FFrame->ch_layout.nb_channels;
    if (to <= from || n <= 0 || FFrame->sample_rate <= 0 || channels <= 0 || channels > kMaxChannels)
        return false;
    if (!FSwr || FFrame->sample_rate != FSwrRate || FFrame->format != FSwrFormat || channels != FSwrChannels) {
        if (!setupConverter())
            return false;
    }
    FFrameFrom = from;
    FFrameTo = to;
    return true;
}

// Converts the next piece of the frame, at most kMaxOut frames, into
// FPending. At one rate the converter holds nothing back.
bool FFmpegSource::convertPiece()
{
    const auto format = AVSampleFormat(FFrame->format);
    const int bytesPer = av_get_bytes_per_sample(format);
    const bool planar = av_sample_fmt_is_planar(format);
    const int channels = FFrame->ch_layout.nb_channels;
    const uint8_t* in[kMaxChannels] = {};
    const int planes = planar ? channels : 1;
    for (int p = 0; p < planes; ++p)
        in[p] = FFrame->extended_data[p] + size_t(FFrameFrom) * size_t(bytesPer) * size_t(planar ? 1 : channels);
    const int count = std::min(FFrameTo - FFrameFrom, kMaxOut);
    FFrameFrom += count;
    uint8_t* out[1] = {reinterpret_cast<uint8_t*>(FPending.data())};
    FPendingFrames = std::max(0, swr_convert(FSwr, out, kMaxOut, in, count));
    FPendingRead = 0;
    FPendingRate = FSwrRate;
    return FPendingFrames > 0;
}

// Decodes until some frames are pending; false at the end of the sound.
bool FFmpegSource::decodeMore()
{
    for (;;) {
        if (FFrameFrom < FFrameTo) {
            const bool have = convertPiece();
            if (FFrameFrom == FFrameTo)
                av_frame_unref(FFrame);
            if (have)
                return true;
            continue;
        }
        if (FDecoderDone)
            break;
        const int rc = avcodec_receive_frame(FCodec, FFrame);
        if (rc == 0) {
            if (!takeFrame()) {
                FFrameFrom = FFrameTo = 0;
                av_frame_unref(FFrame);
            }
            continue;
        }
        if (rc == AVERROR(EAGAIN)) {
            if (FInputDone) {
                FDecoderDone = true;
                continue;
            }
            if (av_read_frame(FFormat, FPacket) < 0) {
                FInputDone = true;
                avcodec_send_packet(FCodec, nullptr);  // drain
                continue;
            }
            if (FPacket->stream_index == FStream) {
                size_t size = 0;
                if (const uint8_t* update = av_packet_get_side_data(FPacket, AV_PKT_DATA_METADATA_UPDATE, &size);
                    update && FCommentsTell) {
                    AVDictionary* comments = nullptr;
                    if (av_packet_unpack_dictionary(update, size, &comments) >= 0)
                        noteComments(comments);
                    av_dict_free(&comments);
                }
                if (FMpeg) {
                    const int64_t raw = rawStartOf(FPacket->pos);
                    if (raw >= 0)
                        FPacketRaw = raw;
                    // Trimming is done here by sample position, also after a seek.
                    av_packet_free_side_data(FPacket);
                }
                avcodec_send_packet(FCodec, FPacket);  // a broken packet is skipped
            }
            av_packet_unref(FPacket);
            continue;
        }
        FDecoderDone = true;  // end of stream, or a decoder that gave up
    }
    return false;
}

int FFmpegSource::read(float* out, int frames)
{
    int done = 0;
    while (done < frames) {
        if (FPendingRead < FPendingFrames) {
            // Frames of another rate (the next part of a chained stream, an
            // HLS variant) start the next read.
            if (done > 0 && FPendingRate != FReadRate)
                break;
            FReadRate = FPendingRate;
            const int n = std::min(frames - done, FPendingFrames - FPendingRead);
            std::memcpy(out + size_t(done) * 2, FPending.data() + size_t(FPendingRead) * 2,
                        sizeof(float) * 2 * size_t(n));
            FPendingRead += n;
            done += n;
            continue;
        }
        if (!decodeMore())
            break;
    }
    return done;
}

int64_t FFmpegSource::seek(int64_t frame)
{
    // A stream without a size (live radio) has no place to go to: FFmpeg
    // would "find" the target by reading on and report the wrong spot.
    if (!(FFormat->pb->seekable & AVIO_SEEKABLE_NORMAL))
        return -1;
    if (FLength >= 0)
        frame = std::min(frame, FLength);
    frame = std::max<int64_t>(0, frame);
    const int64_t preRoll = int64_t(FRate) * kPreRollMs / 1000;
    // Nothing changes unless the seek is done: a failed one (bytes of a
    // download not there yet) leaves decoding where it was.
    int rc;
    int64_t packetRaw = FPacketRaw;
    int64_t nextSample = FNextSample;
    if (FMpeg) {
        // Land on the frame a little before the target; the frames decoded
        // there refill the bit reservoir and are dropped.
        const int64_t want = frame + FStartSkip - preRoll;
        auto it = std::upper_bound(FIndex.begin(), FIndex.end(), want,
                                   [](int64_t w, const IndexEntry& e) { return w < e.raw; });
        if (it != FIndex.begin())
            --it;
        // The index is sorted by offset; raw grows with it.
        rc = av_seek_frame(FFormat, -1, it->pos, AVSEEK_FLAG_BYTE);
        packetRaw = it->raw;
    } else if (FSeekFromStart) {
        // Decoded again from the start, the frames before the target
        // dropped: FFmpeg decodes a minute of Musepack in some 40 ms.
        rc = av_seek_frame(FFormat, FStream, 0, AVSEEK_FLAG_BACKWARD);
        nextSample = -kMusepackDelay;
    } else {
        const AVStream* stream = FFormat->streams[FStream];
        int64_t ts = av_rescale_q(std::max<int64_t>(0, frame - preRoll), AVRational{1, FRate}, stream->time_base);
        if (stream->start_time != AV_NOPTS_VALUE)
            ts += stream->start_time;
        rc = av_seek_frame(FFormat, FStream, ts, AVSEEK_FLAG_BACKWARD);
        if (rc < 0)
            rc = avformat_seek_file(FFormat, FStream, INT64_MIN, ts, ts, 0);
        nextSample = std::max<int64_t>(0, frame - preRoll);
    }
    if (rc < 0)
        return -1;
    FPacketRaw = packetRaw;
    FNextSample = nextSample;
    avcodec_flush_buffers(FCodec);
    av_frame_unref(FFrame);
    FFrameFrom = FFrameTo = 0;
    FPendingFrames = FPendingRead = 0;
    FInputDone = FDecoderDone = false;
    FDropUntil = frame;
    return frame;
}

}  // namespace snd
