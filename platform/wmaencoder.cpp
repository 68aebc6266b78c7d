/*
 * Converts a wave file to WMA through a chain of FFmpeg stages: demuxer, decoder, resampler,
 * sample fifo, encoder and ASF muxer. Open builds the chain in a local State and stores it in s_
 * only when each step has worked, so Encode meets a complete chain or none. A call of Encode moves
 * one source packet through Convert, Feed and Drain; at the end of the source it flushes the
 * resampler, the fifo and the encoder and writes the trailer. Dropping the State frees what it
 * holds.
 */
#include "platform/wmaencoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

namespace platform {

namespace {

constexpr int kRate = 44100;
constexpr std::int64_t kBitRate = 128000;   // CD quality as the encoder's profile has it

std::string AvError(int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

} // namespace

bool IsWmaEncoderAvailable()
{
    return avcodec_find_encoder(AV_CODEC_ID_WMAV2) != nullptr && av_guess_format("asf", nullptr, nullptr) != nullptr;
}

// Owns the FFmpeg objects; the pointers start null so that the destructor can clean up after Open
// has stopped at any step.
struct WmaEncoder::State {
    AVFormatContext* in = nullptr;
    AVCodecContext* decoder = nullptr;
    int stream = -1;
    AVFormatContext* out = nullptr;
    AVCodecContext* encoder = nullptr;
    AVStream* outStream = nullptr;
    SwrContext* resampler = nullptr;
    // Bridges the block sizes: Convert writes however many samples it gets, Feed takes them out in
    // the encoder's frame size.
    AVAudioFifo* fifo = nullptr;
    // Used in turn for source packets and encoded ones; Encode releases the source packet before
    // Feed lets Drain fill it again.
    AVPacket* packet = nullptr;
    AVFrame* frame = nullptr;
    std::int64_t written = 0;   // samples given to the encoder
    bool inputEnded = false;
    bool headerWritten = false;

    ~State()
    {
        if (out) {
            // avformat_free_context does not close the file, so pb is closed first, while out
            // still exists.
            if (out->pb)
                avio_closep(&out->pb);
            avformat_free_context(out);
        }
        avcodec_free_context(&encoder);
        avcodec_free_context(&decoder);
        if (in)
            avformat_close_input(&in);
        swr_free(&resampler);
        if (fifo)
            av_audio_fifo_free(fifo);
        av_packet_free(&packet);
        av_frame_free(&frame);
    }

    // Writes the packets the encoder has ready; false on a write error.
    bool Drain()
    {
        for (;;) {
            const int r = avcodec_receive_packet(encoder, packet);
            // Both codes are normal ends: the encoder wants more input, or it has given its last
            // packet after the flush.
            if (r == AVERROR(EAGAIN) || r == AVERROR_EOF)
                return true;
            if (r < 0)
                return false;
            // The muxer may replace the stream's time base when the header is written; with one of
            // 1/1000, pts 44100 becomes 1000.
            av_packet_rescale_ts(packet, encoder->time_base, outStream->time_base);
            packet->stream_index = outStream->index;
            // This call takes over the packet's data and leaves the packet blank, so it needs no
            // unref before its next use.
            if (av_interleaved_write_frame(out, packet) < 0)
                return false;
        }
    }

    // Gives the encoder frames of its size from the fifo (the rest too at the end).
    bool Feed(bool all)
    {
        const int size = encoder->frame_size;
        // Only the last frame may be shorter than size. With size 2048 and 5000 samples waiting,
        // two frames go out and 904 samples stay until a call with all set.
        while (av_audio_fifo_size(fifo) >= size || (all && av_audio_fifo_size(fifo) > 0)) {
            AVFrame* f = av_frame_alloc();
            f->nb_samples = std::min(size, av_audio_fifo_size(fifo));
            f->format = encoder->sample_fmt;
            av_channel_layout_copy(&f->ch_layout, &encoder->ch_layout);
            f->sample_rate = encoder->sample_rate;
            bool ok = av_frame_get_buffer(f, 0) >= 0 &&
                      av_audio_fifo_read(fifo, reinterpret_cast<void**>(f->data), f->nb_samples) == f->nb_samples;
            // Timestamps count samples because the encoder's time base is 1/kRate: frames of 2048
            // get 0, 2048, 4096.
            f->pts = written;
            written += f->nb_samples;
            ok = ok && avcodec_send_frame(encoder, f) >= 0 && Drain();
            av_frame_free(&f);
            if (!ok)
                return false;
        }
        return true;
    }

