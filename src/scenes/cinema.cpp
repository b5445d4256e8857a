// The cinema scene's banks, cue files and players: loading clips, seeking to cues, the segment loop
// and the per-frame player step. The mixer and the drawing are in cinemaMix.cpp.

#include "scenes/cinema.h"

#include <cmath>
#include <iostream>

#include "parameterSlots.h"

namespace {

// Banks are read from "cinema/" subfolders whose paths hold "DB", each with cue lists from
// matching .txt files, and four movie players are driven from them. Every bank clip change goes
// through loadMovie, which allows one load per frame through lastLoadFrame. Macro loads that this
// limit refuses are kept in waitingMacroLoads and replayed by update. startClip puts a new player
// in the slot and keeps the old picture in outgoing until the new clip has loaded, when
// dropFinishedOutgoing frees it. Under playerLock, update replays waiting loads, keeps the segment
// loop, steps the weighted players and drops finished outgoing players, in that order.
const char* const kClipExtensions[] = {".mov", ".mp4", ".avi", ".3gp", ".gif", ".webm", ".mkv"};
// cueFilePath replaces each of these with ".txt"; a path holding none comes back unchanged, which
// load takes to mean there is no cue file.
const char* const kCueExtensions[] = {".mov", ".mp4", ".mkv", ".webm", ".avi", ".gif", ".3gp"};

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

}  // namespace

Cinema::Cinema(AbstractApp* app) : Scene(app) {
    name = "cinema";
    setResolution();
    load();
    tunnelShader.load("../shaders/circle");
    mixBlackShader.load("../shaders/alphaBlack");
    mixScreenShader.load("../shaders/alphascreen");
    mixWhiteShader.load("../shaders/alphawhite");
    // Players must exist before loadMovie and setMixer, both of which dereference players[index].
    for (int i = 0; i < kPlayerCount; ++i) {
        players[i].reset(new ofVideoPlayer());
        startPositions[i] = 0;
        setMixer(i, 0);
    }
    // Loads the first clip of the first bank at a random cue; lastLoadFrame starts at -10, so this
    // frame's check passes.
    loadMovie(0, 0, 0, true);
    // the first update may recall the last macro in this same frame: its clips come first
    lastLoadFrame = -10;
    setMixer(0, 1);
    // All players stop here; setup sets resumePending, so the next update restarts the weighted
    // ones.
    for (auto& p : players) p->stop();
}

// ---- banks and cue files --------------------------------------------------------------------------

bool Cinema::isClipName(const std::string& entryName, const std::string& path) {
    // Hidden entries are skipped; the extension may appear anywhere in the path, so "a.mp4.bak"
    // also counts.
    if (entryName.empty() || entryName[0] == '.') return false;
    for (const char* ext : kClipExtensions)
        if (contains(path, ext)) return true;
    return false;
}

std::string Cinema::cueFilePath(const std::string& clipPath) {
    std::string path = clipPath;
    // For example, "cinema/DB1/a.mp4" becomes "cinema/DB1/a.txt".
    for (const char* ext : kCueExtensions) ofStringReplace(path, ext, ".txt");
    return path;
}

std::vector<int> Cinema::parseCues(const std::string& text) {
    std::vector<int> cues;
    if (text.empty()) return cues;
    for (const std::string& line : ofSplitString(text, "\n")) {
        // the label after the first space is not used
        cues.push_back(ofToInt(ofSplitString(line, " ").front()));
    }
    return cues;
}

std::string Cinema::cueKey(const std::string& clipPath) { return ofFile(clipPath).getAbsolutePath(); }

