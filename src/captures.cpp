// Captures of the finished picture: GIF frame sequences, the tiled export with the macro thumbnail,
// and the window grab of the image analysis. Encoding and writing run on the picture writer's
// thread; the frame pays for the read-back only. A GIF frame's window copy is requested in its own
// frame and handed to the writer a frame or two later, once it is finished (the writer puts it in
// the picture's own layout), so the frame does not wait for the copy; the file keeps the number of
// the frame the picture shows.
//
// Names never overwrite an earlier capture: a sequence id whose folder exists, or an export prefix
// whose first tile exists, is drawn again (a run seeds its random numbers the same way every time,
// so the same ids come back run after run).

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

}  // namespace

PictureWriter& tarvionex::captureWriter() {
    if (!pictureWriter) pictureWriter.reset(new PictureWriter());
    return *pictureWriter;
}

void tarvionex::finishCaptures() {
    writeGifCopies(true);
    if (pictureWriter) pictureWriter->flush();
}

void tarvionex::stopSequenceSave() {
    gifCapturing = false;
    writeGifCopies(true);
}

void tarvionex::writeGifCopies(bool all) {
    while (gifReader.pending() > 0 &&
           (all || gifReader.ready() || gifReader.pending() == ofWindowReader::slots)) {
        ofPixels frame = captureWriter().spare();
        const bool fetched = gifReader.fetch(frame);
        if (gifCopyNames.empty()) break;  // not expected: names and copies go in pairs
        const std::string name = gifCopyNames.front();
        gifCopyNames.erase(gifCopyNames.begin());
        if (fetched) captureWriter().write(name, std::move(frame), true);
    }
    // copies lost with their context leave their names behind
    if (gifReader.pending() == 0) gifCopyNames.clear();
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
    captureFailuresSeen = captureWriter().failures();
}

void tarvionex::captureGifFrame() {
    // earlier frames first, so a slot is free and the writer gets the frames in order
    writeGifCopies(false);
    if (gifReader.request(0, 0, renderWidth, renderHeight))
        gifCopyNames.push_back(gifFolder(gifSequenceId) + "/" + std::to_string(ofGetFrameNum()) + ".jpg");
}

void tarvionex::exportTiles() {
    exportRequested = false;
    if (!srcFbo) return;
    int prefixId = randomId();
    for (int i = 0; i < kNameTries && ofFile::doesFileExist("./capture/" + std::to_string(prefixId) + "1.png"); i++)
        prefixId = randomId();
    const std::string prefix = "./capture/" + std::to_string(prefixId);
    const int stepX = std::min(canvasWidth, tileSize), stepY = std::min(canvasHeight, tileSize);
    if (stepX < 1 || stepY < 1) return;

    // the tile buffer follows the tile size, so no tile is cut short after a resolution change
    if (!tileFbo) tileFbo = new ofFbo();
    if (tileFbo->getWidth() != stepX || tileFbo->getHeight() != stepY) tileFbo->allocate(stepX, stepY);

    ofPixels tile;
    int n = 1;
    for (int y0 = 0; y0 < canvasHeight; y0 += stepY) {
        for (int x0 = 0; x0 < canvasWidth; x0 += stepX) {
            const std::string name = prefix + std::to_string(n++) + ".png";
            tileFbo->begin();
            // a tile past the canvas edge shows nothing of the tile before it
            ofClear(0, 0, 0, 0);
            ofSetColor(255);
            srcFbo->draw(static_cast<float>(-x0), static_cast<float>(-y0));
            tileFbo->end();
            tileFbo->readToPixels(tile);
            tile.mirror(true, false);
            captureWriter().write(name, tile);
        }
    }
    if (!currentMacroPath.empty()) {
        std::string thumbnail = currentMacroPath;
        ofStringReplace(thumbnail, ".xml", ".jpg");
        if (thumbnail.size() >= 4 && thumbnail.compare(thumbnail.size() - 4, 4, ".jpg") == 0)
            captureWriter().write(thumbnail, tile);
    }
}

void tarvionex::captureFinishedFrame() {
    const uint64_t start = ofGetElapsedTimeMicros();
    if (gifCapturing) {
        captureGifFrame();
        const int failures = captureWriter().failures();
        if (failures > captureFailuresSeen) {
            captureFailuresSeen = failures;
            std::cout << "capture stopped: " << ofToDataPath(gifFolder(gifSequenceId))
                      << " cannot be written (the frames written so far stay)" << std::endl;
            stopSequenceSave();
        }
    } else if (gifReader.pending() > 0) {
        // the sequence was stopped since the last drawn frame: its last frames are on their way
        writeGifCopies(true);
    }
    if (exportRequested) exportTiles();
    if (imageAnalysis) {
        ofGetWindowPixels(grabImage.getPixelsRef(), 0, 0, renderWidth, renderHeight);
        analyzeAudio();
    }
    captureMicros = static_cast<float>(ofGetElapsedTimeMicros() - start);
}
