#include "kit/ofMovieDecoder.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include <pthread.h>

#include "kit/ofAppRunner.h"
#include "kit/ofLog.h"
#include "kit/ofMovieFunctions.h"
#include "kit/ofMovieLibraries.h"
#include "kit/ofMovieSound.h"

namespace {

// Forward gaps up to this many frames are decoded through; larger jumps and every backward step seek.
constexpr int kForwardWalk = 24;
// Decoded frames kept for the main thread beyond the one shown.
constexpr size_t kCacheSize = 3;

// The JPEG-range formats are the plain ones at full range; swscale would warn on every frame.
AVPixelFormat plainFormat(AVPixelFormat f, bool& fullRange) {
    fullRange = true;
    switch (f) {
    case AV_PIX_FMT_YUVJ420P: return AV_PIX_FMT_YUV420P;
    case AV_PIX_FMT_YUVJ422P: return AV_PIX_FMT_YUV422P;
    case AV_PIX_FMT_YUVJ444P: return AV_PIX_FMT_YUV444P;
    case AV_PIX_FMT_YUVJ440P: return AV_PIX_FMT_YUV440P;
    default: fullRange = false; return f;
    }
}

// One open clip: container, video decoder and scaler. Used by one thread at a time. Every FFmpeg call
// is made only while the clip is open (a re-open that failed leaves it closed and broken()); the quit
// flag stops a decode between packets and interrupts the container's own reads.
class VideoStream {
public:
    enum Result { Decoded, Failed, Abandoned };

    VideoStream(const ofMovieFunctions& ff, const std::atomic<bool>& quit) : ff_(ff), quit_(quit) {}
    ~VideoStream() { close(); }

    // Opens the clip and checks it can give a picture; `why` says what failed.
    bool open(const std::string& path, std::string& why) {
        close();
        path_ = path;
        if (openParts(why)) return true;
        close();
        return false;
    }

    void close() {
        if (sws_) ff_.sws_freeContext(sws_);
        sws_ = nullptr;
        if (frame_) ff_.av_frame_free(&frame_);
        if (next_) ff_.av_frame_free(&next_);
        if (packet_) ff_.av_packet_free(&packet_);
        if (ctx_) ff_.avcodec_free_context(&ctx_);
        if (fmt_) ff_.avformat_close_input(&fmt_);
        haveFrame_ = false;
    }

    // True after a seek had to open the clip again and could not (the file went away).
    bool broken() const { return broken_; }
    const std::string& brokenWhy() const { return brokenWhy_; }

    // Decodes frame `target` into `out` (RGBA at the clip's size). `latest`, when given, names the
    // frame wanted now: a decode still on its way moves its target there when it can reach it going
    // forward, and gives up (Abandoned) when it cannot; `target` ends as the frame decoded. While
    // `playingBackward` says so, a frame decoded one past the wanted one stands in for it (the next
    // step back asks for another anyway); a paused player gets the frame itself. Past the real end the
    // last frame stands in, and `endIndex` learns the real count.
    Result decodeTo(int& target, ofPixels& out, int& endIndex, const std::function<int()>& latest,
                    const std::function<bool()>& playingBackward) {
        if (!live()) return Failed;
        if (!(haveFrame_ && target >= lastIndex_ && target - lastIndex_ <= kForwardWalk)) {
            if (!seek(target)) return quit_ ? Abandoned : Failed;
        }
        while (!haveFrame_ || lastIndex_ < target) {
            if (!decodeNext()) {
                if (quit_) return Abandoned;
                if (!haveFrame_) return Failed;
                endIndex = lastIndex_ + 1;
                break;
            }
            if (latest && haveFrame_ && latest() != target) {
                const int now = latest();
                if (now < lastIndex_) {
                    // playing backward, the wanted frame moved one past this one: this one stands in
                    if (lastIndex_ - now > 1 || !playingBackward()) return Abandoned;
                    target = now;
                    break;
                }
                if (now > target + kForwardWalk) return Abandoned;  // a seek gets there sooner
                target = now;
            }
        }
        return convert(out) ? Decoded : Failed;
    }

    int width = 0, height = 0, totalFrames = 0;
    double fps = 25;

private:
    static int interrupted(void* quit) { return static_cast<const std::atomic<bool>*>(quit)->load() ? 1 : 0; }

    bool live() const { return fmt_ && ctx_ && frame_ && next_ && packet_; }