void Cinema::load() {
    ofDirectory root;
    root.listDir("cinema/");
    for (std::size_t b = 0; b < root.size(); ++b) {
        const std::string bankPath = root.getPath(b);
        // Banks are numbered in listing order, counting only directories whose path holds "DB".
        if (!contains(bankPath, "DB") || !ofFile(bankPath).isDirectory()) continue;
        ofDirectory bankDir;
        bankDir.listDir(bankPath);
        std::vector<std::string> bank;
        for (std::size_t c = 0; c < bankDir.size(); ++c) {
            const std::string clipPath = bankDir.getPath(c);
            if (!isClipName(bankDir.getName(c), clipPath)) continue;
            bank.push_back(clipPath);
            const std::string cueFile = cueFilePath(clipPath);
            if (cueFile == clipPath || !ofFile(cueFile).exists()) continue;
            const std::string text = ofBufferFromFile(cueFile).getText();
            // An empty cue file adds no entry, so a random cue falls back to a random position.
            if (!text.empty()) cueLists[cueKey(clipPath)] = parseCues(text);
        }
        // Empty banks are kept so that indices stay aligned; loadMovie's clip bound refuses every
        // clip from them.
        videoBanks.push_back(bank);
    }
}

// ---- players -------------------------------------------------------------------------------------

int Cinema::selectedPlayer() const { return truncToInt(application->parameterValues[P::selectedPlayer]); }

// A player that shows its clip stops (silent at once) and stays to be drawn, as the outgoing player,
// until the new clip shows. One still opening was never seen: it closes (closing never waits for its
// decoder) and the picture on screen stays whatever the number of changes before a clip opens.
ofVideoPlayer& Cinema::startClip(int index, const std::string& path) {
    std::unique_ptr<ofVideoPlayer>& player = players[index];
    // A player still opening was never shown, so it is dropped rather than kept as outgoing, and
    // the older picture stays.
    if (player && player->isLoading()) {
        player.reset();
    } else if (player) {
        player->stop();
        outgoing[index] = std::move(player);
    }
    player.reset(new ofVideoPlayer());
    if (!path.empty()) {
        try {
            player->loadMovieInBackground(path);
        } catch (const std::exception& e) {
            std::cout << e.what() << std::endl;
        }
    }
    player->setVolume(contains(path, "sound") ? 1.f : 0.f);
    return *player;
}

ofVideoPlayer& Cinema::shownPlayer(int index) const {
    if (outgoing[index] && players[index]->isLoading()) return *outgoing[index];
    return *players[index];
}

void Cinema::dropFinishedOutgoing() {
    for (int i = 0; i < kPlayerCount; ++i)
        if (outgoing[i] && !players[i]->isLoading()) outgoing[i].reset();
}

void Cinema::loadMacroClip(int index, int bank, int clip) {
    const long long frame = static_cast<long long>(ofGetFrameNum());
    // At frame 100 with lastLoadFrame 100 the load waits; only players 0 and 1 wait, since
    // loadMovie refuses any other index anyway.
    if (frame - lastLoadFrame <= 0 && index >= 0 && index <= 1) {
        waitingMacroLoads[index] = WaitingLoad{true, bank, clip};
        return;
    }
    loadMovie(index, bank, clip, false);
}

void Cinema::runWaitingMacroLoad() {
    for (int i = 0; i < 2; ++i) {
        if (!waitingMacroLoads[i].waiting) continue;
        // Once player 0's replay takes this frame's load, player 1's waiting load stays for a
        // later frame.
        if (static_cast<long long>(ofGetFrameNum()) - lastLoadFrame <= 0) return;
        const WaitingLoad w = waitingMacroLoads[i];
        waitingMacroLoads[i].waiting = false;
        loadMovie(i, w.bank, w.clip, false);
    }
}

void Cinema::loadMovie(int index, int bank, int clip, bool randomCue) {
    const long long frame = static_cast<long long>(ofGetFrameNum());
    // lastLoadFrame is set before the bounds checks, so a refused request still uses up this
    // frame's load.
    if (frame - lastLoadFrame <= 0) return;
    lastLoadFrame = frame;
    if (index > 1 || index < 0 || bank < 0) return;
    if (bank >= static_cast<int>(videoBanks.size())) return;
    if (clip < 0 || clip >= static_cast<int>(videoBanks[bank].size())) return;
    currentBank = bank;
    currentClip = clip;
    waitingMacroLoads[index].waiting = false;  // this newer load wins
    const std::string& path = videoBanks[bank][clip];
    ofVideoPlayer& player = startClip(index, path);
    if (!player.isPlaying()) player.play();
    if (randomCue) {
        auto it = cueLists.find(cueKey(path));
        if (it == cueLists.end() || it->second.empty()) {
            player.setPosition(ofRandom(0, 1));
        } else {
            const std::vector<int>& cues = it->second;
            const int n = static_cast<int>(cues.size());
            // Truncation gives 0..n-1; for n = 3, ofRandom(0, 2.999) yields cue index 0, 1 or 2.
            int pick = static_cast<int>(ofRandom(0, n - 0.001f));
            player.setFrame(cues[std::min(std::max(pick, 0), n - 1)]);
        }
    } else {
        // Without a random cue the player starts at its startPositions entry, which the
        // constructor sets to 0.
        player.setPosition(startPositions[index]);
    }
}

