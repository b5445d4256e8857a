/*
 * Provides the kit's clock, calendar, string and number-text helpers. The elapsed clock is a
 * steady-clock origin held in atomics, so any thread may read it while the run loop restarts it,
 * and a test override pins every elapsed reading at once. Each calendar getter takes a fresh
 * local-time reading. The string helpers work on bytes and change only ASCII letters. Integer text
 * is accumulated by hand, and floating text is scanned for its extent and then parsed with
 * std::from_chars. Neither depends on the locale, and out-of-range text saturates instead of
 * failing.
 */
#include "kit/ofUtils.h"

#include <atomic>
#include <cctype>
#include <cfloat>
#include <charconv>
#include <chrono>
#include <climits>
#include <cmath>
#include <ctime>
#include <cstdio>
#include <mutex>
#include <thread>

// ---- time -----------------------------------------------------------------
namespace {
using Clock = std::chrono::steady_clock;

// Set during static initialisation, so elapsed time counts from program start until
// ofResetElapsedTimeCounter stores a new origin. It holds raw steady_clock ticks, which
// elapsedMicros converts back through Clock::duration.
std::atomic<int64_t> g_startNanos{Clock::now().time_since_epoch().count()};
// -1 means no override; any value >= 0 is returned as the elapsed time unchanged.
std::atomic<int64_t> g_overrideMicros{-1};

int64_t elapsedMicros() {
    int64_t pinned = g_overrideMicros.load(std::memory_order_relaxed);
    if (pinned >= 0) return pinned;
    int64_t now = Clock::now().time_since_epoch().count();
    int64_t nanos = now - g_startNanos.load(std::memory_order_relaxed);
    // A reset racing with this read can store an origin later than `now`; the clamp keeps the
    // result non-negative for the unsigned getters.
    if (nanos < 0) nanos = 0;
    return std::chrono::duration_cast<std::chrono::microseconds>(Clock::duration(nanos)).count();
}

std::tm localNow() {
    std::time_t t = std::time(nullptr);
    std::tm out{};
    // localtime_r fills the caller's struct rather than a shared static one, so getters on
    // different threads do not overwrite each other's result.
    localtime_r(&t, &out);
    return out;
}
}  // namespace

uint64_t ofGetElapsedTimeMicros() { return static_cast<uint64_t>(elapsedMicros()); }
uint64_t ofGetElapsedTimeMillis() { return static_cast<uint64_t>(elapsedMicros() / 1000); }
float ofGetElapsedTimef() { return static_cast<float>(static_cast<double>(elapsedMicros()) / 1e6); }

void ofResetElapsedTimeCounter() {
    g_startNanos.store(Clock::now().time_since_epoch().count(), std::memory_order_relaxed);
}

void ofSetElapsedTimeOverride(int64_t micros) {
    // Every negative value becomes -1, the off marker that elapsedMicros tests.
    g_overrideMicros.store(micros < 0 ? -1 : micros, std::memory_order_relaxed);
}

void ofSleepMillis(int millis) {
    if (millis <= 0) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(millis));
}

uint64_t ofGetSystemTimeMillis() {
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                     std::chrono::system_clock::now().time_since_epoch())
                                     .count());
}
uint64_t ofGetSystemTimeMicros() {
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(
                                     std::chrono::system_clock::now().time_since_epoch())
                                     .count());
}
unsigned int ofGetUnixTime() { return static_cast<unsigned int>(std::time(nullptr)); }
int ofGetYear() { return localNow().tm_year + 1900; }
int ofGetMonth() { return localNow().tm_mon + 1; }
int ofGetDay() { return localNow().tm_mday; }
int ofGetWeekday() { return localNow().tm_wday; }
int ofGetHours() { return localNow().tm_hour; }
int ofGetMinutes() { return localNow().tm_min; }
int ofGetSeconds() { return localNow().tm_sec; }

std::string ofGetTimestampString() {
    // One clock reading supplies both the seconds and the milliseconds, so they always agree; e.g.
    // ms = 5123 gives t = 5 and a final field of 123.
    uint64_t ms = ofGetSystemTimeMillis();
    std::time_t t = static_cast<std::time_t>(ms / 1000);
    std::tm tm{};
    localtime_r(&t, &tm);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d-%02d-%02d-%02d-%03d", tm.tm_year + 1900, tm.tm_mon + 1,
                  tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, static_cast<int>(ms % 1000));
    return buf;
}

// ---- strings --------------------------------------------------------------
namespace {
bool isBlank(unsigned char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }
}  // namespace