    bool openParts(std::string& why) {
        fmt_ = ff_.avformat_alloc_context();
        if (!fmt_) {
            why = "out of memory";
            return false;
        }
        fmt_->interrupt_callback.callback = &VideoStream::interrupted;
        fmt_->interrupt_callback.opaque = const_cast<std::atomic<bool>*>(&quit_);
        if (ff_.avformat_open_input(&fmt_, path_.c_str(), nullptr, nullptr) < 0) {  // frees fmt_
            why = "unknown or unreadable container";
            return false;
        }
        if (ff_.avformat_find_stream_info(fmt_, nullptr) < 0) {
            why = "no stream information";
            return false;
        }
        const AVCodec* codec = nullptr;
        index_ = ff_.av_find_best_stream(fmt_, AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
        if (index_ < 0 || !codec) {
            why = "no video stream";
            return false;
        }
        AVStream* st = fmt_->streams[index_];
        width = st->codecpar->width;
        height = st->codecpar->height;
        if (width <= 0 || height <= 0) {
            why = "no picture size";
            return false;
        }
        if (width > kMaxMovieEdge || height > kMaxMovieEdge) {
            why = "picture of " + std::to_string(width) + "x" + std::to_string(height) + " is larger than " +
                  std::to_string(kMaxMovieEdge) + " on an edge";
            return false;
        }
        ctx_ = ff_.avcodec_alloc_context3(codec);
        if (!ctx_ || ff_.avcodec_parameters_to_context(ctx_, st->codecpar) < 0) {
            why = "no decoder context";
            return false;
        }
        // the header may understate the pictures: the decoder itself refuses larger ones
        ctx_->max_pixels = static_cast<int64_t>(kMaxMovieEdge) * kMaxMovieEdge;
        // slice threads only: frame threads would hold frames back and add latency
        ctx_->thread_count = 2;
        ctx_->thread_type = FF_THREAD_SLICE;
        if (ff_.avcodec_open2(ctx_, codec, nullptr) < 0) {
            why = "decoder does not open";
            return false;
        }
        timeBase_ = st->time_base;
        start_ = st->start_time != AV_NOPTS_VALUE ? st->start_time : 0;
        AVRational rate = st->avg_frame_rate.num > 0 && st->avg_frame_rate.den > 0 ? st->avg_frame_rate : st->r_frame_rate;
        if (rate.num <= 0 || rate.den <= 0) rate = AVRational{25, 1};
        fps = av_q2d(rate);
        if (!(fps > 0.5 && fps < 1000)) fps = 25;
        double seconds = 0;
        if (st->duration != AV_NOPTS_VALUE && st->duration > 0) seconds = st->duration * av_q2d(timeBase_);
        else if (fmt_->duration != AV_NOPTS_VALUE && fmt_->duration > 0) seconds = fmt_->duration / double(AV_TIME_BASE);
        totalFrames = st->nb_frames > 0 ? static_cast<int>(st->nb_frames) : static_cast<int>(std::lround(seconds * fps));
        frame_ = ff_.av_frame_alloc();
        next_ = ff_.av_frame_alloc();
        packet_ = ff_.av_packet_alloc();
        if (!frame_ || !next_ || !packet_) {
            why = "out of memory";
            return false;
        }
        haveFrame_ = false;
        eofSent_ = false;
        lastIndex_ = -1;
        if (!decodeNext()) {
            why = quit_ ? "closed while opening" : "no decodable frame";
            return false;
        }
        if (totalFrames <= 0) totalFrames = 1;
        return true;
    }

    bool seek(int target) {
        haveFrame_ = false;
        eofSent_ = false;
        const int64_t ts = start_ + ff_.av_rescale_q(target, av_inv_q(ff_.av_d2q(fps, 100000)), timeBase_);
        if (ff_.av_seek_frame(fmt_, index_, ts, AVSEEK_FLAG_BACKWARD) >= 0 ||
            ff_.avformat_seek_file(fmt_, index_, INT64_MIN, start_, start_, 0) >= 0) {
            ff_.avcodec_flush_buffers(ctx_);
            return true;
        }
        // containers without seeking (some GIFs): read again from the start
        if (quit_) return false;
        std::string why;
        const int w = width, h = height, n = totalFrames;
        const double rate = fps;
        if (open(path_, why)) {
            // the clip keeps the size and count the player was given
            width = w, height = h, totalFrames = n, fps = rate;
            return true;
        }
        if (!quit_) {
            broken_ = true;
            brokenWhy_ = "could not be read again (" + why + ")";
        }
        return false;
    }

    // The next frame in decode order; false at the end, on a fatal error or when told to quit. The
    // frame before stays in frame_ until a new one is complete, so the last frame outlives the end.
    bool decodeNext() {
        for (;;) {
            if (quit_) return false;
            int r = ff_.avcodec_receive_frame(ctx_, next_);
            if (r == 0) {
                ff_.av_frame_unref(frame_);
                ff_.av_frame_move_ref(frame_, next_);
                const int64_t ts = frame_->best_effort_timestamp;
                if (ts == AV_NOPTS_VALUE) lastIndex_ = haveFrame_ ? lastIndex_ + 1 : 0;
                else lastIndex_ = static_cast<int>(std::llround((ts - start_) * av_q2d(timeBase_) * fps));
                haveFrame_ = true;
                return true;
            }
            if (r != AVERROR(EAGAIN) || eofSent_) return false;
            r = ff_.av_read_frame(fmt_, packet_);
            if (r < 0) {
                if (quit_) return false;
                ff_.avcodec_send_packet(ctx_, nullptr);
                eofSent_ = true;
                continue;
            }
            if (packet_->stream_index == index_) ff_.avcodec_send_packet(ctx_, packet_);  // a bad packet is skipped
            ff_.av_packet_unref(packet_);
        }
    }

    bool convert(ofPixels& out) {
        if (!haveFrame_ || frame_->width <= 0 || frame_->height <= 0) return false;
        if (frame_->width > kMaxMovieEdge || frame_->height > kMaxMovieEdge) return false;
        bool fullRange = false;
        const AVPixelFormat src = plainFormat(static_cast<AVPixelFormat>(frame_->format), fullRange);
        sws_ = ff_.sws_getCachedContext(sws_, frame_->width, frame_->height, src, width, height, AV_PIX_FMT_RGBA,
                                        ofSwscaleFlags(width), nullptr, nullptr, nullptr);
        if (!sws_) return false;
        if (fullRange) {
            const int* coefs = ff_.sws_getCoefficients(SWS_CS_DEFAULT);
            ff_.sws_setColorspaceDetails(sws_, coefs, 1, coefs, 1, 0, 1 << 16, 1 << 16);
        }
        if (out.getWidth() != width || out.getHeight() != height || out.getNumChannels() != 4)
            out.allocate(width, height, 4);
        if (!out.isAllocated()) return false;
        uint8_t* dst[4] = {out.getData(), nullptr, nullptr, nullptr};
        int lines[4] = {width * 4, 0, 0, 0};
        ff_.sws_scale(sws_, frame_->data, frame_->linesize, 0, frame_->height, dst, lines);
        return true;
    }

    const ofMovieFunctions& ff_;
    const std::atomic<bool>& quit_;
    std::string path_;
    AVFormatContext* fmt_ = nullptr;
    AVCodecContext* ctx_ = nullptr;
    SwsContext* sws_ = nullptr;
    AVFrame* frame_ = nullptr;  // the newest complete frame
    AVFrame* next_ = nullptr;   // the frame being received
    AVPacket* packet_ = nullptr;
    int index_ = -1;
    AVRational timeBase_{1, 25};
    int64_t start_ = 0;
    int lastIndex_ = -1;
    bool haveFrame_ = false;
    bool eofSent_ = false;
    bool broken_ = false;
    std::string brokenWhy_;
};

std::atomic<uint64_t> g_longestWait{0};

// Records how long the main thread spent inside a decoder's lock.
void recordMainThreadWait(uint64_t micros) {
    uint64_t seen = g_longestWait.load();
    while (micros > seen && !g_longestWait.compare_exchange_weak(seen, micros)) {
    }
}

struct CachedFrame {
    int index;
    ofPixels pixels;
};

uint64_t nowMicros() {
    using namespace std::chrono;
    return static_cast<uint64_t>(duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count());
}

// What a movie and its decode thread share. The thread holds it as well, so a movie that closes only
// sets `quit` and leaves: the thread winds down between two packets and frees the clip itself.
struct DecodeShared {
    enum State { Opening, Ready, Failed, Broken };

