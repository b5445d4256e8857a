#pragma once
// Render and output sizes the machine can hold.
//
// A side must lie in 1..GL_MAX_TEXTURE_SIZE of the renderer (16384 before a context exists): no frame
// buffer or window can be larger. Within that, the memory decides: the buffers that follow the render
// size take about kBytesPerRenderPixel bytes per render pixel (measured with the shipped data on Mesa
// llvmpipe, where textures live in main memory, from 640x360 to 3840x2160: 148; 8192x8192 then
// needs 10 GB, 16384x16384 40 GB), the window about kBytesPerOutputPixel per output pixel (measured
// the same way: 16). A size is refused when the memory it needs beyond what the current size already
// holds exceeds three quarters of the memory the process can still get (the rest stays for the
// program's other buffers and for the other programs of the machine). Refusing before allocating
// matters: an allocation that fails part-way through, with memory exhausted, may end the program in
// a library that does not survive it.

#include <cstdint>
#include <string>

const uint64_t kBytesPerRenderPixel = 148;
const uint64_t kBytesPerOutputPixel = 16;

// Memory the render and output sizes take, by the estimate above.
uint64_t sizeMemoryBytes(int renderWidth, int renderHeight, int outputWidth, int outputHeight);

// Memory the start-up takes at these sizes, reserved in one piece before the window opens
// (ofReserveHeap): the buffers above and what the programs, scenes, pictures and the driver take
// besides (about 100 MB with the shipped data, from 640x480 to 1920x1080, kStartMemoryBesideBuffers
// leaves some room); never more than half of what the process can still get.
const uint64_t kStartMemoryBesideBuffers = 128ull << 20;
uint64_t startMemoryBytes(int renderWidth, int renderHeight, int outputWidth, int outputHeight);

// Memory the process can still get: the smallest of the system's available memory, the room left
// under the control group's limit and the room left under the address-space limit. UINT64_MAX when
// none of them is known. setAvailableMemoryForTest(n) makes it n (0: measure again).
uint64_t availableMemoryBytes();
void setAvailableMemoryForTest(uint64_t bytes);

// Why the render size (rw x rh) and output size (ow x oh) cannot be used while heldBytes are held by
// the current sizes (given back when the sizes change); "" when they can. The reason is one short
// clause, e.g. "each side must lie in 1..16384" or "it needs about 40 GB of memory, 21 GB are free".
std::string sizeRefusal(int rw, int rh, int ow, int oh, uint64_t heldBytes = 0);
// The same for sizes whose memory is not counted (the side limit only).
std::string sideRefusal(int width, int height);
