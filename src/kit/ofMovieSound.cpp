#include "kit/ofMovieSound.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <mutex>
#include <thread>
#include <vector>

#include <RtAudio.h>

#include "kit/ofLog.h"
#include "kit/ofMovieFunctions.h"
#include "kit/ofSoundSystems.h"

namespace {

constexpr int kChannels = 2;
// Decoded sound kept ahead of the output, in seconds: enough to ride over a slow decode, short enough
// that a seek is heard at once.
constexpr double kAhead = 0.3;
// Drift between movie time and sound time that makes the sound seek, in seconds.
constexpr double kDrift = 0.2;
// Sound tracks outside these are refused (the picture still plays): resampling a 1 Hz track would
// make tens of thousands of samples from each one.
constexpr int kLowestRate = 8000, kHighestRate = 384000, kMostChannels = 8;

std::atomic<uint64_t> g_decodedFrames{0};
std::atomic<void (*)(const std::string&)> g_openHook{nullptr};

}  // namespace

// One movie's sound: its own container and decoder on a thread of its own, resampled (linearly) to the
// output's rate into a ring of interleaved stereo floats that the output callback reads.
struct ofMovieSound::Source {
    std::atomic<bool> running{false};
    std::atomic<float> volume{1.f};
    std::atomic<double> seekTo{-1.0};
    std::atomic<bool> quit{false};
    std::atomic<double> clock{0.0};  // movie time of the next sample the output plays

    std::mutex ringLock;
    std::vector<float> ring;  // interleaved stereo
    size_t readAt = 0, count = 0;
    double ringStart = 0;  // movie time of the sample at readAt

    unsigned rate = 44100;
    std::thread thread;
    std::string path;

    // decoder state (the source's thread only)
    const ofMovieFunctions* ff = nullptr;  // set by a successful load of the libraries
    AVFormatContext* fmt = nullptr;
    AVCodecContext* ctx = nullptr;
    AVFrame* frame = nullptr;
    AVPacket* packet = nullptr;
    int stream = -1;
    double step = 1;       // input samples per output sample
    double phase = 0;      // fractional input position of the next output sample
    float last[kChannels] = {0, 0};
    double nextTime = 0;   // movie time of the next sample written to the ring

    ~Source() { closeDecoder(); }

    static int interrupted(void* quit) { return static_cast<const std::atomic<bool>*>(quit)->load() ? 1 : 0; }

    // Opens the clip's sound track; false when it has none, or one outside the rates and channel
    // counts taken (`why` then says so). A close interrupts the container's reads, so it never
    // waits on a file that stopped answering.
    bool openDecoder(std::string& why) {
        ff = ofMovieFunctionTable();
        if (!ff) return false;
        fmt = ff->avformat_alloc_context();
        if (!fmt) return false;
        fmt->interrupt_callback.callback = &Source::interrupted;
        fmt->interrupt_callback.opaque = &quit;
        if (ff->avformat_open_input(&fmt, path.c_str(), nullptr, nullptr) < 0) return false;  // frees fmt
        if (ff->avformat_find_stream_info(fmt, nullptr) < 0) return false;
        const AVCodec* codec = nullptr;
        stream = ff->av_find_best_stream(fmt, AVMEDIA_TYPE_AUDIO, -1, -1, &codec, 0);
        if (stream < 0 || !codec) return false;
        const AVCodecParameters* par = fmt->streams[stream]->codecpar;
        if (!takesTrack(par->sample_rate, par->ch_layout.nb_channels, why)) return false;
        ctx = ff->avcodec_alloc_context3(codec);
        if (!ctx || ff->avcodec_parameters_to_context(ctx, par) < 0) return false;
        if (ff->avcodec_open2(ctx, codec, nullptr) < 0) return false;
        if (!takesTrack(ctx->sample_rate, ctx->ch_layout.nb_channels, why)) return false;
        frame = ff->av_frame_alloc();
        packet = ff->av_packet_alloc();
        return frame && packet;
    }

