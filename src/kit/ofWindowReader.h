#pragma once
// Reads a region of the window's back buffer back to the processor, handing each copy over later:
// request() copies the region as drawn so far and returns; fetch(), normally a frame or two later,
// hands the oldest copy over. The picture is the window's at the time of the request, the region
// clamped to the window, in the layout window buffers keep, so that reading it is a plain copy:
// four channels in the order blue, green, red, alpha, rows in GL order (bottom row first). Mirrored
// vertically and with red and blue swapped it equals what ofGetWindowPixels returns. Copies are
// handed over in the order requested; at most `slots` wait, and a request with every slot taken
// copies nothing.
//
// How the copy is made depends on the renderer: a hardware renderer copies on the graphics side,
// so request() only queues the copy and fetch() reads it once it is finished; a software renderer
// (Mesa llvmpipe) reads the window at request() straight into memory, which there costs less than a
// queued copy (no copy engine runs beside the drawing) and leaves fetch() nothing to read. Either
// way, any read of the window first waits until the drawing sent before it is finished.
//
// Without a context nothing is requested. A new context drops the copies of the old one. The window
// is expected without multisampling (as the kit makes it). Not copyable.

#include "kit/ofPixels.h"

class ofWindowReader {
public:
    static constexpr int slots = 3;
    // How copies are made: as the renderer suits (the default), or one way for tests and benchmarks.
    enum class Path { automatic, queued, direct };

    ofWindowReader() = default;
    ~ofWindowReader();
    ofWindowReader(const ofWindowReader&) = delete;
    ofWindowReader& operator=(const ofWindowReader&) = delete;

    // Starts copying the region from (x, y), y counted from the window top, of size w x h. False when
    // nothing was requested: no context, an empty region after clamping, or every slot taken.
    bool request(int x, int y, int w, int h);
    // Copies requested and not fetched yet.
    int pending() const { return count; }
    // True when the oldest pending copy is finished, so fetch() does not wait.
    bool ready();
    // Hands over the oldest pending copy, waiting for it when it is unfinished; the memory `pixels`
    // held may be kept for a later copy. False (pixels unchanged) when nothing is pending or the copy
    // was lost with its context.
    bool fetch(ofPixels& pixels);
    // Drops every pending copy and the graphics objects.
    void clear();
    // Takes effect for copies requested afterwards.
    void setPath(Path p) { path = p; }

private:
    struct Slot {
        unsigned int texture = 0, framebuffer = 0;
        int allocatedWidth = 0, allocatedHeight = 0;
        int width = 0, height = 0;
        void* fence = nullptr;
        ofPixels read;  // a copy read at the request
        bool direct = false;
    };
    bool live() const;
    void forgetOldContext();
    bool readsDirectly();
    void queueCopy(Slot& s, int x0, int bottom, int width, int height);

    Slot ring[slots];
    int first = 0, count = 0;
    unsigned int generation = 0;
    Path path = Path::automatic;
    int softwareRenderer = -1;  // unknown until asked in a context
};