    explicit DecodeShared(std::string clip) : path(std::move(clip)) {}

    const std::string path;
    std::atomic<bool> quit{false};
    std::atomic<int> state{Opening};
    // written by the thread before `state` leaves Opening, or before it becomes Broken
    std::string why;
    int width = 0, height = 0, total = 0;
    double fps = 25;

    // where the clip starts, asked for while it was still opening: a frame, or a fraction of the count
    std::atomic<int> startFrame{-1};
    std::atomic<float> startFraction{-1.f};

    // what the main thread wants, passed without a lock
    std::atomic<int> wanted{0}, direction{1}, totalFrames{0}, endIndex{0};
    std::atomic<bool> prefetch{false};

    std::mutex mutex;
    std::condition_variable wake;
    // under mutex
    int shownIndex = -1, failedIndex = -1;
    std::vector<CachedFrame> cache;
    std::vector<ofPixels> pool;
};

// Joins the threads of closed movies and closes their sound, so the main thread never waits for
// either. Movies closed while the process ends wind down on the closing thread.
class Closer {
public:
    static Closer& get() {
        static Closer closer;
        return closer;
    }

    void retire(std::thread thread, std::unique_ptr<ofMovieSound> sound, std::shared_ptr<DecodeShared> shared) {
        Retired r{std::move(thread), std::move(sound), std::move(shared)};
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (!stopping_) {
                queue_.push_back(std::move(r));
                wake_.notify_one();
                return;
            }
        }
        r.finish();
    }

