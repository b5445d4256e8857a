#pragma once
// Standard error of the program, kept and passed on. From start-up on, what is written to std::cerr
// (the kit's error lines included) is kept in memory for the status overlay, and the same text still
// reaches where standard error went before (the terminal of a performer who started the program
// there), with control bytes escaped (see terminalText.h). The memory is bounded: past the limit only
// the newest half is kept, so a long performance cannot fill it. Writes from any thread are
// serialised. Only std::cerr is redirected; what libraries write to file descriptor 2 themselves goes
// to the terminal directly.

#include <cstddef>
#include <mutex>
#include <sstream>
#include <streambuf>
#include <string>

class BoundedCapture : public std::streambuf {
public:
    // passOn may be null (nothing passed on). Neither target nor passOn is owned.
    BoundedCapture(std::stringstream& target, std::streambuf* passOn, std::size_t limit = 64 * 1024);

protected:
    int overflow(int c) override;
    std::streamsize xsputn(const char* s, std::streamsize n) override;
    int sync() override;

private:
    void trim();

    std::stringstream& target;
    std::streambuf* passOn;
    std::size_t limit;
    std::mutex writing;
};
