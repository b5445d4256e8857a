// The parameter recorder: while recording (recordMode 0) every noticeable change of the parameter
// values goes to "./record.csv" with its time stamp; while playing (recordMode 1) the file's blocks
// are fed back into the table, clocked by drawn frames at the maximum frame rate.
//
// Record file: blocks of a stamp line "t,<milliseconds since the recording began>" followed by one
// "<slot>,<value>" line per changed slot (six significant digits), every line ended by a line feed.

#include <cmath>
#include <cstdint>
#include <iostream>
#include <sstream>

#include "tarvionex.h"

namespace {

// A change of at most this much is not worth a line.
const float kRecordThreshold = 0.01f;

bool isStamp(const std::string& line) { return line.compare(0, 2, "t,") == 0; }

}  // namespace

void tarvionex::checkForParametersChange() {
    if (recordMode == 0) {
        std::ostringstream block;
        bool changed = false;
        for (int i = 0; i < NB_PARAMETERS; i++) {
            if (!(std::fabs(parameterValues[i] - lastChangedParameters[i]) > kRecordThreshold)) continue;
            lastChangedParameters[i] = parameterValues[i];
            if (!changed) block << "t," << static_cast<int64_t>(ofGetElapsedTimeMillis()) - recordStartTime << "\n";
            changed = true;
            block << i << "," << parameterValues[i] << "\n";
        }
        if (changed && recordFile.is_open()) {
            recordFile << block.str();
            recordFile.flush();
        }
        return;
    }
    if (recordMode != 1) return;

    std::cout << "next time stamp " << nextTimeStamp << std::endl;
    if (logFileData.empty() && recordFile.is_open()) {
        std::stringstream whole;
        whole << recordFile.rdbuf();
        logFileData = ofSplitString(whole.str(), "\n");
    }
    const int64_t frames = static_cast<int64_t>(ofGetFrameNum()) - recordStartFrame;
    const int clock = truncToInt(static_cast<float>(frames * 1000) / maxFrameRate);

    // A parameter line sets value and target at once; lines that name no slot of the table, or lack
    // a value, are passed over.
    auto apply = [&](const std::string& line) {
        const std::vector<std::string> fields = ofSplitString(line, ",");
        if (fields.size() < 2) return;
        const int slot = ofToInt(fields[0]);
        if (slot < 0 || slot >= NB_PARAMETERS) return;
        const float value = ofToFloat(fields[1]);
        parameterValues[slot] = parameterTargets[slot] = value;
    };
    const int last = static_cast<int>(logFileData.size()) - 1;
    if (clock >= nextTimeStamp && logFileDataIndex < last) {
        std::string line = logFileData[++logFileDataIndex];
        while (!isStamp(line) && logFileDataIndex < last) {
            apply(line);
            line = logFileData[++logFileDataIndex];
        }
        if (isStamp(line)) {
            const std::vector<std::string> fields = ofSplitString(line, ",");
            nextTimeStamp = fields.size() > 1 ? ofToInt(fields[1]) : nextTimeStamp;
        } else {
            // a file without a final line feed still plays its last line
            apply(line);
        }
    }
    if (clock - nextTimeStamp > 2000 && !playbackEnded) {
        playbackEnded = true;
        exit();
    }
}