void Cinema::loadDirectMovie(const std::string& name) {
    // Searches by file name across every bank and loads the first match.
    for (std::size_t b = 0; b < videoBanks.size(); ++b)
        for (std::size_t c = 0; c < videoBanks[b].size(); ++c)
            if (ofFile(videoBanks[b][c]).getFileName() == name) {
                loadMovie(0, static_cast<int>(b), static_cast<int>(c), true);
                return;
            }
    // An unknown name is opened directly as a path in player 0, bypassing the frame limit and
    // leaving the current bank unchanged.
    startClip(0, name);
}

void Cinema::randomPosition(float fraction) {
    const int sel = selectedPlayer();
    if (sel < 0 || sel >= kPlayerCount) return;
    ofVideoPlayer& player = *players[sel];
    // Looks up the cues of the selected player's current clip, which may be player 2 or 3.
    auto it = cueLists.find(cueKey(player.getMoviePath()));
    if (it == cueLists.end() || it->second.empty()) {
        player.setPosition(fraction);
        return;
    }
    const std::vector<int>& cues = it->second;
    const int n = static_cast<int>(cues.size());
    auto limited = [n](float x) { return std::min(std::max(truncToInt(x), 0), n - 1); };
    // With n = 4 and fraction 0.9, 5 × 0.9 = 4.5 truncates to 4 and clamps to 3; fraction 0.1
    // gives 0.
    int index = limited((n + 1) * fraction);
    const int first = index;
    bool allEqual = true;
    for (int c : cues) allEqual = allEqual && c == lastCue;
    // When every cue equals the last one, redrawing could never find a different one, so the first
    // pick stays.
    if (allEqual) {
        index = first;
    } else {
        while (n >= 2 && cues[index] == lastCue) index = limited(ofRandom(0, 1) * (n + 1));
    }
    const int pick = cues[index];
    // The segment runs to the next cue or to the last frame; cues {0, 120, 300} at index 1 give
    // loopStart 120 and loopLength 180.
    const int end = index < n - 1 ? cues[index + 1] : player.getTotalNumFrames() - 1;
    player.setFrame(pick);
    // Written as targets for stepSegmentLoop, which reads the loop length from the targets.
    application->parameterTargets[P::loopLength] = static_cast<float>(end - pick);
    application->parameterTargets[P::loopStart] = static_cast<float>(pick);
    lastCue = pick;
}

void Cinema::setPosition(float fraction) {
    const int sel = selectedPlayer();
    if (sel >= 0 && sel < kPlayerCount) players[sel]->setPosition(fraction);
}

void Cinema::setMixer(int index, float weight) {
    std::lock_guard<std::mutex> lock(playerLock);
    if (index > 1 || index < 0) return;
    ofVideoPlayer& player = *players[index];
    // A player that gains weight starts at normal speed, and the update call advances it at once.
    if (weight > 0 && !player.isPlaying()) {
        player.play();
        player.setSpeed(1);
        player.update();
    }
    mixWeights[index] = weight;
    if (weight == 0 && player.isPlaying()) player.stop();
}

void Cinema::pause(bool paused) {
    // Only pausing acts; false leaves the players as they are.
    if (!paused) return;
    for (auto& p : players) p->setPaused(true);
}

// ---- layer entry, exit, keys ----------------------------------------------------------------------

void Cinema::setup() { resumePending = true; }

// Leaving stops the clips; a macro's clip still waiting for a later frame goes too, or it would load
// whenever the scene comes back.
void Cinema::exit() {
    // With embedCinema set, the clips keep playing after the layer is left.
    if (application->parameterValues[P::embedCinema] != 0) return;
    for (auto& p : players) p->stop();
    for (WaitingLoad& w : waitingMacroLoads) w.waiting = false;
}