    ~Closer() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stopping_ = true;
        }
        wake_.notify_one();
        if (thread_.joinable()) thread_.join();
    }

private:
    struct Retired {
        std::thread thread;
        std::unique_ptr<ofMovieSound> sound;
        std::shared_ptr<DecodeShared> shared;
        void finish() {
            if (thread.joinable()) thread.join();
            sound.reset();
            shared.reset();
        }
    };

    Closer() : thread_([this] { run(); }) {}

    void run() {
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
            while (!queue_.empty()) {
                Retired r = std::move(queue_.front());
                queue_.pop_front();
                lock.unlock();
                r.finish();
                lock.lock();
            }
            if (stopping_) return;
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Retired> queue_;
    bool stopping_ = false;
    std::thread thread_;
};

// ---- the decode thread ------------------------------------------------------------------------------

bool cached(const DecodeShared& s, int index) {
    return index == s.shownIndex ||
           std::any_of(s.cache.begin(), s.cache.end(), [&](const CachedFrame& f) { return f.index == index; });
}

// The frame the thread should decode next, or -1 when it has nothing to do. Under the lock.
int nextJob(const DecodeShared& s) {
    const int want = s.wanted, total = s.totalFrames;
    if (!cached(s, want) && want != s.failedIndex) return want;
    if (!s.prefetch || total <= 0) return -1;
    int ahead = want + s.direction;
    if (ahead >= total) ahead = 0;
    if (ahead < 0) ahead = total - 1;
    if (!cached(s, ahead) && ahead != s.failedIndex) return ahead;
    return -1;
}

// Opens the clip and publishes its size and count, or why it failed.
bool openClip(DecodeShared& s, VideoStream& stream) {
    std::string why;
    if (!stream.open(s.path, why)) {
        s.why = why;
        s.state = DecodeShared::Failed;
        return false;
    }
    s.width = stream.width;
    s.height = stream.height;
    s.total = stream.totalFrames;
    s.fps = stream.fps;
    s.totalFrames = stream.totalFrames;
    // the main thread turns the same numbers into its position when it takes the clip over
    const int frame = s.startFrame;
    const float fraction = s.startFraction;
    const int last = std::max(0, stream.totalFrames - 1);
    if (frame >= 0) s.wanted = std::min(frame, last);
    else if (fraction >= 0) s.wanted = std::clamp(static_cast<int>(std::floor(fraction * stream.totalFrames + 1e-4)), 0, last);
    s.state = DecodeShared::Ready;
    return true;
}

// Files a decoded frame: keeps what the main thread may still ask for (the newest frames near the
// wanted one) and moves the rest to `spare`. Under the lock.
void fileFrame(DecodeShared& s, int index, ofPixels pixels, std::vector<ofPixels>& spare) {
    const int want = s.wanted, ahead = s.wanted + s.direction;
    for (auto it = s.cache.begin(); it != s.cache.end();) {
        if (it->index == want || it->index == ahead) {
            ++it;
            continue;
        }
        spare.push_back(std::move(it->pixels));
        it = s.cache.erase(it);
    }
    if (s.cache.size() >= kCacheSize) {
        spare.push_back(std::move(s.cache.front().pixels));
        s.cache.erase(s.cache.begin());
    }
    s.cache.push_back(CachedFrame{index, std::move(pixels)});
    while (!spare.empty() && s.pool.size() < kCacheSize) {
        s.pool.push_back(std::move(spare.back()));
        spare.pop_back();
    }
    if (s.pool.size() > kCacheSize) {
        spare.push_back(std::move(s.pool.back()));
        s.pool.pop_back();
    }
}

// Decoding is background work: a decoder woken by a finished read must not take the processor from
// the frame (the codec's own threads, started from this one, inherit the policy). Where the system
// does not allow it the thread runs as it is.
void backgroundPriority() {
    sched_param none{};
    none.sched_priority = 0;
    pthread_setschedparam(pthread_self(), SCHED_BATCH, &none);
}

// A closed movie's pictures (its cache, its pool and the picture it showed, which the close put into
// the pool) are freed by its own thread as it ends, not left for the closer, which may be busy with
// other movies meanwhile.
void freePictures(DecodeShared& s) {
    std::vector<CachedFrame> cache;
    std::vector<ofPixels> pool;
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        cache.swap(s.cache);
        pool.swap(s.pool);
    }
}

