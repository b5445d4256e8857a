// The program-wide effect objects (see fxShared.h).

#include "fxShared.h"

#include <memory>

ofShader alphaShader;
ofShader skewShader;
ofShader skewShader_sel;
ofShader displaceShader_sel;
ofShader displaceShader;
ofShader noiseShader;
ofShader pixelShader;
ofShader sobelShader;
ofShader sobelHDShader;
ofShader gBlurHor;
ofShader hdrShader;
ofShader sInvert;
ofShader kShader;
ofShader chromaShader;
ofShader chromaSepShader;
ofShader circleShader;
ofShader circleShader2;
ofShader lsdShader;
ofShader perturbationShader;
ofShader pnoiseShader;
ofShader tilesShader;

ofFbo tmpFbo;
ofFbo tmpFbo2;
std::vector<ofFbo*> zsFbos;
namespace {
// The tunnel's frame copies belong here; zsFbos only lists them. They go with the other shared
// objects at process exit (the kit's buffers are safe to destroy once the context is gone).
std::vector<std::unique_ptr<ofFbo>> zsFboStore;
}  // namespace
int zsFbosWidth = 0, zsFbosHeight = 0;
std::vector<ofVec4f> zs;
std::vector<bool> zsFbosOk;
ofImage sortImage;
std::vector<float> skewVector;
std::vector<float> displaceVector;
ofImage paintTexture;
ofPixels pixels;
ofBuffer tobeglitchedBuffer;
ofBuffer glitchedBuffer;

const std::vector<SharedProgram>& sharedPrograms() {
    static const std::vector<SharedProgram> list = {
        {"alpha", &alphaShader},
        {"skew", &skewShader},
        {"skew_selective", &skewShader_sel},
        {"displace_selective", &displaceShader_sel},
        {"displace", &displaceShader},
        {"noise", &noiseShader},
        {"pixellate", &pixelShader},
        {"sobel", &sobelShader},
        {"sobelHD", &sobelHDShader},
        {"gblurHD", &gBlurHor},
        {"gamma", &hdrShader},
        {"invert", &sInvert},
        {"kalei", &kShader},
        {"chroma", &chromaShader},
        {"chromaSepOnly", &chromaSepShader},
        {"circle", &circleShader},
        {"circle2", &circleShader2},
        {"lsd", &lsdShader},
        {"perturbation_old", &perturbationShader},
        {"pnoise", &pnoiseShader},
        {"tiles", &tilesShader},
    };
    return list;
}

void loadSharedProgramFiles() {
    for (const SharedProgram& p : sharedPrograms()) p.program->load(std::string("../shaders/") + p.name);
}

void resizeFxProfiles(int renderWidth) {
    size_t n = static_cast<size_t>(renderWidth < 1 ? 1 : renderWidth);
    skewVector.assign(n, 0.0f);
    displaceVector.assign(n, 0.0f);
}

void buildFxObjects(int canvasWidth, int canvasHeight, int renderWidth, int renderHeight) {
    tmpFbo.allocate(canvasWidth, canvasHeight);
    tmpFbo2.allocate(canvasWidth, canvasHeight);
    sortImage.allocate(canvasWidth, canvasHeight, OF_IMAGE_COLOR_ALPHA);
    // The tunnel's frame copies get their memory on first use: most runs never show the tunnel, and
    // a hundred render-size buffers would hold hundreds of megabytes.
    zsFbosWidth = renderWidth;
    zsFbosHeight = renderHeight;
    if (zsFbos.empty()) {
        for (int i = 0; i < NB_ZS_FBOS; i++) {
            zsFboStore.emplace_back(new ofFbo());
            zsFbos.push_back(zsFboStore.back().get());
        }
    }
    resizeFxProfiles(renderWidth);
}

ofFbo* useZsFbo(int i) {
    if (i < 0 || i >= static_cast<int>(zsFbos.size())) return nullptr;
    ofFbo* fbo = zsFbos[static_cast<size_t>(i)];
    if (!fbo->isAllocated()) {
        fbo->allocate(zsFbosWidth, zsFbosHeight);
        fbo->begin(true);
        ofClear(0, 0, 0, 0);
        fbo->end();
    }
    return fbo;
}

void alphaBlend(ofFbo* fbo) {
    if (!fbo) return;
    alphaShader.begin();
    alphaShader.setUniform1f("alphaOffset", 1.0f);
    fbo->draw(0, 0);
    alphaShader.end();
}