void Cinema::keyPressed(int key) {
    switch (key) {
    case 32: {
        if (currentBank < 0 || currentBank >= static_cast<int>(videoBanks.size())) return;
        // An empty bank gives clip 0, which loadMovie refuses.
        const int clip = static_cast<int>(ofRandom(0, static_cast<float>(videoBanks[currentBank].size())));
        loadMovie(selectedPlayer(), currentBank, clip, true);
        break;
    }
    case 38:
        // Setting both the value and the target switches the player at once.
        application->parameterValues[P::selectedPlayer] = application->parameterTargets[P::selectedPlayer] = 0;
        break;
    case 233:
        application->parameterValues[P::selectedPlayer] = application->parameterTargets[P::selectedPlayer] = 1;
        break;
    case 110:
    case 4352:
        randomPosition(ofRandom(0, 1));
        break;
    default:
        break;
    }
}

// ---- per-frame step -------------------------------------------------------------------------------

void Cinema::update() {
    float* values = application->parameterValues;
    float* targets = application->parameterTargets;
    // switchImg is a one-shot trigger: it is reset to 0 and then acted on.
    if (targets[P::switchImg] != 0) {
        values[P::switchImg] = targets[P::switchImg] = 0;
        randomPosition(ofRandom(0, 1));
    }
    if (resumePending) {
        for (int i = 0; i < kPlayerCount; ++i)
            if (!players[i]->isPlaying() && mixWeights[i] != 0) players[i]->play();
        resumePending = false;
    }
    // Eases 60% of the remaining gap each update; from 0 toward 10 the value goes 6, then 8.4.
    for (int slot : {P::circleRotation, P::circleDist}) values[slot] += (targets[slot] - values[slot]) * 0.6f;

    std::lock_guard<std::mutex> lock(playerLock);
    // The waiting load runs first, so the steps below act on the new player.
    runWaitingMacroLoad();
    stepSegmentLoop();
    stepPlayers();
    dropFinishedOutgoing();
}

void Cinema::stepSegmentLoop() {
    float* values = application->parameterValues;
    float* targets = application->parameterTargets;
    const float length = targets[P::loopLength];
    // A loop length of 0 or less, or NaN, turns the segment loop off.
    if (!(length > 0)) return;
    const int sel = selectedPlayer();
    if (sel < 0 || sel >= kPlayerCount) return;
    ofVideoPlayer& player = *players[sel];
    // e is the frame offset from the loop start; with loopStart 120 and length 180, frame 300
    // gives e = 180, beyond 179.
    const int e = truncToInt(player.getCurrentFrame() - values[P::loopStart]);
    if (!(e > length - 1 || e < -length)) return;
    if (targets[P::loopMode] == 1) {
        const float s = values[P::movieSpeed];
        // Bounce mode points the speed backward past the end and forward before the start, keeping
        // its magnitude.
        const float bounced = std::fabs(s) * (e > values[P::loopLength] - 1 ? -1.f : 1.f);
        if (bounced != s) values[P::movieSpeed] = targets[P::movieSpeed] = bounced;
    } else {
        const float start = targets[P::loopStart];
        // Other modes jump back to the target loop start, using 0 for a start of 0 or less.
        player.setFrame(start > 0 ? truncToInt(start) : 0);
    }
}

void Cinema::stepPlayers() {
    const float speed = application->parameterValues[P::movieSpeed];
    for (int i = 0; i < kPlayerCount; ++i) {
        // Players with no weight are neither sped up nor updated.
        if (!(mixWeights[i] > 0)) continue;
        ofVideoPlayer& player = *players[i];
        if (player.getSpeed() != speed) player.setSpeed(speed);
        if (application->gifCapturing) {
            player.setPaused(true);
            // While capturing a GIF, the player steps exactly one frame per update and wraps to
            // the start at the end.
            if (player.getPosition() < 1) player.nextFrame();
            else player.setPosition(0);
        } else {
            player.setPaused(false);
        }
        player.update();
    }
}
