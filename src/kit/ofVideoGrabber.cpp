/*
 * Captures video from a video4linux2 camera device or from a generated lavfi test pattern, on a
 * worker thread that decodes each picture and scales it to RGBA at the requested size. The main
 * thread polls initGrabber until the worker reports Running, then calls update each frame; update
 * copies the newest picture, found by a serial number, out of the worker's mutex-guarded buffer
 * into pixels and, optionally, a texture for draw. The source comes from a process-wide override
 * or an environment variable, and an empty one means the camera device. Failures are logged once,
 * and a failed opening is not retried for one second.
 */
#include "kit/ofVideoGrabber.h"

#include <dlfcn.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

extern "C" {
#include <libavdevice/avdevice.h>
}

#include "kit/ofLog.h"
#include "kit/ofMovieFunctions.h"

namespace {
// Guarded by g_sourceMutex; when non-empty it takes precedence over the environment variable.
std::mutex g_sourceMutex;
std::string g_source;
std::once_flag g_deviceRegistration;
// Written only inside call_once, which makes the write visible to every caller that returns from
// it.
bool g_devicesRegistered = false;

// FFmpeg's device layer (video4linux2, lavfi) drags some sixty shared libraries along (sound servers,
// display libraries, filters). Only a camera needs it, so it is loaded when the first camera opens
// rather than linked: a run without a camera starts without it. It stands on the movie libraries:
// they are loaded first. Called on an opening's thread only.
bool registerDevices() {
    std::call_once(g_deviceRegistration, [] {
        // The major version in the name loads the library matching the headers compiled against;
        // RTLD_LOCAL keeps its symbols out of the global lookup.
        const std::string name = "libavdevice.so." + std::to_string(LIBAVDEVICE_VERSION_MAJOR);
        void* library = dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!library) return;
        // The decltype cast gives the looked-up pointer exactly the header's signature.
        auto registerAll = reinterpret_cast<decltype(&avdevice_register_all)>(dlsym(library, "avdevice_register_all"));
        if (!registerAll) return;
        registerAll();
        g_devicesRegistered = true;
    });
    return g_devicesRegistered;
}

// An empty override falls back to TVX_CAMERA_SOURCE, and an unset variable gives "", which selects
// the camera device.
std::string effectiveSource() {
    {
        std::lock_guard<std::mutex> lock(g_sourceMutex);
        if (!g_source.empty()) return g_source;
    }
    const char* env = std::getenv("TVX_CAMERA_SOURCE");
    return env ? std::string(env) : std::string();
}

long long steadyMillis() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Either spelling selects the generated test pattern.
bool isTestSource(const std::string& s) { return s == "lavfi" || s == "testsrc"; }

std::string avErrorText(const ofMovieFunctions& ff, int code) {
    // Zero-filled so the buffer holds a terminated string even if av_strerror writes nothing.
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    ff.av_strerror(code, text, sizeof(text));
    return text;
}

}  // namespace

// The decoding side of one opening. Shared by the grabber and its thread; the thread ends when
// `stop` is set (blocking reads are interrupted through FFmpeg's interrupt callback).
struct ofVideoGrabber::Worker {
    // An opening goes Opening -> Running -> Ended, or Opening -> Failed. The main thread reads
    // `state` without the mutex, so it is atomic.
    enum State { Opening, Running, Failed, Ended };

    std::thread thread;
    std::atomic<bool> stop{false};
    std::atomic<int> state{Opening};
    std::mutex mutex;
    // frame, serial and error are guarded by `mutex`; width and height are set before the thread
    // starts and only read by it afterwards.
    std::vector<unsigned char> frame;  // RGBA, width x height, top row first
    unsigned long long serial = 0;     // +1 per decoded picture
    std::string error;
    int width = 0, height = 0;

    void run(const std::string& format, const std::string& url, bool paced);
};

