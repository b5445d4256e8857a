#include "kit/ofMovieDecoder.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

#include "kit/ofAppRunner.h"
#include "kit/ofLog.h"
#include "kit/ofMovieSound.h"

namespace {

// Forward gaps up to this many frames are decoded through; larger jumps and every backward step seek.
constexpr int kForwardWalk = 24;
// Decoded frames kept for the main thread beyond the one shown.
constexpr size_t kCacheSize = 3;

void quietFfmpeg() {
    static std::once_flag once;
    std::call_once(once, [] { av_log_set_level(AV_LOG_QUIET); });
}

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

// One open clip: container, video decoder and scaler. Used by one thread at a time.
class VideoStream {
public:
    ~VideoStream() { close(); }

    // Opens the clip and checks it can give a picture; `why` says what failed.
    bool open(const std::string& path, std::string& why) {
        path_ = path;
        if (avformat_open_input(&fmt_, path.c_str(), nullptr, nullptr) < 0) {
            why = "unknown or unreadable container";
            return false;
        }
        if (avformat_find_stream_info(fmt_, nullptr) < 0) {
            why = "no stream information";
            return false;
        }
        const AVCodec* codec = nullptr;
        index_ = av_find_best_stream(fmt_, AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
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
        ctx_ = avcodec_alloc_context3(codec);
        if (!ctx_ || avcodec_parameters_to_context(ctx_, st->codecpar) < 0) {
            why = "no decoder context";
            return false;
        }
        // slice threads only: frame threads would hold frames back and add latency
        ctx_->thread_count = 2;
        ctx_->thread_type = FF_THREAD_SLICE;
        if (avcodec_open2(ctx_, codec, nullptr) < 0) {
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
        frame_ = av_frame_alloc();
        packet_ = av_packet_alloc();
        if (!frame_ || !packet_) {
            why = "out of memory";
            return false;
        }
        if (!decodeNext()) {
            why = "no decodable frame";
            return false;
        }
        if (totalFrames <= 0) totalFrames = 1;
        return true;
    }

    void close() {
        if (sws_) sws_freeContext(sws_);
        sws_ = nullptr;
        if (frame_) av_frame_free(&frame_);
        if (packet_) av_packet_free(&packet_);
        if (ctx_) avcodec_free_context(&ctx_);
        if (fmt_) avformat_close_input(&fmt_);
        haveFrame_ = false;
    }

    // Decodes frame `target` into `out` (RGBA at the clip's size). Past the real end the last frame
    // stands in, and `endIndex` learns the real count. False when nothing could be decoded.
    bool decodeTo(int target, ofPixels& out, int& endIndex) {
        if (!(haveFrame_ && target >= lastIndex_ && target - lastIndex_ <= kForwardWalk)) {
            if (!seek(target)) return false;
        }
        while (!haveFrame_ || lastIndex_ < target) {
            if (!decodeNext()) {
                if (!haveFrame_) return false;
                endIndex = lastIndex_ + 1;
                break;
            }
        }
        return convert(out);
    }

    int width = 0, height = 0, totalFrames = 0;
    double fps = 25;

private:
    bool seek(int target) {
        haveFrame_ = false;
        eofSent_ = false;
        const int64_t ts = start_ + av_rescale_q(target, av_inv_q(av_d2q(fps, 100000)), timeBase_);
        if (av_seek_frame(fmt_, index_, ts, AVSEEK_FLAG_BACKWARD) < 0 &&
            avformat_seek_file(fmt_, index_, INT64_MIN, start_, start_, 0) < 0) {
            // containers without seeking (some GIFs): read again from the start
            std::string why;
            const std::string path = path_;
            close();
            return open(path, why);
        }
        avcodec_flush_buffers(ctx_);
        return true;
    }

    // The next frame in decode order; false at the end or on a fatal error.
    bool decodeNext() {
        for (;;) {
            int r = avcodec_receive_frame(ctx_, frame_);
            if (r == 0) {
                const int64_t ts = frame_->best_effort_timestamp;
                if (ts == AV_NOPTS_VALUE) lastIndex_ = haveFrame_ ? lastIndex_ + 1 : 0;
                else lastIndex_ = static_cast<int>(std::llround((ts - start_) * av_q2d(timeBase_) * fps));
                haveFrame_ = true;
                return true;
            }
            if (r != AVERROR(EAGAIN) || eofSent_) return false;
            r = av_read_frame(fmt_, packet_);
            if (r < 0) {
                avcodec_send_packet(ctx_, nullptr);
                eofSent_ = true;
                continue;
            }
            if (packet_->stream_index == index_) avcodec_send_packet(ctx_, packet_);  // a bad packet is skipped
            av_packet_unref(packet_);
        }
    }

    bool convert(ofPixels& out) {
        if (!haveFrame_ || frame_->width <= 0 || frame_->height <= 0) return false;
        bool fullRange = false;
        const AVPixelFormat src = plainFormat(static_cast<AVPixelFormat>(frame_->format), fullRange);
        sws_ = sws_getCachedContext(sws_, frame_->width, frame_->height, src, width, height, AV_PIX_FMT_RGBA,
                                    SWS_BILINEAR, nullptr, nullptr, nullptr);
        if (!sws_) return false;
        if (fullRange) {
            const int* coefs = sws_getCoefficients(SWS_CS_DEFAULT);
            sws_setColorspaceDetails(sws_, coefs, 1, coefs, 1, 0, 1 << 16, 1 << 16);
        }
        if (out.getWidth() != width || out.getHeight() != height || out.getNumChannels() != 4)
            out.allocate(width, height, 4);
        if (!out.isAllocated()) return false;
        uint8_t* dst[4] = {out.getData(), nullptr, nullptr, nullptr};
        int lines[4] = {width * 4, 0, 0, 0};
        sws_scale(sws_, frame_->data, frame_->linesize, 0, frame_->height, dst, lines);
        return true;
    }

    std::string path_;
    AVFormatContext* fmt_ = nullptr;
    AVCodecContext* ctx_ = nullptr;
    SwsContext* sws_ = nullptr;
    AVFrame* frame_ = nullptr;
    AVPacket* packet_ = nullptr;
    int index_ = -1;
    AVRational timeBase_{1, 25};
    int64_t start_ = 0;
    int lastIndex_ = -1;
    bool haveFrame_ = false;
    bool eofSent_ = false;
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

class FfmpegMovie : public ofVideoBackend {
public:
    ~FfmpegMovie() override { close(); }

    bool load(const std::string& path) override {
        close();
        quietFfmpeg();
        auto stream = std::make_unique<VideoStream>();
        std::string why;
        if (!stream->open(path, why)) {
            ofLogError() << "movie \"" << path << "\": " << why;
            return false;
        }
        width_ = stream->width;
        height_ = stream->height;
        total_ = stream->totalFrames;
        totalShared_ = total_;
        fps_ = stream->fps;
        stream_ = std::move(stream);
        pos_ = 0;
        shownIndex_ = -1;
        endIndex_ = 0;
        failedIndex_ = -1;
        quit_ = false;
        loaded_ = true;
        sound_.open(path);
        sound_.setVolume(volume_);
        worker_ = std::thread([this] { work(); });
        requestFrame();
        return true;
    }

    void close() override {
        if (worker_.joinable()) {
            {
                std::lock_guard<std::mutex> lock(mutex_);
                quit_ = true;
            }
            wake_.notify_all();
            worker_.join();
        }
        sound_.close();
        stream_.reset();
        cache_.clear();
        loaded_ = playing_ = paused_ = false;
        for (ofTexture& t : textures_) t.clear();
        current_ = 0;
        shown_.clear();
        width_ = height_ = total_ = 0;
    }

    bool isLoaded() const override { return loaded_; }

    void play() override {
        if (!loaded_) return;
        playing_ = true;
        paused_ = false;
        done_ = false;
        lastTick_ = nowMicros();
    }
    void stop() override {
        playing_ = false;
        sound_.run(false, 0);
    }
    void setPaused(bool paused) override {
        if (!loaded_) return;
        if (!paused && (paused_ || !playing_)) lastTick_ = nowMicros();
        paused_ = paused;
        if (!paused) playing_ = true;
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
        const bool forward = playing_ && !paused_ && std::fabs(speed_ - 1.f) < 0.05f;
        sound_.run(forward, pos_ / fps_);
    }
    bool isFrameNew() const override { return frameNew_; }

    void setPosition(float fraction) override {
        if (!loaded_) return;
        pos_ = static_cast<double>(fraction) * total_;
        requestFrame();
    }
    float getPosition() const override { return total_ > 0 ? static_cast<float>(pos_ / total_) : 0.f; }
    void setFrame(int frame) override {
        if (!loaded_) return;
        pos_ = std::clamp(frame, 0, std::max(0, total_ - 1));
        requestFrame();
    }
    int getCurrentFrame() const override {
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
        sound_.setVolume(volume);
    }

    int getWidth() const override { return width_; }
    int getHeight() const override { return height_; }
    ofTexture* getTexture() override { return textures_[current_].isAllocated() ? &textures_[current_] : nullptr; }
    const ofPixels* getPixels() const override { return shown_.isAllocated() ? &shown_ : nullptr; }

    bool waitForFrame(int timeoutMs) override {
        if (!loaded_) return false;
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;) {
            requestFrame();
            takeFrame();
            {
                std::lock_guard<std::mutex> lock(mutex_);
                if (shownIndex_ == wanted_ || failedIndex_ == wanted_) return shownIndex_ == wanted_;
            }
            if (std::chrono::steady_clock::now() > until) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

private:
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
        const int end = endIndex_;
        if (end > 0 && end < total_) {
            const double fraction = pos_ / total_;
            total_ = end;
            totalShared_ = end;
            pos_ = std::min(fraction * total_, static_cast<double>(total_));
        }
    }

    // The main thread never waits for the worker: what it wants goes over in atomics.
    void requestFrame() {
        wanted_ = getCurrentFrame();
        direction_ = speed_ < 0 ? -1 : 1;
        prefetch_ = playing_ && !paused_ && speed_ != 0;
        wake_.notify_one();
    }

    // Shows the wanted frame when the worker has it; the frame shown before goes back to the pool.
    // The worker holds the lock only to hand frames over, never while decoding; when it holds it
    // now, the frame waits for the next update.
    bool takeFrame() {
        const uint64_t t0 = nowMicros();
        std::unique_lock<std::mutex> lock(mutex_, std::try_to_lock);
        if (!lock.owns_lock()) return false;
        const int want = wanted_;
        if (shownIndex_ == want) return false;
        auto it = std::find_if(cache_.begin(), cache_.end(), [&](const CachedFrame& f) { return f.index == want; });
        if (it == cache_.end()) return false;
        std::swap(shown_, it->pixels);
        pool_.push_back(std::move(it->pixels));
        cache_.erase(it);
        shownIndex_ = want;
        lock.unlock();
        recordMainThreadWait(nowMicros() - t0);
        // into the texture the last frame did not draw, so the upload never waits for that drawing
        const int next = textures_[current_].isAllocated() ? 1 - current_ : current_;
        textures_[next].loadData(shown_);
        current_ = next;
        frameNew_ = true;
        return true;
    }

    bool cached(int index) const {
        return index == shownIndex_ ||
               std::any_of(cache_.begin(), cache_.end(), [&](const CachedFrame& f) { return f.index == index; });
    }

    // The frame the worker should decode next, or -1 when it has nothing to do.
    int nextJob() const {
        const int want = wanted_, total = totalShared_;
        if (!cached(want) && want != failedIndex_) return want;
        if (!prefetch_ || total <= 0) return -1;
        int ahead = want + direction_;
        if (ahead >= total) ahead = 0;
        if (ahead < 0) ahead = total - 1;
        if (!cached(ahead) && ahead != failedIndex_) return ahead;
        return -1;
    }

    void work() {
        std::vector<ofPixels> spare;  // buffers beyond the pool, freed outside the lock
        for (;;) {
            spare.clear();
            int job;
            ofPixels pixels;
            {
                std::unique_lock<std::mutex> lock(mutex_);
                // the main thread does not take the lock to ask: look again now and then
                while (!quit_ && nextJob() < 0) wake_.wait_for(lock, std::chrono::milliseconds(5));
                if (quit_) return;
                job = nextJob();
                if (!pool_.empty()) {
                    pixels = std::move(pool_.back());
                    pool_.pop_back();
                }
            }
            int end = 0;
            const bool ok = stream_->decodeTo(job, pixels, end);
            if (end > 0) endIndex_ = end;
            std::lock_guard<std::mutex> lock(mutex_);
            if (!ok) {
                failedIndex_ = job;
                continue;
            }
            // keep what the main thread may still ask for: the newest frames near the wanted one
            const int want = wanted_, ahead = wanted_ + direction_;
            for (auto it = cache_.begin(); it != cache_.end();) {
                if (it->index == want || it->index == ahead) {
                    ++it;
                    continue;
                }
                spare.push_back(std::move(it->pixels));
                it = cache_.erase(it);
            }
            if (cache_.size() >= kCacheSize) {
                spare.push_back(std::move(cache_.front().pixels));
                cache_.erase(cache_.begin());
            }
            cache_.push_back(CachedFrame{job, std::move(pixels)});
            while (!spare.empty() && pool_.size() < kCacheSize) {
                pool_.push_back(std::move(spare.back()));
                spare.pop_back();
            }
            if (pool_.size() > kCacheSize) {
                spare.push_back(std::move(pool_.back()));
                pool_.pop_back();
            }
        }
    }

    // main thread
    bool loaded_ = false, playing_ = false, paused_ = false, done_ = false, frameNew_ = false;
    float speed_ = 1.f, volume_ = 1.f;
    ofLoopType loop_ = OF_LOOP_NORMAL;
    double pos_ = 0, fps_ = 25;
    int total_ = 0, width_ = 0, height_ = 0;
    uint64_t lastTick_ = 0;
    uint64_t uploadFrame_ = 0;
    ofTexture textures_[2];
    int current_ = 0;
    ofPixels shown_;
    ofMovieSound sound_;

    // shared with the worker, under mutex_
    std::mutex mutex_;
    std::condition_variable wake_;
    std::atomic<int> wanted_{0}, direction_{1}, totalShared_{0}, endIndex_{0};
    std::atomic<bool> prefetch_{false};
    int shownIndex_ = -1, failedIndex_ = -1;
    bool quit_ = false;
    std::vector<CachedFrame> cache_;
    std::vector<ofPixels> pool_;

    // the worker's own once it runs
    std::unique_ptr<VideoStream> stream_;
    std::thread worker_;
};

}  // namespace

std::unique_ptr<ofVideoBackend> ofMakeFfmpegVideoBackend() { return std::make_unique<FfmpegMovie>(); }

uint64_t ofMovieLongestMainThreadWaitMicros() { return g_longestWait.load(); }
void ofMovieResetLongestMainThreadWait() { g_longestWait = 0; }