void decodeThread(std::shared_ptr<DecodeShared> shared) {
    backgroundPriority();
    DecodeShared& s = *shared;
    struct FreeOnQuit {
        DecodeShared& s;
        ~FreeOnQuit() {
            if (s.quit) freePictures(s);
        }
    } freeOnQuit{s};
    // the libraries load here, off the main thread, when nothing has loaded them yet (once the
    // start-up lets them)
    const ofMovieFunctions* ff = ofMovieFunctionTableOnceFree(s.quit);
    if (s.quit) return;
    if (!ff) {
        s.why = "the movie libraries are not available";
        s.state = DecodeShared::Failed;
        return;
    }
    VideoStream stream(*ff, s.quit);
    if (!openClip(s, stream)) return;
    std::vector<ofPixels> spare;  // buffers beyond the pool, freed outside the lock
    const std::function<int()> latest = [&s] { return s.wanted.load(); };
    const std::function<bool()> playingBackward = [&s] { return s.prefetch && s.direction < 0; };
    for (;;) {
        spare.clear();
        int job;
        ofPixels pixels;
        {
            std::unique_lock<std::mutex> lock(s.mutex);
            // the main thread does not take the lock to ask: look again now and then
            while (!s.quit && nextJob(s) < 0) s.wake.wait_for(lock, std::chrono::milliseconds(5));
            if (s.quit) return;
            job = nextJob(s);
            if (job < 0) continue;
            if (!s.pool.empty()) {
                pixels = std::move(s.pool.back());
                s.pool.pop_back();
            }
        }
        int end = 0;
        // the frame wanted now may follow the main thread; a frame fetched ahead stays what it is
        const bool wantedJob = job == s.wanted;
        const VideoStream::Result r =
            stream.decodeTo(job, pixels, end, wantedJob ? latest : nullptr, playingBackward);
        if (end > 0) s.endIndex = end;
        if (stream.broken()) {
            s.why = stream.brokenWhy();
            s.state = DecodeShared::Broken;
            return;
        }
        if (r == VideoStream::Abandoned) continue;
        std::lock_guard<std::mutex> lock(s.mutex);
        if (r == VideoStream::Failed) s.failedIndex = job;
        else fileFrame(s, job, std::move(pixels), spare);
    }
}

// ---- the movie's sound ------------------------------------------------------------------------------

// A clip's sound, opened on a thread of its own that the main thread starts. Not on the decode thread:
// the threads the sound starts (its decoder, and the audio system's client threads when the output
// opens first) would inherit its background priority, and the sound must keep the priority the audio
// system gives it. Nothing ever waits for the thread: a movie that closes leaves the opening to end
// on its own (the sound, if it opened, then closes there), so an open stuck on a hung device holds up
// no close, and the process's end waits only a little for openings under way.
struct SoundOpening {
    explicit SoundOpening(std::string clip) : path(std::move(clip)) {}
    const std::string path;
    std::atomic<bool> cancelled{false};
    std::mutex mutex;
    std::unique_ptr<ofMovieSound> sound;  // under mutex: the opened sound, for the movie to take
};

// Sound openings under way. Never destroyed: an opening stuck on a device outlives everything.
struct SoundOpenings {
    std::mutex mutex;
    std::condition_variable ended;
    int running = 0;
};

SoundOpenings& soundOpenings() {
    static SoundOpenings* openings = new SoundOpenings();
    return *openings;
}

// At the process's end, waits a little for openings under way (an audio client cut off in the middle of
// opening is cut off inside the audio system's own libraries); one stuck on a device is left behind.
struct SoundOpeningsAtExit {
    ~SoundOpeningsAtExit() {
        SoundOpenings& o = soundOpenings();
        std::unique_lock<std::mutex> lock(o.mutex);
        o.ended.wait_for(lock, std::chrono::seconds(2), [&o] { return o.running == 0; });
    }
};

std::shared_ptr<SoundOpening> openSoundAside(const std::string& path) {
    static SoundOpeningsAtExit atExit;
    auto opening = std::make_shared<SoundOpening>(path);
    SoundOpenings& o = soundOpenings();
    {
        std::lock_guard<std::mutex> lock(o.mutex);
        ++o.running;
    }
    std::thread([opening, &o] {
        if (!opening->cancelled) {
            auto sound = std::make_unique<ofMovieSound>();
            const bool opened = sound->open(opening->path);
            std::lock_guard<std::mutex> lock(opening->mutex);
            if (opened && !opening->cancelled) opening->sound = std::move(sound);
        }
        std::lock_guard<std::mutex> lock(o.mutex);
        --o.running;
        o.ended.notify_all();
    }).detach();
    return opening;
}

// ---- the movie, on the main thread ------------------------------------------------------------------