    static bool takesTrack(int sampleRate, int channels, std::string& why) {
        if (sampleRate >= kLowestRate && sampleRate <= kHighestRate && channels >= 1 && channels <= kMostChannels)
            return true;
        why = "sound track of " + std::to_string(sampleRate) + " Hz and " + std::to_string(channels) +
              " channels not played (" + std::to_string(kLowestRate) + "-" + std::to_string(kHighestRate) +
              " Hz and 1-" + std::to_string(kMostChannels) + " channels are)";
        return false;
    }

    void closeDecoder() {
        if (frame) ff->av_frame_free(&frame);
        if (packet) ff->av_packet_free(&packet);
        if (ctx) ff->avcodec_free_context(&ctx);
        if (fmt) ff->avformat_close_input(&fmt);
    }

    // Sample s of channel c of the decoded frame as a float in -1..1.
    float sample(int s, int c) const {
        const int channels = frame->ch_layout.nb_channels;
        const int ch = std::min(c, channels - 1);
        const AVSampleFormat f = static_cast<AVSampleFormat>(frame->format);
        const bool planar = ff->av_sample_fmt_is_planar(f);
        const int plane = planar ? ch : 0;
        const int index = planar ? s : s * channels + ch;
        const uint8_t* d = frame->extended_data[plane];
        switch (ff->av_get_packed_sample_fmt(f)) {
        case AV_SAMPLE_FMT_FLT: return reinterpret_cast<const float*>(d)[index];
        case AV_SAMPLE_FMT_DBL: return static_cast<float>(reinterpret_cast<const double*>(d)[index]);
        case AV_SAMPLE_FMT_S16: return reinterpret_cast<const int16_t*>(d)[index] / 32768.f;
        case AV_SAMPLE_FMT_S32: return reinterpret_cast<const int32_t*>(d)[index] / 2147483648.f;
        case AV_SAMPLE_FMT_U8: return (d[index] - 128) / 128.f;
        default: return 0.f;
        }
    }

    // Resamples the decoded frame into `out` (interleaved stereo at the output rate), at most what
    // the ring holds: the rest of an outsized frame is dropped.
    void resample(std::vector<float>& out) {
        const int n = frame->nb_samples;
        for (;;) {
            const int i = static_cast<int>(phase);
            if (i >= n) break;
            if (out.size() + kChannels > ring.size()) {
                phase = n;
                break;
            }
            const float t = static_cast<float>(phase - i);
            for (int c = 0; c < kChannels; ++c) {
                const float a = i == 0 ? last[c] : sample(i - 1, c);
                const float b = sample(i, c);
                out.push_back(a + (b - a) * t);
            }
            phase += step;
        }
        phase -= n;
        for (int c = 0; c < kChannels; ++c) last[c] = n > 0 ? sample(n - 1, c) : last[c];
    }

    void seek(double seconds) {
        const AVStream* st = fmt->streams[stream];
        const int64_t ts = static_cast<int64_t>(seconds / av_q2d(st->time_base)) +
                           (st->start_time != AV_NOPTS_VALUE ? st->start_time : 0);
        ff->av_seek_frame(fmt, stream, ts, AVSEEK_FLAG_BACKWARD);
        ff->avcodec_flush_buffers(ctx);
        phase = 0;
        nextTime = seconds;
        std::lock_guard<std::mutex> lock(ringLock);
        readAt = count = 0;
        ringStart = seconds;
        clock = seconds;
    }