std::string ofTrimFront(const std::string& s) {
    std::size_t i = 0;
    while (i < s.size() && isBlank(static_cast<unsigned char>(s[i]))) ++i;
    // An all-blank string yields an empty result.
    return s.substr(i);
}

std::string ofTrimBack(const std::string& s) {
    std::size_t n = s.size();
    while (n > 0 && isBlank(static_cast<unsigned char>(s[n - 1]))) --n;
    return s.substr(0, n);
}

std::string ofTrim(const std::string& s) { return ofTrimFront(ofTrimBack(s)); }

std::vector<std::string> ofSplitString(const std::string& source, const std::string& delimiter, bool ignoreEmpty,
                                       bool trim) {
    std::vector<std::string> out;
    // Trimming happens before the empty test, so with both flags set a piece of only blanks is
    // dropped.
    auto add = [&](std::string piece) {
        if (trim) piece = ofTrim(piece);
        if (ignoreEmpty && piece.empty()) return;
        out.push_back(std::move(piece));
    };
    if (delimiter.empty()) {
        add(source);
        return out;
    }
    std::size_t start = 0;
    while (true) {
        // Each search resumes after the delimiter just consumed, so pieces never overlap; e.g.
        // "a,,b" split at "," gives "a", "", "b", and "a," gives "a", "".
        std::size_t pos = source.find(delimiter, start);
        if (pos == std::string::npos) {
            add(source.substr(start));
            break;
        }
        add(source.substr(start, pos - start));
        start = pos + delimiter.size();
    }
    return out;
}

std::string ofJoinString(const std::vector<std::string>& pieces, const std::string& delimiter) {
    std::string out;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        if (i) out += delimiter;
        out += pieces[i];
    }
    return out;
}

void ofStringReplace(std::string& input, const std::string& from, const std::string& to) {
    if (from.empty()) return;
    std::string out;
    out.reserve(input.size());
    std::size_t start = 0;
    // The output is built in a separate string, so text inserted from `to` is never searched
    // again: replacing "a" by "aa" in "aa" gives "aaaa" and terminates.
    while (true) {
        std::size_t pos = input.find(from, start);
        if (pos == std::string::npos) break;
        out.append(input, start, pos - start);
        out += to;
        start = pos + from.size();
    }
    out.append(input, start, std::string::npos);
    input.swap(out);
}

bool ofIsStringInString(const std::string& haystack, const std::string& needle) {
    // An empty needle counts as found, since find("") returns 0.
    return haystack.find(needle) != std::string::npos;
}

std::size_t ofStringTimesInString(const std::string& haystack, const std::string& needle) {
    if (needle.empty()) return 0;
    std::size_t count = 0;
    // Matches are counted without overlap: "aa" occurs twice in "aaaa", not three times.
    for (std::size_t pos = haystack.find(needle); pos != std::string::npos;
         pos = haystack.find(needle, pos + needle.size()))
        ++count;
    return count;
}

