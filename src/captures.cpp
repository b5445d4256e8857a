// Captures of the finished picture: GIF frame sequences, the tiled export with the macro thumbnail,
// and the window grab of the image analysis. Encoding and writing run on the picture writer's
// threads; the frame pays for the read-back only. While a GIF sequence runs, a frame's window steps
// draw into a window-sized buffer that is then laid on the window, and the next frame reads that
// buffer back: its drawing is finished by then, so the read waits for nothing (a read of the window
// itself would wait for the frame's last passes). The file keeps the number of the frame the picture
// shows; a stop writes the frames still in the buffers.
//
// Names never overwrite an earlier capture: a sequence id whose folder exists, or an export prefix
// under which any tile name of the export exists or is still being written, is drawn again (a run
// seeds its random numbers the same way every time, so the same ids come back run after run; and the
// tile number follows the prefix's digits directly, so prefix 17 tile 11 and prefix 171 tile 1 are
// the same name).
//
// A picture that cannot be written is told by what it belongs to: a frame of the running GIF
// sequence stops the sequence (its folder cannot be written); a frame of a sequence that has ended,
// an export tile or a macro thumbnail says its own path and stops nothing.

#include <cstdio>
#include <iostream>

#include "parameterSlots.h"
#include "tarvionex.h"
#include "utils/pictureWriter.h"

namespace {

// Draws for a free capture name before giving up and taking the last one drawn.
const int kNameTries = 1000;

int randomId() { return truncToInt(ofRandom(1, 100000)); }

std::string gifFolder(int id) { return "capture/gif_" + std::to_string(id); }

// The kinds of picture the captures hand to the writer.
enum CaptureKind { kGifFrame = 1, kExportTile, kMacroThumbnail };

std::string tileName(const std::string& prefix, int n) { return prefix + std::to_string(n) + ".png"; }

}  // namespace

PictureWriter& tarvionex::captureWriter() {
    if (!pictureWriter) pictureWriter.reset(new PictureWriter());
    return *pictureWriter;
}

void tarvionex::finishCaptures() {
    writeGifCopies(true);
    if (pictureWriter) pictureWriter->flush();
    reportCaptureFailures();
}

void tarvionex::reportCaptureFailures() {
    if (!pictureWriter) return;
    for (const PictureWriter::Failure& f : pictureWriter->takeFailures()) {
        const std::string path = ofToDataPath(f.path);
        switch (f.batch.kind) {
        case kGifFrame:
            // one line per sequence: the running one stops, an ended one names its first lost frame
            if (f.batch.sequence == gifFailureTold) break;
            gifFailureTold = f.batch.sequence;
            if (gifCapturing && f.batch.sequence == gifSequenceSerial) {
                std::cout << "capture stopped: " << ofToDataPath(gifFolder(gifSequenceId))
                          << " cannot be written (the frames written so far stay)" << std::endl;
                stopSequenceSave();
            } else {
                std::cout << "capture frame not written: " << path << std::endl;
            }
            break;
        case kExportTile:
            std::cout << "export tile not written: " << path << std::endl;
            break;
        case kMacroThumbnail:
            std::cout << "macro thumbnail not written: " << path << std::endl;
            break;
        default:
            break;
        }
    }
}

void tarvionex::stopSequenceSave() {
    gifCapturing = false;
    writeGifCopies(true);
}

bool tarvionex::beginWindowCopy() {
    windowCopyDrawn = false;
    if (!gifCapturing) return false;
    ofFbo& copy = windowCopies[windowCopyIndex];
    const int w = ofGetWidth(), h = ofGetHeight();
    if (w < 1 || h < 1) return false;
    if (copy.getWidth() != w || copy.getHeight() != h) {
        writeWindowCopy(windowCopyIndex);
        copy.allocate(w, h);
    }
    // the window's own matrices: the buffer has the window's size, so everything lands where it
    // would have landed on the window
    copy.begin(false);
    return copy.isBound();
}

void tarvionex::endWindowCopy() {
    ofFbo& copy = windowCopies[windowCopyIndex];
    copy.end();
    windowCopyDrawn = true;
    // laid on the window as it is (colours and all): it replaces every pixel of the window
    const ofBlendMode blend = ofGetBlendMode();
    const ofColor colour = ofGetStyleColor();
    float modelView[16];
    ofGetCurrentModelView(modelView);
    ofSetupScreen();  // the window's own screen, as the frame started with
    ofDisableBlendMode();
    ofSetColor(255);
    copy.draw(0, 0);
    ofEnableBlendMode(blend);
    ofSetColor(colour);
    ofLoadMatrix(modelView);
}

