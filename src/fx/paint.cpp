// The paint effect: the frame re-drawn as brush strokes. Each frame's strokes go into one buffer of
// a ring of ten and the ten are laid over each other, so strokes stay for ten frames. The strokes of
// a frame are drawn in batches of up to 1024 through one binding of the "chroma" program (its
// batched role, each stroke's colour and paint offset riding on its vertices), in the order the
// random plan made them, so the picture is the one stamped one by one.

#include "fx/paint.h"

#include <algorithm>
#include <cmath>

#include "fxShared.h"
#include "tarvionex.h"

namespace {

constexpr int kPaintRing = 10;
// Stamps per draw: a mesh of 6,144 vertices at most, whatever the render size.
constexpr int kStampsPerBatch = 1024;
// Grid cells per frame at most: far above a 4K render at the smallest step (331,776 cells); beyond
// it the step grows, so a huge render never plans millions of stamps.
constexpr long long kMaxPaintCells = 1000000;

}  // namespace

int paintGridStep(int height, float resolution) {
    const int g = truncToInt(static_cast<float>(height) * resolution);
    return g < 5 ? 5 : g;
}

std::vector<PaintStamp> planPaintStamps(const ofPixels& picture, const PaintGrid& grid, float sizeMin,
                                        float sizeMax, const std::vector<int>& brushWidths,
                                        const std::vector<int>& brushHeights, float paintWidth,
                                        float paintHeight) {
    std::vector<PaintStamp> stamps;
    const int count = static_cast<int>(std::min(brushWidths.size(), brushHeights.size()));
    const int pw = static_cast<int>(picture.getWidth()), ph = static_cast<int>(picture.getHeight());
    if (count == 0 || pw < 1 || ph < 1 || !picture.getData()) return stamps;
    const long long W = grid.width, H = grid.height;
    long long g = paintGridStep(grid.height, grid.resolution);
    while ((W / g + 1) * (H / g + 1) > kMaxPaintCells) g *= 2;
    const long long half = g / 2;
    const float fh = static_cast<float>(half);
    for (long long x = half; x < W; x += g) {
        for (long long y = half; y < H; y += g) {
            const float X = static_cast<float>(x) + ofRandom(-fh, fh);
            const float Yc = static_cast<float>(y) + ofRandom(-fh, fh);
            const float drawY = static_cast<float>(H) - Yc;
            // the row shown at drawY (the picture is stored bottom row first)
            const int column = std::clamp(truncToInt(X), 0, pw - 1);
            const int shownRow = std::clamp(truncToInt(drawY), 0, ph - 1);
            const ofColor c = picture.getColor(column, ph - 1 - shownRow);
            float hue = 0, saturation = 0, brightness = 0;
            c.getHsb(hue, saturation, brightness);
            const float b = brightness / 255.0f;
            if (!((b > 0.3f && !grid.invert) || (grid.invert && b < 0.7f))) continue;

            PaintStamp s;
            s.x = X;
            s.y = drawY;
            s.degrees = ofNoise(grid.evolution * X, grid.evolution * drawY) * 360.0f;
            s.brush = std::clamp(truncToInt(ofRandom(static_cast<float>(count) - 0.5f)), 0, count - 1);
            s.texOffX = ofRandom(paintWidth - static_cast<float>(brushWidths[static_cast<size_t>(s.brush)]));
            s.texOffY = ofRandom(paintHeight - static_cast<float>(brushHeights[static_cast<size_t>(s.brush)]));
            s.size = ofRandom(sizeMin, sizeMax);
            s.hue = hue;
            s.saturation = saturation;
            s.brightness = brightness;
            stamps.push_back(s);
        }
    }
    return stamps;
}

void tarvionex::doPaint(ofFbo* src, ofFbo* dst) {
    const float* v = parameterValues;
    if (v[P::paint] == 0 || !src || !dst) return;
    src->readToPixels(paintPixels);
    const int k = static_cast<int>(ofGetFrameNum() % kPaintRing);

    if (static_cast<int>(paintFbos.size()) == kPaintRing) {
        ofFbo* entry = paintFbos[static_cast<size_t>(k)];
        entry->begin(true);
        ofClear(0, 0, 0, 0);
        paintPass((1 - v[P::paintSizeDelta]) * v[P::paint], v[P::paint], &paintPixels);
        entry->end();
    }

    paintAccumulator.begin(true);
    ofClear(0, 0, 0, 255);
    if (static_cast<int>(paintFbos.size()) == kPaintRing) {
        // the previous frame's strokes, this frame's, then the older ones from the oldest on
        for (int i = 0; i < kPaintRing; ++i) alphaBlend(paintFbos[static_cast<size_t>((k - 1 + i + kPaintRing) % kPaintRing)]);
    }
    ofEnableAlphaBlending();
    paintAccumulator.end();

    dst->begin(true);
    paintAccumulator.draw(frameOffset.x, frameOffset.y);
    dst->end();
    swapFxFbos();
}

