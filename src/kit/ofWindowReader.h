#pragma once
// Reads a region of the window's back buffer back to the processor without waiting for the copy:
// request() copies the region, as drawn so far, into one of a few slots on the graphics side and
// returns (on a software renderer it first waits until the drawing already sent is finished, as any
// read of the window does); fetch(), normally a frame or two later, hands the oldest copy over. The
// picture equals what ofGetWindowPixels returns for the same region at the time of the request: RGBA,
// top row first, the region clamped to the window. Copies are handed over in the order requested.
// At most `slots` copies wait; a request with every slot taken fetches nothing and returns false.
// Without a context nothing is requested. A new context drops the copies of the old one. The window
// is expected without multisampling (as the kit makes it). Not copyable.

class ofPixels;

class ofWindowReader {
public:
    static constexpr int slots = 3;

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
    // Hands over the oldest pending copy, waiting for it when it is unfinished. False (pixels
    // unchanged) when nothing is pending or the copy was lost with its context.
    bool fetch(ofPixels& pixels);
    // Drops every pending copy and the graphics objects.
    void clear();

private:
    struct Slot {
        unsigned int texture = 0, framebuffer = 0;
        int allocatedWidth = 0, allocatedHeight = 0;
        int width = 0, height = 0;
        void* fence = nullptr;
    };
    bool live() const;
    void forgetOldContext();

    Slot ring[slots];
    int first = 0, count = 0;
    unsigned int generation = 0;
};