void tarvionex::writeWindowCopy(int index) {
    std::string& name = windowCopyNames[index];
    if (name.empty()) return;
    ofFbo& copy = windowCopies[index];
    ofPixels frame = captureWriter().spare();
    copy.readToPixels(frame);
    const int w = static_cast<int>(copy.getWidth()), h = static_cast<int>(copy.getHeight());
    // the capture is the window's top-left render-size corner
    const int cw = std::min(w, renderWidth), ch = std::min(h, renderHeight);
    if (frame.isAllocated()) {
        if (cw != w || ch != h) frame.crop(0, h - ch, cw, ch);
        captureWriter().write(name, std::move(frame), true, {kGifFrame, windowCopySequences[index]});
    }
    name.clear();
}

void tarvionex::writeGifCopies(bool all) {
    // the frame before first, then this one: files reach the writer in frame order
    writeWindowCopy(1 - windowCopyIndex);
    if (all) writeWindowCopy(windowCopyIndex);
}

void tarvionex::startSequenceSave() {
    gifSequenceId = randomId();
    for (int i = 0; i < kNameTries && ofDirectory::doesDirectoryExist(gifFolder(gifSequenceId)); i++)
        gifSequenceId = randomId();
    if (!ofCreateDirectories(gifFolder(gifSequenceId))) {
        std::cout << "capture not started: " << ofToDataPath(gifFolder(gifSequenceId)) << " cannot be made"
                  << std::endl;
        gifCapturing = false;
        return;
    }
    gifCapturing = true;
    gifStartFrame = static_cast<int>(ofGetFrameNum());
    gifSequenceSerial = ++captureSerial;
}

void tarvionex::captureGifFrame() {
    // the frame before's picture, finished by now
    writeGifCopies(false);
    if (!windowCopyDrawn) return;
    windowCopyNames[windowCopyIndex] = gifFolder(gifSequenceId) + "/" + std::to_string(ofGetFrameNum()) + ".jpg";
    windowCopySequences[windowCopyIndex] = gifSequenceSerial;
    windowCopyIndex = 1 - windowCopyIndex;
}

void tarvionex::exportTiles() {
    exportRequested = false;
    if (!srcFbo) return;
    const int stepX = std::min(canvasWidth, tileSize), stepY = std::min(canvasHeight, tileSize);
    if (stepX < 1 || stepY < 1) return;
    const int tiles = ((canvasWidth + stepX - 1) / stepX) * ((canvasHeight + stepY - 1) / stepY);
    // a prefix is free when none of the names the export writes is taken
    auto taken = [&](const std::string& prefix) {
        for (int n = 1; n <= tiles; n++) {
            const std::string name = tileName(prefix, n);
            if (ofFile::doesFileExist(name) || captureWriter().pending(name)) return true;
        }
        return false;
    };
    std::string prefix = "./capture/" + std::to_string(randomId());
    for (int i = 0; i < kNameTries && taken(prefix); i++) prefix = "./capture/" + std::to_string(randomId());
    const PictureWriter::Batch tileBatch{kExportTile, ++captureSerial};

    // the tile buffer follows the tile size, so no tile is cut short after a resolution change
    if (!tileFbo) tileFbo = new ofFbo();
    if (tileFbo->getWidth() != stepX || tileFbo->getHeight() != stepY) tileFbo->allocate(stepX, stepY);

    ofPixels tile;
    int n = 1;
    for (int y0 = 0; y0 < canvasHeight; y0 += stepY) {
        for (int x0 = 0; x0 < canvasWidth; x0 += stepX) {
            const std::string name = tileName(prefix, n++);
            tileFbo->begin();
            // a tile past the canvas edge shows nothing of the tile before it
            ofClear(0, 0, 0, 0);
            ofSetColor(255);
            srcFbo->draw(static_cast<float>(-x0), static_cast<float>(-y0));
            tileFbo->end();
            tileFbo->readToPixels(tile);
            tile.mirror(true, false);
            captureWriter().write(name, tile, false, tileBatch);
        }
    }
    if (!currentMacroPath.empty()) {
        std::string thumbnail = currentMacroPath;
        ofStringReplace(thumbnail, ".xml", ".jpg");
        if (thumbnail.size() >= 4 && thumbnail.compare(thumbnail.size() - 4, 4, ".jpg") == 0)
            captureWriter().write(thumbnail, tile, false, {kMacroThumbnail, tileBatch.sequence});
    }
}

void tarvionex::captureFinishedFrame() {
    const uint64_t start = ofGetElapsedTimeMicros();
    if (gifCapturing) {
        captureGifFrame();
    } else if (!windowCopyNames[0].empty() || !windowCopyNames[1].empty()) {
        // the sequence was stopped since the last drawn frame: its last frames are on their way
        writeGifCopies(true);
    }
    reportCaptureFailures();
    if (exportRequested) exportTiles();
    if (imageAnalysis) {
        ofGetWindowPixels(grabImage.getPixelsRef(), 0, 0, renderWidth, renderHeight);
        analyzeAudio();
    }
    captureMicros = static_cast<float>(ofGetElapsedTimeMicros() - start);
}
