#pragma once
// FFmpeg's libraries (libavutil, libswscale, libavcodec, libavformat) are not linked into the program:
// they bring some hundred shared libraries that the loader would map and relocate before main() on
// every start, and only movies and the camera use them. The kit loads them when a movie or the camera
// first opens, or earlier on a thread of its own when the application asks it to preload.
//
// Contract:
// - The load happens once per process. It opens exactly the versions the kit was compiled against and
//   resolves every FFmpeg function the kit calls (kit/ofMovieFunctions.h). A caller that arrives while
//   the load runs on another thread waits for it.
// - A library or function that is missing logs one line naming it and saying "movies and the camera
//   are off"; from then on every movie and camera opening fails as a bad file does (an empty player,
//   its one line), and the load is not tried again.
// - The libraries are never unloaded. FFmpeg's own log is silenced when they load.

#include <string>

// Starts the load on a thread of its own and returns at once; later calls do nothing. The thread is
// joined when the process ends normally (it has finished long before in practice).
void ofPreloadMovieLibraries();

// Held loads. The dynamic loader works under one lock, which the GL driver's own loads and its symbol
// lookups while it compiles programs wait for: a load of some hundred libraries during a start-up
// holds the start-up up by as long. While held, an opening in the background that would load the
// libraries (a movie's decode thread, the camera's opening thread) waits until the hold is lifted or
// another load has brought them in; so a clip asked for during the start-up opens once the hold ends.
// A load asked for on the calling thread (ofLoadMovieLibraries, ofVideoPlayer::loadMovie) is not
// held: it loads the libraries and goes on. The kit's run loop holds them from the start of ofRunApp
// until its first frame is on screen, then lifts the hold and starts the preload, unless the run ends
// with that frame: threads still waiting then end with their player, camera or the process.
void ofHoldMovieLibraries(bool held);

// Loads the libraries now, or waits for the load under way; false when they are not available.
bool ofLoadMovieLibraries();

// Test hook, before any load: loads `file` in place of the library `library` ("libavformat", ...).
void ofSetMovieLibraryFileForTest(const std::string& library, const std::string& file);
