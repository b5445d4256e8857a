#pragma once
// Time, strings and number text of the kit.

#include <cstdint>
#include <locale>
#include <sstream>
#include <string>
#include <vector>

// ---- time -----------------------------------------------------------------
// The elapsed clock starts at program start and is restarted by the run loop
// (ofResetElapsedTimeCounter) just before setup.
uint64_t ofGetElapsedTimeMillis();
uint64_t ofGetElapsedTimeMicros();
float ofGetElapsedTimef();
void ofResetElapsedTimeCounter();
// Test hook: pins the elapsed clock to the given number of microseconds;
// a negative value returns to the real clock.
void ofSetElapsedTimeOverride(int64_t micros);
void ofSleepMillis(int millis);

uint64_t ofGetSystemTimeMillis();   // wall clock, ms since 1970
uint64_t ofGetSystemTimeMicros();
unsigned int ofGetUnixTime();
int ofGetYear();
int ofGetMonth();                   // 1..12
int ofGetDay();                     // 1..31
int ofGetWeekday();                 // 0 = Sunday
int ofGetHours();
int ofGetMinutes();
int ofGetSeconds();
// "YYYY-MM-DD-HH-MM-SS-mmm" (local time); safe in file names.
std::string ofGetTimestampString();

// ---- strings --------------------------------------------------------------
// Splits at every occurrence of `delimiter`. Empty pieces are kept and
// nothing is trimmed unless asked. An empty delimiter returns the text as one
// piece; an empty text gives one empty piece (or none with ignoreEmpty).
std::vector<std::string> ofSplitString(const std::string& source, const std::string& delimiter,
                                       bool ignoreEmpty = false, bool trim = false);
std::string ofJoinString(const std::vector<std::string>& pieces, const std::string& delimiter);
// Replaces every occurrence of `from` by `to`, left to right, in place.
// An empty `from` changes nothing.
void ofStringReplace(std::string& input, const std::string& from, const std::string& to);
bool ofIsStringInString(const std::string& haystack, const std::string& needle);
std::size_t ofStringTimesInString(const std::string& haystack, const std::string& needle);
std::string ofToLower(const std::string& s);   // ASCII letters only
std::string ofToUpper(const std::string& s);
std::string ofTrim(const std::string& s);       // blanks, tabs, CR, LF at both ends
std::string ofTrimFront(const std::string& s);
std::string ofTrimBack(const std::string& s);

// ---- numbers from text ----------------------------------------------------
// Formatted-stream reading: leading white space skipped, an optional sign,
// then as many characters as can continue the number; text without a number
// gives 0. Out-of-range values saturate (INT_MIN/INT_MAX, -FLT_MAX/FLT_MAX).
// Never locale dependent.
int ofToInt(const std::string& s);
int64_t ofToInt64(const std::string& s);
float ofToFloat(const std::string& s);
double ofToDouble(const std::string& s);
// "true"/"false" (any case) or a number (non-zero = true); anything else false.
bool ofToBool(const std::string& s);
int ofHexToInt(const std::string& s);

// The one saturating float-to-int truncation: NaN -> 0, clamped to the int
// range, then toward zero.
int truncToInt(float value);

// ---- numbers to text ------------------------------------------------------
// Default stream form (6 significant digits for floating point, "C" locale):
// 1, 0.5, 0.333333, 0.005, 1e-05, 1e+06, 1.23457e+06.
template <class T>
std::string ofToString(const T& value) {
    std::ostringstream out;
    out.imbue(std::locale::classic());
    out << value;
    return out.str();
}
inline std::string ofToString(const std::string& value) { return value; }
// Bytes (colour components) print as numbers, not as characters.
inline std::string ofToString(unsigned char value) { return ofToString(static_cast<int>(value)); }
inline std::string ofToString(const char* value) { return value ? std::string(value) : std::string(); }

// Fixed notation with `precision` digits after the point.
template <class T>
std::string ofToString(const T& value, int precision) {
    std::ostringstream out;
    out.imbue(std::locale::classic());
    out.setf(std::ios::fixed, std::ios::floatfield);
    out.precision(precision < 0 ? 0 : (precision > 30 ? 30 : precision));
    out << value;
    return out.str();
}

// Right-aligned in `width` characters, padded with `fill`.
template <class T>
std::string ofToString(const T& value, int width, char fill) {
    std::ostringstream out;
    out.imbue(std::locale::classic());
    out.width(width < 0 ? 0 : (width > 1024 ? 1024 : width));
    out.fill(fill);
    out << value;
    return out.str();
}