// Textures of closed movies, kept for the next movie of the same size: deleting a full-HD texture
// and making a new one costs the frame several milliseconds on a software renderer, and a performer
// changing clips changes between clips of one size. Main thread only; holds a few at most.
class SpareTextures {
public:
    // Sizes that never come back make room: the oldest spare goes.
    void give(ofTexture& texture) {
        if (texture.isAllocated()) {
            if (spares_.size() >= kMost) spares_.erase(spares_.begin());
            spares_.push_back(std::move(texture));
        }
        texture.clear();
    }
    void take(ofTexture& into, int width, int height) {
        for (auto it = spares_.begin(); it != spares_.end(); ++it)
            if (static_cast<int>(it->getWidth()) == width && static_cast<int>(it->getHeight()) == height &&
                it->holdsLoadedData()) {
                into = std::move(*it);
                spares_.erase(it);
                return;
            }
    }

private:
    static constexpr std::size_t kMost = 4;
    std::vector<ofTexture> spares_;
};

// Never destroyed: the textures it holds may outlive the GL context at exit.
SpareTextures& spareTextures() {
    static SpareTextures* spares = new SpareTextures();
    return *spares;
}

class FfmpegMovie : public ofVideoBackend {
public:
    ~FfmpegMovie() override { close(); }

    bool load(const std::string& path) override {
        // a load on the calling thread is not held by the start-up: the libraries load here
        ofLoadMovieLibraries();
        if (!loadInBackground(path)) return false;
        while (shared_ && shared_->state == DecodeShared::Opening) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        takeOpenedClip();
        return loaded_;
    }

    bool loadInBackground(const std::string& path) override {
        close();
        shared_ = std::make_shared<DecodeShared>(path);
        opening_ = true;
        settled_ = false;
        pendingFrame_ = -1;
        pendingFraction_ = -1;
        worker_ = std::thread(decodeThread, shared_);
        return true;
    }

    void close() override {
        if (soundOpening_) {
            soundOpening_->cancelled = true;
            {
                // opened and not taken yet: it closes with the rest, off this thread
                std::lock_guard<std::mutex> lock(soundOpening_->mutex);
                if (!sound_ && soundOpening_->sound) sound_ = std::move(soundOpening_->sound);
            }
            soundOpening_.reset();
        }
        if (sound_) sound_->run(false, 0);  // silent at once; the closer closes it
        if (shared_) {
            // the picture shown goes with the thread's buffers: freeing a whole picture costs about
            // a millisecond, which the thread pays as it ends
            if (shown_.isAllocated()) {
                std::lock_guard<std::mutex> lock(shared_->mutex);
                shared_->pool.push_back(std::move(shown_));
            }
            shared_->quit = true;
            shared_->wake.notify_all();
        }
        if (worker_.joinable() || sound_ || shared_) Closer::get().retire(std::move(worker_), std::move(sound_), std::move(shared_));
        worker_ = std::thread();
        sound_.reset();
        shared_.reset();
        loaded_ = opening_ = playing_ = paused_ = false;
        settled_ = true;
        for (ofTexture& t : textures_) spareTextures().give(t);
        current_ = 0;
        shown_.clear();
        width_ = height_ = total_ = 0;
    }

    bool isLoaded() const override { return loaded_; }
    bool isLoading() const override { return opening_ || (loaded_ && !settled_); }

    void play() override {
        if (!loaded_ && !opening_) return;
        playing_ = true;
        paused_ = false;
        done_ = false;
        lastTick_ = nowMicros();
    }
    void stop() override {
        playing_ = false;
        if (sound_) sound_->run(false, 0);
        // a stopped movie shows one picture: the texture of the picture before goes to the next movie
        // that needs one (a clip change uploads the new clip's first frame while the old one shows)
        const int idle = 1 - current_;
        if (textures_[idle].isAllocated()) spareTextures().give(textures_[idle]);
    }
    void setPaused(bool paused) override {
        if (!loaded_ && !opening_) return;
        if (!paused && (paused_ || !playing_)) lastTick_ = nowMicros();
        paused_ = paused;
        if (!paused) playing_ = true;
        // silent at once, also when no update follows (the program's own pause stops the updates)
        if (paused && sound_) sound_->run(false, 0);
    }
    bool isPaused() const override { return paused_; }
    bool isPlaying() const override { return playing_; }
    void setSpeed(float speed) override { speed_ = speed; }
    float getSpeed() const override { return speed_; }
    void setLoopState(ofLoopType state) override { loop_ = state; }
    ofLoopType getLoopState() const override { return loop_; }
    bool getIsMovieDone() const override { return done_; }

