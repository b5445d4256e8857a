#pragma once
// The cinema scene: plays clips from the video banks under "cinema/" in four movie players, mixes the
// weighted ones into one picture through a blend program and shows it flat or as a tunnel of turning
// planes, under the media transform.
//
// Banks, cue files and the players are in cinema.cpp; the mixer, the drawing, the macro block and the
// status text in cinemaMix.cpp.
//
// Contract:
// - One clip load per kit frame; only players 0 and 1 take clips from the banks (and from macros). A
//   macro's clip load that this rule refuses waits for a later frame (the newest per player); other
//   refused loads are dropped. The constructor's load leaves the first frame's load free.
// - Clips load in the background: a player shows the picture it had until the newest clip asked of it
//   has its first frame, however many changes come before that, and a clip change never waits for a
//   decode. A macro's clip load still waiting is dropped when the scene leaves its layer.
// - A clip that does not load leaves its player empty: the mix skips it and shows the others.
// - Orientation: the scene hands its frame over mirrored top to bottom (drawsMirrored()); the road and
//   the dual-scene pass turn it back, so clips stand upright in the window.
// - playerLock is held by draw, update, setMixer and loadMacro, never twice.

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "scenes/scene.h"

class Cinema : public Scene {
public:
    static const int kPlayerCount = 4;
    static const int kTunnelPlanes = 50;

    explicit Cinema(AbstractApp* app);
    virtual ~Cinema() = default;

    void setup() override;
    void exit() override;
    void draw() override;
    void mask() override;
    void update() override;
    void keyPressed(int key) override;
    void saveMacro(std::stringstream* stream) override;
    void loadMacro(TiXmlHandle* handle) override;
    std::string getInfo() override;
    bool drawsMirrored() const override { return true; }

    // Re-allocates the mix and tunnel-copy buffers at the current render size.
    void setResolution();

    // ---- banks, cues and players ----
    void load();
    void loadMovie(int index, int bank, int clip, bool randomCue);
    void loadDirectMovie(const std::string& name);
    void randomPosition(float fraction);
    void setPosition(float fraction);
    void setMixer(int index, float weight);
    void pause(bool paused);

    // Cue frame numbers of a cue file's text, one per line (see the data folder's notes).
    static std::vector<int> parseCues(const std::string& text);
    // The cue file of a clip path: every video extension becomes ".txt".
    static std::string cueFilePath(const std::string& clipPath);
    // True when a folder entry counts as a clip.
    static bool isClipName(const std::string& entryName, const std::string& path);

    std::vector<std::vector<std::string>> videoBanks;
    std::unique_ptr<ofVideoPlayer> players[kPlayerCount];
    float mixWeights[kPlayerCount] = {1, 0, 0, 0};
    float startPositions[kPlayerCount] = {0, 0, 0, 0};
    std::map<std::string, std::vector<int>> cueLists;
    int lastCue = -1;
    int currentBank = 0, currentClip = 0;
    long long lastLoadFrame = -10;
    // A macro's clip load refused by the one-load-per-frame rule, carried out in a later frame.
    struct WaitingLoad {
        bool waiting = false;
        int bank = 0, clip = 0;
    };
    WaitingLoad waitingMacroLoads[2];
    // The player whose picture was on screen when a new clip was asked for, drawn until the newest
    // clip's first frame is ready.
    std::unique_ptr<ofVideoPlayer> outgoing[kPlayerCount];
    bool resumePending = false;
    std::mutex playerLock;

    // ---- mixer and drawing ----
    ofFbo mixFbo;
    ofFbo tunnelCopyFbo;
    std::vector<ofTexture> tunnelHistory;
    ofShader tunnelShader;
    ofShader mixBlackShader;
    ofShader mixScreenShader;
    ofShader mixWhiteShader;

private:
    int selectedPlayer() const;
    // The absolute path under which cueLists files a clip.
    static std::string cueKey(const std::string& clipPath);
    // Every clip change of a player: a new player in slot `index` opening `path` in the background,
    // muted unless the path holds "sound". The picture on screen stays (the outgoing player) until
    // the newest clip's first frame is ready; a player overtaken while it opens closes at once.
    ofVideoPlayer& startClip(int index, const std::string& path);
    // A bank clip named by a macro: loaded now, or kept waiting when this frame's load is taken.
    void loadMacroClip(int index, int bank, int clip);
    void runWaitingMacroLoad();
    // The player whose picture stands for player `index` (the outgoing one while a clip loads).
    ofVideoPlayer& shownPlayer(int index) const;
    void dropFinishedOutgoing();
    void stepSegmentLoop();
    void stepPlayers();

    void drawMix();
    void drawPlayer(int index);
    void takeTunnelCopy();
    void drawTunnel(int W, int H);
    // Width and height ratio of player i to player p, 1 where a size is 0.
    float sizeRatio(int i, int p, bool vertical) const;
};