namespace {

// The paint texture where "textures/paintTex.jpg" is missing: one texel, which the program reads as
// "no paint texture" and so paints flat strokes. Some texture must be bound: an unset "tex1" reads
// unit 0, the brush atlas, whose grain would show in the strokes.
const ofTexture& plainPaint() {
    static ofTexture plain;
    if (!plain.isAllocated()) {
        const unsigned char white[4] = {255, 255, 255, 255};
        plain.loadData(white, 1, 1, OF_FORMAT_RGBA);
    }
    return plain;
}

// The brushes side by side in one picture, each with a one-pixel rim that repeats its edge pixels,
// so that sampling a brush in the atlas gives what sampling it alone (clamped at its edges) gives.
void buildBrushAtlas(const std::vector<ofImage>& brushes, ofImage& atlas, std::vector<ofVec2f>& corners) {
    corners.clear();
    int width = 0, height = 0;
    for (const ofImage& b : brushes) {
        width += static_cast<int>(b.getWidth()) + 2;
        height = std::max(height, static_cast<int>(b.getHeight()) + 2);
    }
    atlas.allocate(std::max(width, 1), std::max(height, 1), OF_IMAGE_COLOR_ALPHA);
    ofPixels& out = atlas.getPixelsRef();
    int left = 0;
    for (const ofImage& b : brushes) {
        const int bw = static_cast<int>(b.getWidth()), bh = static_cast<int>(b.getHeight());
        for (int y = -1; y <= bh; ++y)
            for (int x = -1; x <= bw; ++x) {
                const ofColor c = bw > 0 && bh > 0 ? b.getColor(std::clamp(x, 0, bw - 1), std::clamp(y, 0, bh - 1))
                                                   : ofColor(0, 0, 0, 0);
                out.setColor(left + 1 + x, 1 + y, c);
            }
        corners.push_back(ofVec2f(static_cast<float>(left + 1), 1.0f));
        left += bw + 2;
    }
    atlas.update();
}

}  // namespace

void tarvionex::paintPass(float sizeMin, float sizeMax, ofPixels* picture) {
    if (brushImages.empty() || !picture) return;
    if (brushAtlasCorners.size() != brushImages.size()) buildBrushAtlas(brushImages, brushAtlas, brushAtlasCorners);

    std::vector<int> widths, heights;
    for (const ofImage& b : brushImages) {
        widths.push_back(static_cast<int>(b.getWidth()));
        heights.push_back(static_cast<int>(b.getHeight()));
    }
    const float* v = parameterValues;
    const PaintGrid grid{renderWidth, renderHeight, v[P::paintResolution], v[P::invert] != 0, v[P::pertEvo]};
    const std::vector<PaintStamp> stamps =
        planPaintStamps(*picture, grid, sizeMin, sizeMax, widths, heights, paintTexture.getWidth(), paintTexture.getHeight());
    if (stamps.empty()) return;

    chromaShader.begin();
    chromaShader.setUniform1f("useTexture", 2.0f);
    chromaShader.setUniform1f("WIDTH", static_cast<float>(renderWidth));
    chromaShader.setUniform1f("HEIGHT", static_cast<float>(renderHeight));
    chromaShader.setUniform1f("intensity", 0.0f);
    chromaShader.setUniform1f("gradient", v[P::gradient]);
    chromaShader.setUniform1f("reSaturate", v[P::reSaturate]);
    chromaShader.setUniform1f("reTint", 1 - v[P::reTint]);
    chromaShader.setUniformTexture("tex1", paintTexture.isAllocated() ? paintTexture.getTextureReference() : plainPaint(), 1);
    ofTexture& atlas = brushAtlas.getTextureReference();
    atlas.bind(0);

    ofMesh mesh;
    mesh.setMode(OF_PRIMITIVE_TRIANGLES);
    for (size_t first = 0; first < stamps.size(); first += kStampsPerBatch) {
        const size_t last = std::min(stamps.size(), first + kStampsPerBatch);
        mesh.clear();
        for (size_t i = first; i < last; ++i) {
            const PaintStamp& s = stamps[i];
            const ofVec2f corner = brushAtlasCorners[static_cast<size_t>(s.brush)];
            const float bw = static_cast<float>(widths[static_cast<size_t>(s.brush)]);
            const float bh = static_cast<float>(heights[static_cast<size_t>(s.brush)]);
            // the brush centred on the stamp, turned about it
            const float radians = s.degrees * static_cast<float>(M_PI) / 180.0f;
            const float cs = std::cos(radians), sn = std::sin(radians);
            const float hx = 0.5f * bw * s.size, hy = 0.5f * bh * s.size;
            const float local[4][2] = {{-hx, -hy}, {hx, -hy}, {hx, hy}, {-hx, hy}};
            const float tex[4][2] = {{corner.x, corner.y}, {corner.x + bw, corner.y}, {corner.x + bw, corner.y + bh},
                                     {corner.x, corner.y + bh}};
            // the paint texture is read at the brush's own coordinates moved by the offset
            const float offX = s.texOffX - corner.x, offY = s.texOffY - corner.y;
            for (int q : {0, 1, 2, 0, 2, 3}) {
                mesh.addVertex(s.x + local[q][0] * cs - local[q][1] * sn, s.y + local[q][0] * sn + local[q][1] * cs, 0);
                mesh.addTexCoord(tex[q][0], tex[q][1]);
                mesh.addColor(s.hue / 255.0f, s.saturation / 255.0f, s.brightness / 255.0f, 1.0f);
                mesh.addExtra(offX, offY);
            }
        }
        mesh.draw();
    }
    atlas.unbind(0);
    chromaShader.end();
}
