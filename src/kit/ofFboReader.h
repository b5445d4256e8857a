#pragma once
// Reads a frame buffer back to the processor without waiting for the graphics pipeline:
// request() starts copying the buffer's colour into a pixel buffer object and returns at once;
// fetch(), normally called a frame later, hands the copy over (waiting only if the pipeline has not
// finished it yet). One copy is in flight at a time; a new request replaces a pending one.
// Without a context nothing is requested and fetch() returns false. Not copyable.

class ofFbo;
class ofPixels;

class ofFboReader {
public:
    ofFboReader() = default;
    ~ofFboReader();
    ofFboReader(const ofFboReader&) = delete;
    ofFboReader& operator=(const ofFboReader&) = delete;

    // Starts copying fbo's colour (RGBA, GL order); does nothing for an empty buffer.
    void request(const ofFbo& fbo);
    // True while a requested copy has not been fetched.
    bool pending() const { return fence != nullptr; }
    // Hands over the pending copy: pixels gets it (RGBA, rows in GL order, bottom row first) and the
    // result is true. False (pixels unchanged) when nothing is pending.
    bool fetch(ofPixels& pixels);
    // Drops a pending copy and the buffer object.
    void clear();

private:
    unsigned int pbo = 0;
    unsigned int generation = 0;
    void* fence = nullptr;
    int width = 0, height = 0;
    int capacity = 0;
};
