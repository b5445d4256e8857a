// The cinema scene's picture: the players mixed into mixFbo through the blend programs, the mix shown
// flat or as a tunnel of turning planes under the media transform; the macro block and status text.

#include <algorithm>
#include <cmath>
#include <iostream>

#include "scenes/cinema.h"
#include "parameterSlots.h"
#include "utils/xmlText.h"

namespace {

// Numbers of the block: general format, six significant digits ("1", "0.5", "1e-05").
std::string generalNumber(float value) {
    std::ostringstream os;
    os << value;
    return os.str();
}

// Returns the text of the first child element with this name, or null when there is none;
// TinyXML's GetText also gives null for an element without text, so callers see both cases alike.
const char* elementText(TiXmlHandle* handle, const std::string& name) {
    TiXmlElement* e = handle->FirstChildElement(name.c_str()).ToElement();
    return e ? e->GetText() : nullptr;
}

float elementNumber(TiXmlHandle* handle, const std::string& name) {
    const char* text = elementText(handle, name);
    return text ? ofToFloat(text) : 0.f;
}

// A NaN passes through, since both comparisons fail; drawTunnel tests finiteness before calling
// it.
float clamp01(float x) { return std::min(std::max(x, 0.f), 1.f); }

}  // namespace

void Cinema::setResolution() {
    const int W = application->renderWidth, H = application->renderHeight;
    mixFbo.allocate(W, H, OF_FORMAT_RGB);
    tunnelCopyFbo.allocate(W, H, OF_FORMAT_RGB);
}

void Cinema::mask() { ofSetColor(255); }

// ---- the mix ----------------------------------------------------------------------------------------

float Cinema::sizeRatio(int i, int p, bool vertical) const {
    // Player i's width, or height when vertical, over player p's, for the shaders' xRatio and
    // yRatio: 1920 over 1280 gives 1.5. A zero size on either side gives 1 instead of 0 or an
    // infinity.
    const ofVideoPlayer& pi = shownPlayer(i);
    const ofVideoPlayer& pp = shownPlayer(p);
    const float a = vertical ? pi.getHeight() : pi.getWidth();
    const float b = vertical ? pp.getHeight() : pp.getWidth();
    return a > 0 && b > 0 ? a / b : 1.f;
}

// With resize set the player is stretched over the render area, otherwise centred at its own pixel
// size; each mirror flag draws from the opposite edge with a negative extent, so hMirror with W
// 1280 spans x 1280 back to 0.
void Cinema::drawPlayer(int index) {
    const float* v = application->parameterValues;
    const int W = application->renderWidth, H = application->renderHeight;
    ofVideoPlayer& player = shownPlayer(index);
    const bool h = v[P::hMirror] != 0, vm = v[P::vMirror] != 0;
    if (v[P::resize] != 0) {
        player.draw(h ? W : 0, vm ? H : 0, h ? -W : W, vm ? -H : H);
        return;
    }
    // Integer halves: an odd width such as 1281 spans -640 to 641 about the centre.
    const int w = static_cast<int>(player.getWidth()), ph = static_cast<int>(player.getHeight());
    ofPushMatrix();
    ofTranslate(static_cast<float>(W / 2), static_cast<float>(H / 2), 0);
    player.draw(static_cast<float>(h ? w / 2 : -(w / 2)), static_cast<float>(vm ? ph / 2 : -(ph / 2)),
                static_cast<float>(h ? -w : w), static_cast<float>(vm ? -ph : ph));
    ofPopMatrix();
}

// Players with a positive weight are drawn into mixFbo in index order, p holding the last one
// drawn. blendType 0 fades any player under full weight toward black; 1 and 2 tint the first drawn
// player by its weight and blend each later one with the previous through the screen or white
// shader.
void Cinema::drawMix() {
    const float blendType = application->parameterValues[P::blendType];
    const float W = static_cast<float>(application->renderWidth);
    // The black rectangle wipes the last mix, so a frame with no positive weight leaves the buffer
    // black.
    mixFbo.begin(true);
    ofSetColor(0);
    ofDrawRectangle(0, 0, mixFbo.getWidth(), mixFbo.getHeight());
    ofSetColor(255);
    bool first = true;
    int p = -1;
    for (int i = 0; i < kPlayerCount; ++i) {
        const float w = mixWeights[i];
        // Zero, negative and NaN weights are skipped; a skipped player neither becomes p nor ends
        // the first-player case, and p is read only after first is false.
        if (!(w > 0)) continue;
        if (blendType == 1 && !first) {
            mixScreenShader.begin();
            // The previous player is updated before its texture goes to unit 1, so the shader gets
            // its current frame.
            shownPlayer(p).update();
            mixScreenShader.setUniformTexture("tex1", shownPlayer(p).getTextureReference(), 1);
            mixScreenShader.setUniform1f("thresh", 1 - w);
            mixScreenShader.setUniform1f("WIDTH", W);
            mixScreenShader.setUniform1f("xRatio", sizeRatio(i, p, false));
            mixScreenShader.setUniform1f("yRatio", sizeRatio(i, p, true));
        }
        if (blendType == 0 && w < 1) {
            mixBlackShader.begin();
            mixBlackShader.setUniform1f("thresh", 1 - w);
        }
        if (first && blendType != 0) ofSetColor(static_cast<float>(truncToInt(w * 255)));
        if (!first && blendType == 2) {
            mixWhiteShader.begin();
            shownPlayer(p).update();
            mixWhiteShader.setUniformTexture("tex1", shownPlayer(p).getTextureReference(), 1);
            mixWhiteShader.setUniform1f("thresh", w);
            mixWhiteShader.setUniform1f("thresh_pred", mixWeights[p]);
            mixWhiteShader.setUniform1f("WIDTH", W);
            mixWhiteShader.setUniform1f("xRatio", sizeRatio(i, p, false));
            mixWhiteShader.setUniform1f("yRatio", sizeRatio(i, p, true));
        }
        drawPlayer(i);
        if (first && blendType != 0) ofSetColor(255);
        if (blendType == 0 && w < 1) mixBlackShader.end();
        if (!first && blendType == 2) mixWhiteShader.end();
        if (!first && blendType == 1) mixScreenShader.end();
        p = i;
        first = false;
    }
    mixFbo.end();
}