namespace {

int interruptRequested(void* opaque) {
    // A non-zero result makes FFmpeg abort a blocking call, so setting `stop` ends an open or read
    // that is waiting on the device.
    return static_cast<ofVideoGrabber::Worker*>(opaque)->stop.load() ? 1 : 0;
}

}  // namespace

void ofVideoGrabber::Worker::run(const std::string& format, const std::string& url, bool paced) {
    auto fail = [this](const std::string& why) {
        std::lock_guard<std::mutex> lock(mutex);
        error = why;
        state = Failed;
    };

    // the libraries load here, off the main thread (once the start-up lets them)
    const ofMovieFunctions* table = ofMovieFunctionTableOnceFree(stop);
    // When stop was set while waiting, it returns without marking Failed, so close logs no failure
    // for a cancelled opening.
    if (stop) return;
    if (!table) return fail("the movie libraries are not available");
    if (!registerDevices()) return fail("FFmpeg's device library could not be loaded");
    const ofMovieFunctions& ff = *table;
    AVFormatContext* fmt = ff.avformat_alloc_context();
    if (!fmt) return fail("out of memory");
    fmt->interrupt_callback.callback = interruptRequested;
    fmt->interrupt_callback.opaque = this;
    const AVInputFormat* input = ff.av_find_input_format(format.c_str());
    if (!input) {
        ff.avformat_free_context(fmt);
        return fail("input \"" + format + "\" not available");
    }
    AVDictionary* options = nullptr;
    // Only the camera input receives a video_size option; the lavfi url carries its own size.
    if (format == "video4linux2") {
        const std::string size = std::to_string(width) + "x" + std::to_string(height);
        ff.av_dict_set(&options, "video_size", size.c_str(), 0);
    }
    int rc = ff.avformat_open_input(&fmt, url.c_str(), input, &options);
    ff.av_dict_free(&options);
    if (rc < 0) return fail(avErrorText(ff, rc));  // fmt is freed by a failed open

    AVCodecContext* codec = nullptr;
    AVPacket* packet = ff.av_packet_alloc();
    AVFrame* decoded = ff.av_frame_alloc();
    SwsContext* scaler = nullptr;
    // Sized for the requested picture; sws_scale converts every decoded size to it.
    std::vector<unsigned char> rgba(static_cast<size_t>(width) * height * 4);
    int stream = -1;
    // Every break leads to the single cleanup after the loop.
    do {
        if (ff.avformat_find_stream_info(fmt, nullptr) < 0) {
            fail("no stream information");
            break;
        }
        const AVCodec* decoder = nullptr;
        stream = ff.av_find_best_stream(fmt, AVMEDIA_TYPE_VIDEO, -1, -1, &decoder, 0);
        if (stream < 0 || !decoder) {
            fail("no video stream");
            break;
        }
        codec = ff.avcodec_alloc_context3(decoder);
        if (!codec || ff.avcodec_parameters_to_context(codec, fmt->streams[stream]->codecpar) < 0 ||
            ff.avcodec_open2(codec, decoder, nullptr) < 0) {
            fail("no decoder");
            break;
        }
        if (!packet || !decoded) {
            fail("out of memory");
            break;
        }
        // Running is set only after the decoder opens; isInitialized and initGrabber watch for it.
        state = Running;

        const auto start = std::chrono::steady_clock::now();
        unsigned long long produced = 0;
        while (!stop.load()) {
            rc = ff.av_read_frame(fmt, packet);
            // EAGAIN means no packet yet: retry after 2 ms, rechecking stop each time.
            if (rc == AVERROR(EAGAIN)) {
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
                continue;
            }
            // Any other error, end of stream included, leaves the loop and the state becomes
            // Ended.
            if (rc < 0) break;
            if (packet->stream_index == stream && ff.avcodec_send_packet(codec, packet) >= 0) {
                while (!stop.load() && ff.avcodec_receive_frame(codec, decoded) >= 0) {
                    if (decoded->width < 1 || decoded->height < 1) continue;
                    // The cached context is reused until the source size or pixel format changes.
                    scaler = ff.sws_getCachedContext(scaler, decoded->width, decoded->height,
                                                  static_cast<AVPixelFormat>(decoded->format), width, height,
                                                  AV_PIX_FMT_RGBA, ofSwscaleFlags(width), nullptr, nullptr, nullptr);
                    if (!scaler) continue;
                    uint8_t* planes[4] = {rgba.data(), nullptr, nullptr, nullptr};
                    int strides[4] = {width * 4, 0, 0, 0};
                    ff.sws_scale(scaler, decoded->data, decoded->linesize, 0, decoded->height, planes, strides);
                    {
                        std::lock_guard<std::mutex> lock(mutex);
                        // Swapping publishes the picture without a copy and hands the previously
                        // published buffer back to the worker.
                        frame.swap(rgba);
                        ++serial;
                    }
                    // After the first swap rgba is the initially empty frame buffer (size 0), so
                    // it is resized to width * height * 4 before the next picture.
                    if (rgba.size() != frame.size()) rgba.resize(frame.size());
                    ++produced;
                }
            }
            ff.av_packet_unref(packet);
            // A generated source delivers as fast as it is read: keep it at 30 pictures a second.
            if (paced) {
                // Picture n is due n / 30 s after the start, e.g. the 30th at 1 s; when reading
                // falls behind, nothing waits.
                const auto due = start + std::chrono::microseconds(produced * 1000000ULL / 30);
                while (!stop.load() && std::chrono::steady_clock::now() < due)
                    std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        }
        // Failed is kept; only a Running worker becomes Ended, whether the stream ended or stop
        // was set.
        if (state == Running) state = Ended;
    } while (false);

    // One cleanup for every exit after a successful open, in reverse order of use.
    ff.sws_freeContext(scaler);
    ff.av_frame_free(&decoded);
    ff.av_packet_free(&packet);
    ff.avcodec_free_context(&codec);
    ff.avformat_close_input(&fmt);
}

void ofVideoGrabber::setSourceOverride(const std::string& source) {
    std::lock_guard<std::mutex> lock(g_sourceMutex);
    g_source = source;
}

std::string ofVideoGrabber::getSourceOverride() {
    std::lock_guard<std::mutex> lock(g_sourceMutex);
    return g_source;
}

ofVideoGrabber::ofVideoGrabber() = default;
ofVideoGrabber::~ofVideoGrabber() { close(); }

// Probes /dev/video0 to /dev/video63 with stat only, so every existing node is listed whether or
// not it can capture.
void ofVideoGrabber::listDevices() {
    int found = 0;
    for (int i = 0; i < 64; ++i) {
        struct stat st;
        const std::string path = "/dev/video" + std::to_string(i);
        if (stat(path.c_str(), &st) == 0) {
            ofLogNotice() << "camera " << i << ": " << path;
            ++found;
        }
    }
    if (found == 0) ofLogNotice() << "camera: no capture devices available";
}

bool ofVideoGrabber::isInitialized() const {
    // False while opening, after the stream ends and after a failure.
    return worker_ && worker_->state.load() == Worker::Running;
}

// Meant to be polled. It returns true only when an opening of the same size is already Running;
// starting an opening and waiting for it both return false. A different size closes the current
// opening and starts a new one.
bool ofVideoGrabber::initGrabber(int w, int h, bool useTexture) {
    useTexture_ = useTexture;
    if (worker_) {
        const int state = worker_->state.load();
        // an opening under way for the same size is not restarted
        if (state == Worker::Opening && w == width_ && h == height_) return false;
        if (state == Worker::Running && w == width_ && h == height_) return true;
        // Records when a failure was seen so the throttle below can hold off a retry.
        if (state == Worker::Failed) lastFailureMs_ = steadyMillis();
    }
    close();
    // E.g. a failure seen at 5000 ms and a call at 5400 ms: 400 < 1000, so it returns false
    // without opening; a call at 6100 ms opens again.
    if (steadyMillis() - lastFailureMs_ < 1000) return false;

    auto failure = [this, w, h](const std::string& why) {
        // Once failureLogged_ is set, later failures are not logged again.
        if (!failureLogged_) {
            ofLogError() << "camera " << deviceId_ << ": could not open a " << w << "x" << h << " capture ("
                         << why << ")";
            failureLogged_ = true;
        }
        return false;
    };
    if (w < 1 || h < 1 || w > 16384 || h > 16384) return failure("size out of range");

    const std::string source = effectiveSource();
    std::string format, url;
    bool paced = false;
    if (isTestSource(source)) {
        format = "lavfi";
        url = "testsrc2=size=" + std::to_string(w) + "x" + std::to_string(h) + ":rate=30";
        paced = true;
    } else if (source.empty()) {
        if (deviceId_ < 0) return failure("no such device");
        format = "video4linux2";
        url = "/dev/video" + std::to_string(deviceId_);
        // a missing device fails here, without a thread
        struct stat st;
        // A missing device is reported here, without starting a thread.
        if (stat(url.c_str(), &st) != 0) return failure(url + ": " + std::strerror(errno));
    } else {
        // Any other non-empty source is not recognised.
        return failure("no source");
    }

    ++openAttempts_;
    width_ = w;
    height_ = h;
    auto worker = std::make_shared<Worker>();
    worker->width = w;
    worker->height = h;
    Worker* raw = worker.get();
    // The thread holds only the raw pointer; close joins it before releasing worker_, so the
    // Worker outlives the thread.
    worker->thread = std::thread([raw, format, url, paced] { raw->run(format, url, paced); });
    worker_ = worker;
    if (verbose_) ofLogNotice() << "camera " << deviceId_ << ": opening " << url << " at " << w << "x" << h;
    // A started opening is reported on a later initGrabber or isInitialized call.
    return false;
}

void ofVideoGrabber::close() {
    if (worker_) {
        // stop is set before the join so blocking reads are interrupted and the decode and pacing
        // loops exit.
        worker_->stop = true;
        if (worker_->thread.joinable()) worker_->thread.join();
        if (worker_->state.load() == Worker::Failed && !failureLogged_) {
            // error is written under the worker's mutex, so it is read under it too.
            std::lock_guard<std::mutex> lock(worker_->mutex);
            ofLogError() << "camera " << deviceId_ << ": could not open a " << width_ << "x" << height_
                         << " capture (" << worker_->error << ")";
            failureLogged_ = true;
        }
        worker_.reset();
    }
    frameNew_ = false;
    // The worker's serial starts at 0, so a fresh opening counts as new only after its first
    // picture.
    lastSerial_ = 0;
    width_ = height_ = 0;
    pixels_.clear();
    texture_.clear();
}

void ofVideoGrabber::update() {
    // frameNew_ holds only for the update call that saw a new serial.
    frameNew_ = false;
    if (!worker_) return;
    std::lock_guard<std::mutex> lock(worker_->mutex);
    if (worker_->serial == lastSerial_ || worker_->frame.empty()) return;
    lastSerial_ = worker_->serial;
    if (!pixels_.isAllocated() || pixels_.getWidth() != width_ || pixels_.getHeight() != height_)
        pixels_.allocate(width_, height_, 4);
    // The worker scales to width_ x height_ with 4 bytes per pixel, so the frame fills the
    // allocation exactly.
    std::memcpy(pixels_.getData(), worker_->frame.data(), worker_->frame.size());
    frameNew_ = true;
    if (useTexture_) texture_.loadData(pixels_);
}

// Draws at the capture size.
void ofVideoGrabber::draw(float x, float y) { draw(x, y, static_cast<float>(width_), static_cast<float>(height_)); }

void ofVideoGrabber::draw(float x, float y, float w, float h) {
    // Nothing is drawn unless the opening is running and a texture was loaded, which needs
    // useTexture.
    if (!isInitialized() || !texture_.isAllocated()) return;
    texture_.draw(x, y, w, h);
}