    void update() override {
        frameNew_ = false;
        takeOpenedClip();
        takeBrokenClip();
        if (!loaded_) return;
        const uint64_t now = nowMicros();
        adoptRealEnd();
        if (playing_ && !paused_ && speed_ != 0) advance((now - lastTick_) * 1e-6);
        lastTick_ = now;
        requestFrame();
        // one upload per drawn frame: a second update in the same frame (the mixer updates the
        // player it keys against) leaves the texture as it is
        const uint64_t frame = ofGetFrameNum();
        if (frame == 0 || frame != uploadFrame_) {
            if (takeFrame()) uploadFrame_ = frame;
        }
        runSound();
    }
    bool isFrameNew() const override { return frameNew_; }

    void setPosition(float fraction) override {
        if (opening_) {
            pendingFraction_ = fraction;
            pendingFrame_ = -1;
            shared_->startFrame = -1;
            shared_->startFraction = fraction;
            return;
        }
        if (!loaded_) return;
        pos_ = static_cast<double>(fraction) * total_;
        requestFrame();
    }
    float getPosition() const override {
        if (opening_) return pendingFraction_ >= 0 ? pendingFraction_ : 0.f;
        return total_ > 0 ? static_cast<float>(pos_ / total_) : 0.f;
    }
    void setFrame(int frame) override {
        if (opening_) {
            pendingFrame_ = std::max(0, frame);
            pendingFraction_ = -1;
            shared_->startFraction = -1;
            shared_->startFrame = pendingFrame_;
            return;
        }
        if (!loaded_) return;
        pos_ = std::clamp(frame, 0, std::max(0, total_ - 1));
        requestFrame();
    }
    int getCurrentFrame() const override {
        if (opening_) return pendingFrame_ >= 0 ? pendingFrame_ : 0;
        if (total_ <= 0) return 0;
        return std::clamp(static_cast<int>(std::floor(pos_ + 1e-4)), 0, total_ - 1);
    }
    void nextFrame() override {
        if (!loaded_) return;
        pos_ = std::min<double>(std::floor(pos_ + 1e-4) + 1, total_);
        requestFrame();
    }
    void previousFrame() override {
        if (!loaded_) return;
        pos_ = std::max(0.0, std::floor(pos_ + 1e-4) - 1);
        requestFrame();
    }
    void firstFrame() override { setFrame(0); }
    int getTotalNumFrames() const override { return total_; }
    float getDuration() const override { return fps_ > 0 ? static_cast<float>(total_ / fps_) : 0.f; }

    void setVolume(float volume) override {
        volume_ = volume;
        if (sound_) sound_->setVolume(volume);
    }

    int getWidth() const override { return width_; }
    int getHeight() const override { return height_; }
    ofTexture* getTexture() override { return textures_[current_].isAllocated() ? &textures_[current_] : nullptr; }
    const ofPixels* getPixels() const override { return shown_.isAllocated() ? &shown_ : nullptr; }