    // Decodes one packet's worth into the ring; false at the end of the stream.
    bool decodeSome(std::vector<float>& out) {
        out.clear();
        for (;;) {
            const int r = ff->avcodec_receive_frame(ctx, frame);
            if (r == 0) {
                const AVStream* st = fmt->streams[stream];
                if (frame->best_effort_timestamp != AV_NOPTS_VALUE) {
                    const int64_t start = st->start_time != AV_NOPTS_VALUE ? st->start_time : 0;
                    const double t = (frame->best_effort_timestamp - start) * av_q2d(st->time_base);
                    // samples from before the wanted time (after a seek to a packet start) are dropped
                    if (t + frame->nb_samples / double(ctx->sample_rate) < nextTime - 0.05) continue;
                }
                ++g_decodedFrames;
                resample(out);
                break;
            }
            if (r != AVERROR(EAGAIN)) return false;
            if (ff->av_read_frame(fmt, packet) < 0) return false;
            if (packet->stream_index == stream) ff->avcodec_send_packet(ctx, packet);
            ff->av_packet_unref(packet);
        }
        std::lock_guard<std::mutex> lock(ringLock);
        const size_t cap = ring.size();
        for (size_t i = 0; i + 1 < out.size() && count + kChannels <= cap; i += kChannels) {
            const size_t at = (readAt + count) % cap;
            ring[at] = out[i];
            ring[(at + 1) % cap] = out[i + 1];
            count += kChannels;
        }
        nextTime += out.size() / double(kChannels * rate);
        return true;
    }

    void work() {
        std::vector<float> out;
        bool ended = false;
        while (!quit) {
            const double wanted = seekTo.exchange(-1.0);
            if (wanted >= 0) {
                seek(wanted);
                ended = false;
            }
            size_t buffered;
            {
                std::lock_guard<std::mutex> lock(ringLock);
                buffered = count;
            }
            if (ended || !running || buffered >= static_cast<size_t>(kAhead * rate * kChannels)) {
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
                continue;
            }
            if (!decodeSome(out)) ended = true;
        }
    }

    // Called by the output: adds up to `frames` samples into `mix`, scaled by the volume.
    void mixInto(float* mix, unsigned frames) {
        if (!running) return;
        std::unique_lock<std::mutex> lock(ringLock, std::try_to_lock);
        if (!lock.owns_lock() || ring.empty()) return;
        const float v = volume;
        const size_t cap = ring.size();
        const size_t n = std::min<size_t>(count, static_cast<size_t>(frames) * kChannels);
        for (size_t i = 0; i < n; ++i) mix[i] += ring[(readAt + i) % cap] * v;
        readAt = (readAt + n) % cap;
        count -= n;
        ringStart += n / double(kChannels * rate);
        clock = ringStart;
    }
};

namespace {

// The one output stream all movies play through, opened at the first movie with sound.
class SoundOutput {
public:
    static SoundOutput& get() {
        // never destroyed: the output thread may still run while the process ends
        static SoundOutput* output = new SoundOutput();
        return *output;
    }

    bool available() {
        std::call_once(probed_, [this] { open(); });
        return audio_ != nullptr;
    }
    unsigned rate() const { return rate_; }

    void add(const std::shared_ptr<ofMovieSound::Source>& s) {
        std::lock_guard<std::mutex> lock(sourcesLock_);
        sources_.push_back(s);
    }
    void remove(const ofMovieSound::Source* s) {
        std::lock_guard<std::mutex> lock(sourcesLock_);
        sources_.erase(std::remove_if(sources_.begin(), sources_.end(),
                                      [s](const std::shared_ptr<ofMovieSound::Source>& p) { return p.get() == s; }),
                       sources_.end());
    }

private:
    void open() {
        ofQuietSoundSystems();
        const RtAudio::Api apis[] = {RtAudio::UNIX_JACK, RtAudio::LINUX_ALSA, RtAudio::LINUX_PULSE};
        std::vector<RtAudio::Api> compiled;
        RtAudio::getCompiledApi(compiled);
        for (RtAudio::Api api : apis) {
            if (std::find(compiled.begin(), compiled.end(), api) == compiled.end()) continue;
            try {
                auto audio = std::make_unique<RtAudio>(api);
                audio->showWarnings(false);
                if (audio->getDeviceCount() == 0) continue;
                const unsigned device = audio->getDefaultOutputDevice();
                const RtAudio::DeviceInfo info = audio->getDeviceInfo(device);
                if (!info.probed || info.outputChannels < 1) continue;
                RtAudio::StreamParameters out;
                out.deviceId = device;
                out.nChannels = std::min<unsigned>(kChannels, info.outputChannels);
                channels_ = out.nChannels;
                rate_ = info.preferredSampleRate > 0 ? info.preferredSampleRate : 44100;
                unsigned frames = 512;
                RtAudio::StreamOptions options;
                options.streamName = "tarvionex movies";
                audio->openStream(&out, nullptr, RTAUDIO_FLOAT32, rate_, &frames, &SoundOutput::callback, this,
                                  &options);
                audio->startStream();
                audio_ = std::move(audio);
                return;
            } catch (const std::exception&) {
                // this API has no usable device: try the next
            }
        }
        ofLogNotice() << "movie sound: no sound output device, movies play silently";
    }

