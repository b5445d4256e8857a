#pragma once
// The FFmpeg functions the kit calls, as pointers into the libraries loaded at run time
// (kit/ofMovieLibraries.h). Each pointer has the type of the function declared by the headers the kit
// is compiled against, so a changed signature fails the build rather than a call. Kit code calls FFmpeg
// only through this table, never the functions themselves (those would link the libraries again); the
// headers' inline helpers that call no library function (av_q2d, av_inv_q, AVERROR) stay usable.
//
// Contract: ofMovieFunctionTable() loads the libraries as ofLoadMovieLibraries() does and returns the
// table, complete, or nullptr when they are not available. A pointer taken once stays valid for the rest
// of the process.

#include <atomic>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
#include <libavutil/error.h>
#include <libavutil/frame.h>
#include <libavutil/log.h>
#include <libavutil/mathematics.h>
#include <libavutil/samplefmt.h>
#include <libswscale/swscale.h>
}

// Every function, with the library that exports it (avutil, swscale, avcodec or avformat).
#define OF_MOVIE_FUNCTIONS(F)               \
    F(avutil, av_log_set_level)             \
    F(avutil, av_strerror)                  \
    F(avutil, av_dict_set)                  \
    F(avutil, av_dict_free)                 \
    F(avutil, av_rescale_q)                 \
    F(avutil, av_d2q)                       \
    F(avutil, av_frame_alloc)               \
    F(avutil, av_frame_free)                \
    F(avutil, av_frame_unref)               \
    F(avutil, av_frame_move_ref)            \
    F(avutil, av_sample_fmt_is_planar)      \
    F(avutil, av_get_packed_sample_fmt)     \
    F(swscale, sws_getCachedContext)        \
    F(swscale, sws_scale)                   \
    F(swscale, sws_freeContext)             \
    F(swscale, sws_setColorspaceDetails)    \
    F(swscale, sws_getCoefficients)         \
    F(avcodec, avcodec_alloc_context3)      \
    F(avcodec, avcodec_parameters_to_context) \
    F(avcodec, avcodec_open2)               \
    F(avcodec, avcodec_free_context)        \
    F(avcodec, avcodec_send_packet)         \
    F(avcodec, avcodec_receive_frame)       \
    F(avcodec, avcodec_flush_buffers)       \
    F(avcodec, av_packet_alloc)             \
    F(avcodec, av_packet_free)              \
    F(avcodec, av_packet_unref)             \
    F(avformat, avformat_alloc_context)     \
    F(avformat, avformat_free_context)      \
    F(avformat, avformat_open_input)        \
    F(avformat, avformat_find_stream_info)  \
    F(avformat, avformat_close_input)       \
    F(avformat, avformat_seek_file)         \
    F(avformat, av_find_best_stream)        \
    F(avformat, av_find_input_format)       \
    F(avformat, av_read_frame)              \
    F(avformat, av_seek_frame)

// swscale's flags for a conversion to RGBA `width` pixels wide. Its fast converter from YUV works in
// blocks of 16 pixels: at other widths it leaves the last pixels of every row unwritten and writes past
// the row's end, past the picture's end on the last row (FFmpeg 5.1). Its exact path, several times
// slower, serves those widths.
inline int ofSwscaleFlags(int width) { return SWS_BILINEAR | (width % 16 == 0 ? 0 : SWS_ACCURATE_RND); }

struct ofMovieFunctions {
#define OF_MOVIE_FUNCTION_POINTER(library, name) decltype(&::name) name = nullptr;
    OF_MOVIE_FUNCTIONS(OF_MOVIE_FUNCTION_POINTER)
#undef OF_MOVIE_FUNCTION_POINTER
};

const ofMovieFunctions* ofMovieFunctionTable();
// The same for an opening in the background (a movie's decode thread, the camera's thread): first
// waits while the loads are held (ofHoldMovieLibraries), nothing has loaded them yet and `quit` is
// not set; nullptr when quit ended the wait.
const ofMovieFunctions* ofMovieFunctionTableOnceFree(const std::atomic<bool>& quit);
