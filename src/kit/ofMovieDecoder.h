#pragma once
// The movie decoder behind ofVideoPlayer: FFmpeg (libavformat, libavcodec, libswscale) on a worker
// thread of its own, so the main thread never waits for a decode.
//
// Contract:
// - The worker opens the clip and decodes its first frame; load() waits for that, loadInBackground()
//   does not. Closing never waits: the worker stops between two packets, frees the clip's pictures
//   itself and is joined, with the clip's sound, on a closing thread of the kit's own. The worker
//   runs at background priority.
// - Time runs on the main thread: while playing, update() moves the position by the elapsed wall time
//   x speed (negative plays backward) and wraps at both ends; setFrame, setPosition and nextFrame are
//   exact (a 0-based frame index, or a fraction of the frame count). The position reads 1 only after
//   nextFrame stepped past the last frame.
// - The worker decodes the frame the position names, and the one after it in the playing direction,
//   into a small cache; update() uploads the wanted frame when it is there. A frame therefore shows at
//   most one update late, and until the first frame is decoded the texture stays empty. Seeks go back
//   to a key frame: with long groups of pictures backward play shows fewer frames (the worker follows
//   the moving position rather than finishing a frame no longer wanted; while playing backward a
//   frame one step off may stand in); an intra-only codec such as MJPEG shows every one. A paused
//   player always shows the frame asked for.
// - The worker loads FFmpeg's libraries when no load or preload has (kit/ofMovieLibraries.h); load()
//   loads them on the calling thread, so it returns also while the start-up holds them. Without them
//   every load fails as an unplayable clip does.
// - Loads refuse what cannot play: no container, no video stream, no decoder, no frame, pictures
//   larger than kMaxMovieEdge on an edge (declared, and decoded: the decoder's own pixel limit). A
//   clip that breaks while playing keeps its last good frame, also past its real end; one whose file
//   cannot be read again after a failed seek leaves an empty player and one log line.
// - Sound: when the clip has an audio stream, a sound device exists and the volume is above 0, it
//   plays at the volume set while the movie plays forward near speed 1 (ofMovieSound.h); pausing or
//   stopping silences it at once. Otherwise the movie is silent and no sound is decoded. The sound
//   opens on a thread the main thread starts once the clip has opened, at the main thread's priority
//   (never the worker's); a close never waits for that opening, nor does the end of the process for
//   long.

#include <cstdint>
#include <memory>
#include <string>

#include "kit/ofVideoPlayer.h"

// Largest accepted picture edge: a 4096-wide clip still decodes in time; an 8K clip would not.
constexpr int kMaxMovieEdge = 4096;

std::unique_ptr<ofVideoBackend> ofMakeFfmpegVideoBackend();

// Longest time, in microseconds, that a movie call on the main thread has waited for a decoder since
// the last reset (the decoders' own locks; the texture upload is not counted). For the benchmark.
uint64_t ofMovieLongestMainThreadWaitMicros();
void ofMovieResetLongestMainThreadWait();