// ---- the tunnel -------------------------------------------------------------------------------------

void Cinema::takeTunnelCopy() {
    // The copy goes to the back of tunnelHistory; past kTunnelPlanes entries the oldest, at the
    // front, is erased, so the history holds at most kTunnelPlanes.
    tunnelCopyFbo.begin(true);
    ofSetColor(255);
    mixFbo.draw(0, 0);
    tunnelCopyFbo.end();
    tunnelHistory.push_back(tunnelCopyFbo.getTextureReference());
    if (tunnelHistory.size() > static_cast<size_t>(kTunnelPlanes)) tunnelHistory.erase(tunnelHistory.begin());
}

void Cinema::drawTunnel(int W, int H) {
    const float* v = application->parameterValues;
    const float frame = static_cast<float>(ofGetFrameNum());
    std::vector<float> depths;
    depths.reserve(kTunnelPlanes);
    // Depths run 0 to 15 as frame times circleSpeed grows, planes one unit apart; fmod keeps the
    // sign, so early negative sums give negative depths, which the alpha below hides.
    for (int n = kTunnelPlanes; n >= 1; --n) depths.push_back(std::fmod(frame * v[P::circleSpeed] - n + 2, 15.f));
    // Ascending order draws far planes first: z is (d*250 - 3250) times circleDist, so with
    // circleDist 1 depth 0 sits at -3250 and depth 13 at 0.
    std::sort(depths.begin(), depths.end());
    const int count = static_cast<int>(tunnelHistory.size());
    const float hw = static_cast<float>(W / 2), hh = static_cast<float>(H / 2);
    for (int k = 0; k < kTunnelPlanes; ++k) {
        const float d = depths[k];
        ofPushMatrix();
        ofTranslate(0, 0, (d * 250 - 3250) * v[P::circleDist]);
        ofRotate(-(v[P::circleRotation] * (frame + d / 15 * 360)));
        tunnelShader.begin();
        tunnelShader.setUniform1f("WIDTH", static_cast<float>(W));
        tunnelShader.setUniform1f("HEIGHT", static_cast<float>(H));
        // planes fade in at the far end of their run and out at the near end; NaN depths stay unseen
        const float alpha = std::isfinite(d) ? clamp01(d / 0.75f) * clamp01((15 - d) / 0.75f) : 0.f;
        // Depth 0.3 gives alpha 0.4, as does 14.7; depths from 0.75 to 14.25 are opaque.
        tunnelShader.setUniform1f("alpha", alpha);
        // The farthest plane shows the newest copy; planes beyond the copies held show the live
        // mix.
        if (k < count) tunnelHistory[count - 1 - k].draw(-hw, -hh);
        else mixFbo.draw(-hw, -hh);
        tunnelShader.end();
        ofPopMatrix();
    }
}

// ---- draw -------------------------------------------------------------------------------------------

