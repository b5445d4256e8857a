#pragma once
// One parameter automation: a source of input (audio band, OSC address, MIDI note range or
// controller, Leap axis, or a clock) mapped through a list of output values onto one parameter.

#include <string>
#include <vector>

class AbstractApp;

class Auto {
public:
    // kinds, in this order
    static constexpr int AUDIO = 0;
    static constexpr int OSC = 1;
    static constexpr int NOTEON = 2;
    static constexpr int CC = 3;
    static constexpr int LEAP = 4;
    static constexpr int DUR = 5;
    static constexpr int BPM = 6;

    Auto(AbstractApp* application, int parameter);

    // One step: sets the parameter's easing rate, maps the input through the values and writes the
    // parameter's target (or its value for "transcient"). Clock kinds read the frame clock instead.
    void update(float input);

    // The automation command that creates this automation again.
    std::string toString();
    // Parameter name, values and (except for clocks) the rate.
    std::string getCoreStr();

    // The output for an input u in 0..1: values spread evenly, linear between neighbours. An input
    // below 0 (or not a number) gives the first value, above 1 the last one.
    float lookup(float u) const;

    // The command word of a kind ("AUDIO" ... "BPM"), "" for anything else.
    static std::string kindWord(int kind);
    // The kind of a command word, -1 when it is none (exact, case-sensitive).
    static int kindFromWord(const std::string& word);

    AbstractApp* application;
    int parameter;
    int kind = AUDIO;
    std::vector<float> values;
    float rate = 1;
    std::string optionWord;
    std::string oscAddress;
    std::string leapAxis = "x";
    int channel = 0;      // MIDI channel 1..16, 0 = any (NOTEON, CC); the band number (AUDIO)
    int lowNumber = 0;    // lowest note (NOTEON); the controller number (CC)
    int highNumber = 0;   // highest note (NOTEON); the controller number again (CC)
    float randomMode = 0;
    bool invertMode = false;
    bool holdMode = false;
    float bars = 0;       // BPM clock period in bars; 0 selects `duration`
    int clockPosition = 0;
    int duration = 1000;  // DUR clock period in milliseconds
    int loopMode = 1;     // 1: wrap at the end of the period; 2: run back and forth
    int direction = 1;
    float lastRandom = 0;
    bool binMode = false;
    bool intMode = false;
    bool transientMode = false;
    bool sawMode = false;
    bool learnt = false;
    int lastClock = -1;
};