std::string ofToLower(const std::string& s) {
    std::string out = s;
    // Bytes outside A-Z, including UTF-8 sequences, pass through unchanged.
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

std::string ofToUpper(const std::string& s) {
    std::string out = s;
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return out;
}

// ---- numbers from text ----------------------------------------------------
namespace {
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Skips blanks; returns the index of the first other character.
std::size_t skipBlanks(const std::string& s) {
    std::size_t i = 0;
    while (i < s.size() && isBlank(static_cast<unsigned char>(s[i]))) ++i;
    return i;
}

// Integer reading with saturation at [lo, hi].
int64_t readInteger(const std::string& s, int64_t lo, int64_t hi) {
    std::size_t i = skipBlanks(s);
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
        negative = s[i] == '-';
        ++i;
    }
    // No digit after the optional sign means no number: "-", "x1" and "" all give 0.
    if (i >= s.size() || !isDigit(s[i])) return 0;
    // Accumulate as a negative number so that the most negative value fits.
    int64_t v = 0;
    bool saturated = false;
    for (; i < s.size() && isDigit(s[i]); ++i) {
        int d = s[i] - '0';
        if (saturated) continue;
        // Stops before v * 10 - d could pass INT64_MIN; integer division truncates toward zero,
        // which for this negative bound is the ceiling the test needs. Later digits are still
        // consumed but ignored.
        if (v < (INT64_MIN + d) / 10) {
            saturated = true;
            continue;
        }
        v = v * 10 - d;
    }
    if (saturated) return negative ? lo : hi;
    // With the int bounds, "-42" accumulates v = -42 and returns -42, while "3000000000" gives v =
    // -3000000000 < -INT_MAX and so returns INT_MAX.
    if (negative) return v < lo ? lo : v;
    if (v < -hi) return hi;
    return -v;
}

// Floating reading: [blanks][sign]digits[.digits][(e|E)[sign]digits].
// An exponent without digits is not part of the number.
double readFloating(const std::string& s, double limit) {
    std::size_t i = skipBlanks(s);
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
        negative = s[i] == '-';
        ++i;
    }
    // start lies after the sign, so from_chars sees only the unsigned number; the sign is
    // reapplied at the end.
    std::size_t start = i;
    std::size_t intDigits = 0, fracDigits = 0;
    while (i < s.size() && isDigit(s[i])) {
        ++i;
        ++intDigits;
    }
    if (i < s.size() && s[i] == '.') {
        std::size_t j = i + 1;
        while (j < s.size() && isDigit(s[j])) {
            ++j;
            ++fracDigits;
        }
        // The point belongs to the number only when a digit stands on at least one side: ".5" and
        // "5." keep it, a lone "." does not.
        if (intDigits + fracDigits > 0) i = j;
    }
    if (intDigits + fracDigits == 0) return 0;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        std::size_t j = i + 1;
        if (j < s.size() && (s[j] == '+' || s[j] == '-')) ++j;
        // "2e" and "2e+" stop before the e, so both read as 2.
        if (j < s.size() && isDigit(s[j])) {
            while (j < s.size() && isDigit(s[j])) ++j;
            i = j;
        }
    }
    double v = 0;
    const char* first = s.data() + start;
    const char* last = s.data() + i;
    auto res = std::from_chars(first, last, v, std::chars_format::general);
    // from_chars reports out_of_range for magnitudes a double cannot hold; e.g. "1e400" becomes
    // `limit` and "1e-400" becomes 0.
    if (res.ec == std::errc::result_out_of_range) {
        // Too large or too small for a double: decide by the exponent's sign.
        std::size_t e = std::string(first, last).find_first_of("eE");
        bool tiny = false;
        if (e != std::string::npos) {
            const char* ep = first + e + 1;
            tiny = (ep < last && *ep == '-');
        } else {
            tiny = false;
        }
        v = tiny ? 0.0 : limit;
    } else if (res.ec != std::errc()) {
        return 0;
    }
    // This applies the float limit: ofToFloat("1e39") parses 1e39 as a double and clamps it to
    // FLT_MAX before the sign is restored.
    if (v > limit) v = limit;
    return negative ? -v : v;
}
}  // namespace

int ofToInt(const std::string& s) { return static_cast<int>(readInteger(s, INT_MIN, INT_MAX)); }
int64_t ofToInt64(const std::string& s) { return readInteger(s, INT64_MIN, INT64_MAX); }
float ofToFloat(const std::string& s) { return static_cast<float>(readFloating(s, FLT_MAX)); }
double ofToDouble(const std::string& s) { return readFloating(s, DBL_MAX); }

bool ofToBool(const std::string& s) {
    // Trimming and lowering make " TRUE " true; other text falls back to a numeric reading, so "2"
    // is true while "yes" and "0.0" are false.
    std::string t = ofToLower(ofTrim(s));
    if (t == "true") return true;
    if (t == "false") return false;
    return ofToDouble(t) != 0.0;
}

int ofHexToInt(const std::string& s) {
    std::string t = ofTrim(s);
    std::size_t i = 0;
    // An optional 0x or 0X prefix is skipped, and reading stops at the first non-hex character, so
    // "0xFFg" gives 255 and "0x" gives 0.
    if (t.size() >= 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X')) i = 2;
    uint32_t v = 0;
    for (; i < t.size(); ++i) {
        char c = t[i];
        int d;
        if (c >= '0' && c <= '9') d = c - '0';
        else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
        else break;
        // Each digit shifts four bits into an unsigned accumulator, so the shifting itself cannot
        // overflow.
        v = (v << 4) | static_cast<uint32_t>(d);
    }
    return static_cast<int>(v);
}

int truncToInt(float value) {
    if (std::isnan(value)) return 0;
    // 2^31 is exactly representable; INT_MAX is not (it rounds up to 2^31).
    if (value >= 2147483648.0f) return INT_MAX;
    // -2^31 equals INT_MIN exactly, so this branch returns the value the cast would give;
    // everything left fits and truncates toward zero, e.g. -3.9f gives -3.
    if (value <= -2147483648.0f) return INT_MIN;
    return static_cast<int>(value);
}