    static int callback(void* output, void*, unsigned frames, double, RtAudioStreamStatus, void* user) {
        auto* self = static_cast<SoundOutput*>(user);
        float* out = static_cast<float*>(output);
        self->mix_.assign(static_cast<size_t>(frames) * kChannels, 0.f);
        {
            std::unique_lock<std::mutex> lock(self->sourcesLock_, std::try_to_lock);
            if (lock.owns_lock())
                for (auto& s : self->sources_) s->mixInto(self->mix_.data(), frames);
        }
        float peak = 0;
        for (unsigned f = 0; f < frames; ++f)
            for (unsigned c = 0; c < self->channels_; ++c) {
                const float v = std::clamp(self->mix_[f * kChannels + std::min<unsigned>(c, 1)], -1.f, 1.f);
                out[f * self->channels_ + c] = v;
                peak = std::max(peak, std::fabs(v));
            }
        float seen = self->peak.load();
        while (peak > seen && !self->peak.compare_exchange_weak(seen, peak)) {
        }
        return 0;
    }

public:
    std::atomic<float> peak{0.f};

private:

    std::once_flag probed_;
    std::unique_ptr<RtAudio> audio_;
    unsigned rate_ = 44100, channels_ = kChannels;
    std::mutex sourcesLock_;
    std::vector<std::shared_ptr<ofMovieSound::Source>> sources_;
    std::vector<float> mix_;
};

}  // namespace

ofMovieSound::ofMovieSound() = default;
ofMovieSound::~ofMovieSound() { close(); }

bool ofMovieSound::open(const std::string& path) {
    if (auto hook = g_openHook.load()) hook(path);
    close();
    auto source = std::make_shared<Source>();
    source->path = path;
    std::string why;
    // the track is checked before any device is probed
    if (!source->openDecoder(why)) {
        if (!why.empty()) ofLogWarning() << "movie \"" << path << "\": " << why;
        return false;
    }
    if (!SoundOutput::get().available()) return false;
    source->rate = SoundOutput::get().rate();
    source->step = static_cast<double>(source->ctx->sample_rate) / source->rate;
    source->volume = volume_;
    source->ring.assign(static_cast<size_t>(kAhead * 2 * source->rate) * kChannels, 0.f);
    source->thread = std::thread([s = source.get()] { s->work(); });
    SoundOutput::get().add(source);
    source_ = source;
    return true;
}

void ofMovieSound::close() {
    if (!source_) return;
    SoundOutput::get().remove(source_.get());
    source_->quit = true;
    if (source_->thread.joinable()) source_->thread.join();
    source_.reset();
}

void ofMovieSound::setVolume(float volume) {
    volume_ = std::isfinite(volume) ? std::max(0.f, volume) : 0.f;
    if (source_) source_->volume = volume_;
}

void ofMovieSound::run(bool running, double seconds) {
    if (!source_) return;
    running = running && volume_ > 0;  // a muted sound decodes nothing
    if (running && (!source_->running || std::fabs(source_->clock - seconds) > kDrift)) {
        if (source_->seekTo < 0) source_->seekTo = seconds;
    }
    source_->running = running;
}

bool ofMovieSound::isOpen() const { return source_ != nullptr; }

bool ofMovieSoundDeviceAvailable() { return SoundOutput::get().available(); }

float ofMovieSoundTakePeakForTest() { return SoundOutput::get().peak.exchange(0.f); }

uint64_t ofMovieSoundTakeDecodedFramesForTest() { return g_decodedFrames.exchange(0); }

void ofSetMovieSoundOpenHookForTest(void (*hook)(const std::string& path)) { g_openHook = hook; }