    bool waitForFrame(int timeoutMs) override {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;) {
            takeOpenedClip();
            takeBrokenClip();
            if (!loaded_ && !opening_) return false;
            if (loaded_) {
                requestFrame();
                takeFrame();
                std::lock_guard<std::mutex> lock(shared_->mutex);
                const int want = shared_->wanted;
                if (shared_->shownIndex == want || shared_->failedIndex == want) return shared_->shownIndex == want;
            }
            if (std::chrono::steady_clock::now() > until) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

private:
    // Takes over a clip the thread has opened in the background, with what was asked of it meanwhile;
    // a clip that failed to open leaves the player empty.
    void takeOpenedClip() {
        if (!opening_) return;
        const int state = shared_->state;
        if (state == DecodeShared::Opening) return;
        opening_ = false;
        if (state == DecodeShared::Failed) {
            ofLogError() << "movie \"" << shared_->path << "\": " << shared_->why;
            close();
            return;
        }
        width_ = shared_->width;
        height_ = shared_->height;
        total_ = shared_->total;
        fps_ = shared_->fps;
        if (pendingFrame_ >= 0) pos_ = std::min(pendingFrame_, std::max(0, total_ - 1));
        else if (pendingFraction_ >= 0) pos_ = static_cast<double>(pendingFraction_) * total_;
        else pos_ = 0;
        loaded_ = true;
        lastTick_ = nowMicros();
        requestFrame();
    }

    // A clip whose file went away while it played: one line, and an empty player.
    void takeBrokenClip() {
        if (!shared_ || shared_->state != DecodeShared::Broken) return;
        ofLogError() << "movie \"" << shared_->path << "\": " << shared_->why;
        close();
    }

    // Opens the clip's sound aside once the clip has opened, at a volume above 0 (a muted clip opens
    // and decodes no sound), takes it once opened, and plays it while the movie plays forward near
    // speed 1.
    void runSound() {
        if (!sound_ && volume_ > 0) {
            if (!soundOpening_) soundOpening_ = openSoundAside(shared_->path);
            std::unique_lock<std::mutex> lock(soundOpening_->mutex, std::try_to_lock);
            if (lock.owns_lock() && soundOpening_->sound) {
                sound_ = std::move(soundOpening_->sound);
                sound_->setVolume(volume_);
            }
        }
        if (!sound_) return;
        const bool forward = playing_ && !paused_ && volume_ > 0 && std::fabs(speed_ - 1.f) < 0.05f;
        sound_->run(forward, pos_ / fps_);
    }

    // Moves the position by `seconds` of play and applies the loop state at the ends.
    void advance(double seconds) {
        if (!(seconds > 0) || total_ <= 0) return;
        pos_ += std::min(seconds, 1.0) * fps_ * speed_;
        const double n = total_;
        if (pos_ >= 0 && pos_ < n) return;
        switch (loop_) {
        case OF_LOOP_NONE:
            pos_ = std::clamp(pos_, 0.0, n - 1);
            done_ = true;
            break;
        case OF_LOOP_PALINDROME:
            pos_ = pos_ < 0 ? -pos_ : 2 * (n - 1) - pos_;
            pos_ = std::clamp(pos_, 0.0, n - 1);
            speed_ = -speed_;
            break;
        default:
            pos_ = std::fmod(pos_, n);
            if (pos_ < 0) pos_ += n;
            if (pos_ >= n) pos_ = 0;
            break;
        }
    }

    // A clip that ended before its announced count (estimated counts of webm and gif) is that long.
    void adoptRealEnd() {
        const int end = shared_->endIndex;
        if (end > 0 && end < total_) {
            const double fraction = pos_ / total_;
            total_ = end;
            shared_->totalFrames = end;
            pos_ = std::min(fraction * total_, static_cast<double>(total_));
        }
    }

    // The main thread never waits for the thread: what it wants goes over in atomics.
    void requestFrame() {
        shared_->wanted = getCurrentFrame();
        shared_->direction = speed_ < 0 ? -1 : 1;
        shared_->prefetch = playing_ && !paused_ && speed_ != 0;
        shared_->wake.notify_one();
    }

    // Shows the wanted frame when the thread has it; the frame shown before goes back to the pool.
    // The thread holds the lock only to hand frames over, never while decoding; when it holds it
    // now, the frame waits for the next update.
    bool takeFrame() {
        const uint64_t t0 = nowMicros();
        DecodeShared& s = *shared_;
        std::unique_lock<std::mutex> lock(s.mutex, std::try_to_lock);
        if (!lock.owns_lock()) return false;
        const int want = s.wanted;
        if (s.shownIndex == want) return false;
        auto it = std::find_if(s.cache.begin(), s.cache.end(), [&](const CachedFrame& f) { return f.index == want; });
        if (it == s.cache.end()) {
            // the first frame cannot be decoded: the player stops waiting for it
            if (s.failedIndex == want) settled_ = true;
            return false;
        }
        std::swap(shown_, it->pixels);
        s.pool.push_back(std::move(it->pixels));
        s.cache.erase(it);
        s.shownIndex = want;
        lock.unlock();
        recordMainThreadWait(nowMicros() - t0);
        // into the texture the last frame did not draw, so the upload never waits for that drawing
        const int next = textures_[current_].isAllocated() ? 1 - current_ : current_;
        if (!textures_[next].isAllocated()) spareTextures().take(textures_[next], shown_.getWidth(), shown_.getHeight());
        textures_[next].loadData(shown_);
        current_ = next;
        frameNew_ = true;
        settled_ = true;
        return true;
    }

    // main thread
    bool loaded_ = false, opening_ = false, settled_ = true;
    bool playing_ = false, paused_ = false, done_ = false, frameNew_ = false;
    float speed_ = 1.f, volume_ = 1.f;
    ofLoopType loop_ = OF_LOOP_NORMAL;
    double pos_ = 0, fps_ = 25;
    int total_ = 0, width_ = 0, height_ = 0;
    int pendingFrame_ = -1;
    float pendingFraction_ = -1;
    uint64_t lastTick_ = 0;
    uint64_t uploadFrame_ = 0;
    ofTexture textures_[2];
    int current_ = 0;
    ofPixels shown_;
    std::unique_ptr<ofMovieSound> sound_;
    std::shared_ptr<SoundOpening> soundOpening_;

    std::shared_ptr<DecodeShared> shared_;
    std::thread worker_;
};

}  // namespace

std::unique_ptr<ofVideoBackend> ofMakeFfmpegVideoBackend() { return std::make_unique<FfmpegMovie>(); }

uint64_t ofMovieLongestMainThreadWaitMicros() { return g_longestWait.load(); }
void ofMovieResetLongestMainThreadWait() { g_longestWait = 0; }