void Cinema::draw() {
    const float* v = application->parameterValues;
    const int W = application->renderWidth, H = application->renderHeight;
    ofPushMatrix();
    ofTranslate(0, static_cast<float>(H), 0);
    ofScale(1, -1, 1);
    // playerLock is held to the end of draw, so loadMacro cannot change clips or weights while the
    // players are drawn.
    std::lock_guard<std::mutex> lock(playerLock);
    ofSetColor(0);
    ofDrawRectangle(0, 0, static_cast<float>(W), static_cast<float>(H));
    ofSetColor(255);

    // the media transform, for the picture drawn below (the frame buffers set up their own screens)
    ofTranslate(static_cast<float>(W / 2), static_cast<float>(H / 2), 0);
    // mediaZ 0 keeps scale 1; mediaX 0.25 with W 1280 moves 320 units, and mediaY is negated
    // against the flip above.
    ofScale(v[P::mediaZ] + 1, v[P::mediaZ] + 1, 1);
    ofTranslate(v[P::mediaX] * W, -(v[P::mediaY] * H), 0);
    ofRotateX(v[P::mediaRotX]);
    ofRotateY(v[P::mediaRotY]);
    ofRotateZ(v[P::mediaRotZ]);
    ofTranslate(static_cast<float>(-(W / 2)), static_cast<float>(-(H / 2)), 0);
    ofScale(v[P::mediaScaleX], v[P::mediaScaleY], 1);
    ofEnableAlphaBlending();

    drawMix();
    // Copies are taken for a positive circle value only, while any nonzero value draws the tunnel,
    // so a negative one shows the tunnel with its held copies frozen.
    if (v[P::circle] > 0) takeTunnelCopy();

    ofPushMatrix();
    ofTranslate(static_cast<float>(W / 2), static_cast<float>(H / 2), 0);
    if (v[P::circle] != 0) {
        drawTunnel(W, H);
    } else {
        ofClear(0, 0, 0, 255);
        mixFbo.draw(static_cast<float>(-(W / 2)), static_cast<float>(-(H / 2)));
    }
    ofPopMatrix();
    ofEnableAlphaBlending();
    ofPopMatrix();
}

// ---- macro block and status -------------------------------------------------------------------------

void Cinema::saveMacro(std::stringstream* stream) {
    // key walks this same array, so comparing its pointer with the entries picks the value;
    // positions are each live position when saveLivePositions is set, else cinemaMacroPosition for
    // all three.
    static const char* const keys[] = {"playerIntensities", "vidPath", "vidPosition"};
    *stream << "<cinema>" << std::endl;
    for (int i = 0; i < 3; ++i) {
        for (const char* key : keys) {
            std::string value;
            if (key == keys[0]) value = generalNumber(mixWeights[i]);
            else if (key == keys[1]) value = xmlEscaped(players[i]->getMoviePath());
            else value = generalNumber(application->saveLivePositions ? players[i]->getPosition()
                                                                       : application->cinemaMacroPosition);
            *stream << "\t<" << key << i << ">" << value << "</" << key << i << ">" << std::endl;
        }
    }
    *stream << "</cinema>" << std::endl;
}

void Cinema::loadMacro(TiXmlHandle* handle) {
    // A null handle loads nothing; the lock keeps draw out while clips and weights change.
    if (!handle) return;
    std::lock_guard<std::mutex> lock(playerLock);
    // this macro's clips replace any an earlier one left waiting
    for (WaitingLoad& w : waitingMacroLoads) w.waiting = false;
    for (int i = 0; i < 3; ++i) {
        const std::string n = std::to_string(i);
        // This default, 1 for player 0 and 0 for the others, is what stays when a path is missing
        // or empty.
        mixWeights[i] = i == 0 ? 1.f : 0.f;
        const float R = elementNumber(handle, "playerIntensities" + n);
        std::cout << "intensity : " << i << " " << R << std::endl;
        const char* pathText = elementText(handle, "vidPath" + n);
        if (!pathText || !*pathText) continue;
        const std::string path = pathText;
        const float Y = elementNumber(handle, "vidPosition" + n);
        // Only player 0's position becomes the cinemaMacroPosition that saveMacro writes when live
        // positions are off.
        if (i == 0) application->cinemaMacroPosition = Y;
        mixWeights[i] = R;
        if (!(R > 0)) continue;
        const std::string fileName = ofFilePath::getFileName(path);
        // Matching is by file name only: a/clip.mov matches b/clip.mov. The clip already loaded
        // only seeks; otherwise the first bank entry of that name, in bank then clip order, loads
        // with startPositions holding the seek, and with no entry the weight stays but no clip
        // changes.
        if (fileName == ofFilePath::getFileName(players[i]->getMoviePath())) {
            players[i]->setPosition(Y);
            continue;
        }
        startPositions[i] = Y;
        bool found = false;
        for (std::size_t b = 0; b < videoBanks.size() && !found; ++b)
            for (std::size_t c = 0; c < videoBanks[b].size() && !found; ++c)
                if (ofFilePath::getFileName(videoBanks[b][c]) == fileName) {
                    found = true;
                    loadMacroClip(i, static_cast<int>(b), static_cast<int>(c));
                }
    }
}

std::string Cinema::getInfo() {
    std::string clip;
    // The name stays empty while currentBank or currentClip is outside the banks; position and
    // frame are player 0's.
    if (currentBank >= 0 && currentBank < static_cast<int>(videoBanks.size()) && currentClip >= 0 &&
        currentClip < static_cast<int>(videoBanks[currentBank].size()))
        clip = videoBanks[currentBank][currentClip];
    std::ostringstream os;
    os << "Media \n"
       << "name :     " << clip << "\n"
       << "position : " << players[0]->getPosition() << "(f. " << players[0]->getCurrentFrame() << ")";
    return os.str();
}
