// The pictures the start-up reads, named by the steps that read them.

#include "scenes/draw.h"
#include "scenes/uzi.h"
#include "tarvionex.h"

std::vector<std::string> tarvionex::brushFiles() {
    static const char* const kImageMarks[] = {".jpg", ".png", ".gif", ".JPG", ".PNG", ".GIF", ".tiff"};
    std::vector<std::string> files;
    ofDirectory brushes;
    brushes.listDir("brushes");
    for (size_t i = 0; i < brushes.size(); i++) {
        const std::string path = brushes.getPath(i);
        for (const char* mark : kImageMarks)
            if (path.find(mark) != std::string::npos) {
                files.push_back(path);
                break;
            }
    }
    return files;
}

std::vector<std::string> tarvionex::startPictures() const {
    // in the order of setup(): the effects' paint texture, the scenes (Uzi before Draw), the brushes,
    // then live mode's first picture
    std::vector<std::string> pictures = {kPaintTexture};
    for (const std::vector<std::string>& step : {Uzi::startPictures(), Draw::startPictures(), brushFiles()})
        pictures.insert(pictures.end(), step.begin(), step.end());
    if (liveMode) pictures.push_back(kLiveStartPicture);
    return pictures;
}