    // Puts decoded samples through the resampler into the fifo (null: flush).
    bool Convert(const AVFrame* decoded)
    {
        // An upper bound that includes samples the resampler still holds; swr_convert tells the
        // real number.
        const int room = swr_get_out_samples(resampler, decoded ? decoded->nb_samples : 0);
        if (room <= 0)
            return true;
        uint8_t** samples = nullptr;
        if (av_samples_alloc_array_and_samples(&samples, nullptr, encoder->ch_layout.nb_channels, room,
                                               encoder->sample_fmt, 0) < 0)
            return false;
        // Null input with a count of 0 makes the resampler give up its held-back tail.
        const int got = swr_convert(resampler, samples, room, decoded ? const_cast<const uint8_t**>(decoded->extended_data) : nullptr,
                                    decoded ? decoded->nb_samples : 0);
        const bool ok = got >= 0 && av_audio_fifo_write(fifo, reinterpret_cast<void**>(samples), got) == got;
        // The samples of all channels lie in one block that starts at samples[0]; the pointer
        // array is a second allocation and goes last.
        av_freep(&samples[0]);
        av_freep(&samples);
        return ok;
    }
};

WmaEncoder::WmaEncoder() = default;
WmaEncoder::~WmaEncoder() { Close(); }

bool WmaEncoder::Open(const std::string& wave, const std::string& output, const std::string& title,
                      const std::string& author)
{
    Close();
    error_.clear();
    outputRefused_ = false;
    auto s = std::make_unique<State>();
    auto fail = [&](const std::string& why) {
        error_ = why;
        return false;
    };
    int r = avformat_open_input(&s->in, wave.c_str(), nullptr, nullptr);
    if (r < 0)
        return fail("cannot open the wave: " + AvError(r));
    if (avformat_find_stream_info(s->in, nullptr) < 0)
        return fail("cannot read the wave");
    s->stream = av_find_best_stream(s->in, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    if (s->stream < 0)
        return fail("the wave holds no sound");
    const AVCodecParameters* par = s->in->streams[s->stream]->codecpar;
    const AVCodec* decoder = avcodec_find_decoder(par->codec_id);
    s->decoder = decoder ? avcodec_alloc_context3(decoder) : nullptr;
    if (!s->decoder || avcodec_parameters_to_context(s->decoder, par) < 0 || avcodec_open2(s->decoder, decoder, nullptr) < 0)
        return fail("cannot decode the wave");

    const AVCodec* wma = avcodec_find_encoder(AV_CODEC_ID_WMAV2);
    if (!wma)
        return fail("no WMA encoder");
    s->encoder = avcodec_alloc_context3(wma);
    s->encoder->sample_rate = kRate;
    s->encoder->bit_rate = kBitRate;
    s->encoder->sample_fmt = wma->sample_fmts ? wma->sample_fmts[0] : AV_SAMPLE_FMT_FLTP;
    av_channel_layout_default(&s->encoder->ch_layout, 2);
    s->encoder->time_base = AVRational{1, kRate};

    if (avformat_alloc_output_context2(&s->out, nullptr, "asf", output.c_str()) < 0 || !s->out)
        return fail("no ASF writer");
    // Must be set before avcodec_open2, which prepares the header data the muxer then stores once
    // for the file.
    if (s->out->oformat->flags & AVFMT_GLOBALHEADER)
        s->encoder->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if ((r = avcodec_open2(s->encoder, wma, nullptr)) < 0)
        return fail("the WMA encoder refused its setup: " + AvError(r));
    s->outStream = avformat_new_stream(s->out, nullptr);
    if (!s->outStream || avcodec_parameters_from_context(s->outStream->codecpar, s->encoder) < 0)
        return fail("cannot set up the output");
    s->outStream->time_base = s->encoder->time_base;
    av_dict_set(&s->out->metadata, "title", title.c_str(), 0);
    av_dict_set(&s->out->metadata, "author", author.c_str(), 0);
    // The output is created only after source and encoder have passed, so a wave that cannot be
    // decoded leaves an existing file untouched.
    if ((r = avio_open(&s->out->pb, output.c_str(), AVIO_FLAG_WRITE)) < 0) {
        outputRefused_ = true;
        return fail("cannot create the output: " + AvError(r));
    }
    if (avformat_write_header(s->out, nullptr) < 0)
        return fail("cannot write the output");
    s->headerWritten = true;

    if (swr_alloc_set_opts2(&s->resampler, &s->encoder->ch_layout, s->encoder->sample_fmt, kRate,
                            &s->decoder->ch_layout, s->decoder->sample_fmt, s->decoder->sample_rate, 0, nullptr) < 0 ||
        swr_init(s->resampler) < 0)
        return fail("cannot convert the wave's samples");
    s->fifo = av_audio_fifo_alloc(s->encoder->sample_fmt, s->encoder->ch_layout.nb_channels, s->encoder->frame_size);
    s->packet = av_packet_alloc();
    s->frame = av_frame_alloc();
    if (!s->fifo || !s->packet || !s->frame)
        return fail("out of memory");
    s_ = std::move(s);
    return true;
}

WmaEncoder::Step WmaEncoder::Encode()
{
    if (!s_)
        return kFailed;
    State& s = *s_;
    if (s.inputEnded)
        return kDone;
    // One packet of the source at a time.
    const int r = av_read_frame(s.in, s.packet);
    bool ok = true;
    if (r >= 0) {
        if (s.packet->stream_index == s.stream && avcodec_send_packet(s.decoder, s.packet) >= 0) {
            while (ok && avcodec_receive_frame(s.decoder, s.frame) >= 0) {
                ok = s.Convert(s.frame);
                av_frame_unref(s.frame);
            }
        }
        av_packet_unref(s.packet);
        ok = ok && s.Feed(false);
    } else if (r == AVERROR_EOF) {
        // The order matters: the resampler's tail goes to the fifo, Feed sends even a short last
        // frame, the null frame starts the encoder's flush, Drain then runs to its end, and the
        // trailer completes the file.
        ok = s.Convert(nullptr) && s.Feed(true) && avcodec_send_frame(s.encoder, nullptr) >= 0 && s.Drain() &&
             av_write_trailer(s.out) >= 0;
        s.inputEnded = true;
        if (ok)
            return kDone;
    } else {
        ok = false;
    }
    if (!ok)
        error_ = "encoding failed";
    return ok ? kRunning : kFailed;
}

void WmaEncoder::Close() { s_.reset(); }

} // namespace platform
