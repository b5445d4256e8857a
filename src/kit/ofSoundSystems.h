#pragma once
// The sound and MIDI systems under the kit's MIDI and sound classes (JACK, ALSA) as the kit meets
// them: quiet, and asked before they are used.
//
// ofQuietSoundSystems() hands what the JACK library and the ALSA library write about themselves
// ("Cannot connect to server socket", "ALSA lib seq_hw.c ...") to the kit's log at verbose level
// instead of the terminal, once per process; the kit's MIDI and sound classes call it before their
// first use of either library, so a machine without a JACK server or a sound card starts quietly.
// What went wrong is then said by the caller in its own single line.
//
// The probes say whether a system answers; they call ofQuietSoundSystems() first, so a missing system
// says nothing.

#include <string>
#include <vector>

// Routes the libraries' own messages into the kit's log (safe to call any number of times, from any
// thread).
void ofQuietSoundSystems();

// An ALSA sequencer can be opened (the machine has one and may use it).
bool ofAlsaSequencerAnswers();

// A JACK server is running for this user (the server JACK_DEFAULT_SERVER names, else the default one);
// none is started by asking. The client that asked is kept for ofJackMidiPorts (and made anew when
// its server went away or JACK_DEFAULT_SERVER names another).
bool ofJackServerAnswers();

// The JACK server's MIDI ports by full name ("client:port"), in the server's order: the sources
// (ports that send) or the sinks. Listed through the one client the asking above made, which is never
// activated and so costs the server no graph change; closed at process exit. Empty without a server.
std::vector<std::string> ofJackMidiPorts(bool sources);

// The length of one processing cycle of that JACK server in microseconds (buffer size over sample
// rate); once the shared client is closed, the length it last saw; 0 when no server was reached.
long ofJackCycleMicros();
