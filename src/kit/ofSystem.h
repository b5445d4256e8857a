#pragma once
// Starting other programs (never through a shell) and listing the machine's
// IPv4 addresses.

#include <functional>
#include <string>
#include <vector>

// Starts `program` with `args` as its argument list (argv[1..]). With
// searchPath the program is looked up on PATH, otherwise it is a fixed path.
// The child is reaped in the background. A failure logs one line and
// returns false.
bool ofSpawn(const std::string& program, const std::vector<std::string>& args, bool searchPath);
// Starts the executable at this fixed path with no arguments.
bool ofSpawnExecutable(const std::string& path);
// "xdg-open <path>" with the path as one argument.
bool ofOpenWithSystem(const std::string& path);

// IPv4 addresses of the machine's interfaces, in interface order
// ("127.0.0.1", "192.168.1.20", ...).
std::vector<std::string> ofGetIPv4Addresses();
// Test seam: replaces the interface list (an empty function restores it).
void ofSetIPv4AddressProvider(std::function<std::vector<std::string>()> provider);
