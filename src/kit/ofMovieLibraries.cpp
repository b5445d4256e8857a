#include "kit/ofMovieLibraries.h"

#include <dlfcn.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "kit/ofLog.h"
#include "kit/ofMovieFunctions.h"

namespace {

// One of FFmpeg's libraries, by its file name: the name carries the major version of the headers,
// the one whose interface the kit was compiled against.
struct Library {
    Library(const char* name, int major) : name(name), major(major) {}

    const char* name;
    int major;
    std::string file;  // a test may name another
    void* handle = nullptr;

    std::string fileName() const { return file.empty() ? std::string(name) + ".so." + std::to_string(major) : file; }
};

// Each after the libraries it stands on, so that every load finds its dependencies in place.
enum LibraryIndex { avutil, swscale, avcodec, avformat, kLibraryCount };
Library g_libraries[kLibraryCount] = {
    {"libavutil", LIBAVUTIL_VERSION_MAJOR},
    {"libswscale", LIBSWSCALE_VERSION_MAJOR},
    {"libavcodec", LIBAVCODEC_VERSION_MAJOR},
    {"libavformat", LIBAVFORMAT_VERSION_MAJOR},
};

std::once_flag g_loadOnce;
ofMovieFunctions g_functions;
bool g_available = false;
// set once the one load has run, whatever its outcome
std::atomic<bool> g_loadDone{false};

void reportMissing(const std::string& what) {
    ofLogError() << "movie libraries: " << what << "; movies and the camera are off";
}

bool openLibraries() {
    for (Library& library : g_libraries) {
        const std::string file = library.fileName();
        library.handle = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!library.handle) {
            const char* why = dlerror();  // names the file
            reportMissing(why ? std::string(why) : "could not load " + file);
            return false;
        }
    }
    return true;
}

template <typename Function>
bool resolve(LibraryIndex index, const char* name, Function& into) {
    const Library& library = g_libraries[index];
    into = reinterpret_cast<Function>(dlsym(library.handle, name));
    if (into) return true;
    reportMissing(std::string(name) + " not found in " + library.fileName());
    return false;
}

bool resolveFunctions(ofMovieFunctions& table) {
#define OF_RESOLVE_MOVIE_FUNCTION(library, name) \
    if (!resolve(library, #name, table.name)) return false;
    OF_MOVIE_FUNCTIONS(OF_RESOLVE_MOVIE_FUNCTION)
#undef OF_RESOLVE_MOVIE_FUNCTION
    return true;
}

void load() {
    ofMovieFunctions table;
    if (openLibraries() && resolveFunctions(table)) {
        // FFmpeg speaks on standard error by itself (swscale warnings, device notices): every user
        // of the libraries, the movies and the camera alike, finds it quiet
        table.av_log_set_level(AV_LOG_QUIET);
        g_functions = table;
        g_available = true;
    }
    g_loadDone = true;
}

// The preload thread, joined when the process ends normally: a load still running then is waited
// for rather than cut off inside the dynamic loader.
class Preload {
public:
    static Preload& get() {
        static Preload preload;
        return preload;
    }
    void start() {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!thread_.joinable()) thread_ = std::thread([] { ofLoadMovieLibraries(); });
    }
    ~Preload() {
        std::lock_guard<std::mutex> lock(mutex_);
        if (thread_.joinable()) thread_.join();
    }

private:
    std::mutex mutex_;
    std::thread thread_;
};

// The hold on loads for decode threads. Never destroyed: a decode thread may still wait on it while
// the process ends.
struct Hold {
    std::mutex mutex;
    std::condition_variable lifted;
    bool held = false;
};

Hold& hold() {
    static Hold* h = new Hold();
    return *h;
}

}  // namespace

const ofMovieFunctions* ofMovieFunctionTable() {
    std::call_once(g_loadOnce, load);
    return g_available ? &g_functions : nullptr;
}

const ofMovieFunctions* ofMovieFunctionTableOnceFree(const std::atomic<bool>& quit) {
    {
        Hold& h = hold();
        std::unique_lock<std::mutex> lock(h.mutex);
        // the hold keeps the loader's lock free: once the libraries are in, there is nothing to hold.
        // quit is the caller's own flag, set without this lock: looked at now and then
        while (h.held && !quit && !g_loadDone) h.lifted.wait_for(lock, std::chrono::milliseconds(10));
    }
    if (quit) return nullptr;
    return ofMovieFunctionTable();
}

void ofHoldMovieLibraries(bool held) {
    Hold& h = hold();
    {
        std::lock_guard<std::mutex> lock(h.mutex);
        h.held = held;
    }
    if (!held) h.lifted.notify_all();
}

bool ofLoadMovieLibraries() { return ofMovieFunctionTable() != nullptr; }

void ofPreloadMovieLibraries() { Preload::get().start(); }

void ofSetMovieLibraryFileForTest(const std::string& library, const std::string& file) {
    for (Library& l : g_libraries)
        if (library == l.name) l.file = file;
}
