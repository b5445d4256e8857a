#pragma once
// The program-wide effect objects: the 21 shared effect programs and the buffers that the effect
// passes share. They exist before main runs (empty: the kit's objects need no GL context to be
// built) and are filled at start-up by the application (loadSharedPrograms, buildSharedFxObjects,
// initSkewProfile, loadPaintResources). Main thread only.

#include <string>
#include <vector>

#include "kit/ofMain.h"

// ---- shared effect programs, loaded from "../shaders/" + name ----
extern ofShader alphaShader;         // "alpha"
extern ofShader skewShader;          // "skew"
extern ofShader skewShader_sel;      // "skew_selective"
extern ofShader displaceShader_sel;  // "displace_selective"
extern ofShader displaceShader;      // "displace"
extern ofShader noiseShader;         // "noise"
extern ofShader pixelShader;         // "pixellate"
extern ofShader sobelShader;         // "sobel"
extern ofShader sobelHDShader;       // "sobelHD"
extern ofShader gBlurHor;            // "gblurHD"
extern ofShader hdrShader;           // "gamma"
extern ofShader sInvert;             // "invert"
extern ofShader kShader;             // "kalei"
extern ofShader chromaShader;        // "chroma"
extern ofShader chromaSepShader;     // "chromaSepOnly"
extern ofShader circleShader;        // "circle"
extern ofShader circleShader2;       // "circle2"
extern ofShader lsdShader;           // "lsd"
extern ofShader perturbationShader;  // "perturbation_old"
extern ofShader pnoiseShader;        // "pnoise"
extern ofShader tilesShader;         // "tiles"

// The shared programs with their file names, in loading order.
struct SharedProgram {
    const char* name;
    ofShader* program;
};
const std::vector<SharedProgram>& sharedPrograms();
// Loads (or re-reads) every shared program from "../shaders/" + its name, in order.
void loadSharedProgramFiles();

// ---- shared effect buffers ----
extern ofFbo tmpFbo;   // canvas size at start-up, RGBA
extern ofFbo tmpFbo2;  // canvas size at start-up, RGBA
// Frame copies of the 3D tunnel: NB_ZS_FBOS buffers, created at start-up but given their memory
// (zsFbosWidth x zsFbosHeight, the render size of start-up) only on first use, see useZsFbo. The list
// does not own them: they live until process exit, when they are released.
#define NB_ZS_FBOS 100
extern std::vector<ofFbo*> zsFbos;
extern int zsFbosWidth, zsFbosHeight;
// Allocates zsFbos[i] at the start-up render size when it has no memory yet (and clears it to
// transparent black); returns it, or null for an index outside the list.
ofFbo* useZsFbo(int i);
extern std::vector<ofVec4f> zs;      // tunnel planes (x, y, z, alpha)
extern std::vector<bool> zsFbosOk;   // one flag per plane of zs
extern ofImage sortImage;            // canvas size, RGBA
extern std::vector<float> skewVector;      // one entry per render column
extern std::vector<float> displaceVector;  // one entry per render column
extern ofImage paintTexture;         // "textures/paintTex.jpg" at the render size (may be empty)
extern ofPixels pixels;
extern ofBuffer tobeglitchedBuffer;
extern ofBuffer glitchedBuffer;

// Builds the shared buffers: tmpFbo, tmpFbo2 and sortImage at the canvas size, the zsFbos list for
// the render size, skewVector and displaceVector with one zero per render column.
void buildFxObjects(int canvasWidth, int canvasHeight, int renderWidth, int renderHeight);
// Re-creates skewVector and displaceVector (zeros) for a new render width; sizes below 1 give 1.
void resizeFxProfiles(int renderWidth);

// Draws fbo at (0, 0) at its own size into the current target through alphaShader with
// "alphaOffset" = 1.0: a luma key (black fully transparent, white fully opaque), so the frame covers
// the target only where it is bright. Clears nothing and keeps the blend mode.
void alphaBlend(ofFbo* fbo);
