#pragma once
// Test fixture shared by the kit image tests.

#include <cstdint>
#include <string>
#include <vector>

namespace kitfixture {

// A PNG written by hand (not by the library under test): 8-bit RGB, no
// compression, rows top first as the format says.
inline std::string handMadePng(int w, int h, const std::vector<unsigned char>& rgb) {
    auto crc32 = [](const std::string& data) {
        uint32_t c = 0xFFFFFFFFu;
        for (unsigned char b : data) {
            c ^= b;
            for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
        }
        return c ^ 0xFFFFFFFFu;
    };
    auto be32 = [](uint32_t v) {
        std::string s(4, '\0');
        for (int i = 0; i < 4; ++i) s[i] = static_cast<char>((v >> (24 - 8 * i)) & 0xFF);
        return s;
    };
    auto chunk = [&](const std::string& type, const std::string& data) {
        return be32(static_cast<uint32_t>(data.size())) + type + data + be32(crc32(type + data));
    };
    std::string raw;
    for (int y = 0; y < h; ++y) {
        raw += '\0';   // filter: none
        for (int x = 0; x < w * 3; ++x) raw += static_cast<char>(rgb[static_cast<std::size_t>(y * w * 3 + x)]);
    }
    uint32_t a = 1, b = 0;
    for (unsigned char c : raw) {
        a = (a + c) % 65521;
        b = (b + a) % 65521;
    }
    std::string z = "\x78\x01";
    z += '\x01';   // one final stored block
    uint16_t len = static_cast<uint16_t>(raw.size());
    z += static_cast<char>(len & 0xFF);
    z += static_cast<char>(len >> 8);
    z += static_cast<char>(~len & 0xFF);
    z += static_cast<char>((~len >> 8) & 0xFF);
    z += raw + be32((b << 16) | a);
    std::string ihdr = be32(static_cast<uint32_t>(w)) + be32(static_cast<uint32_t>(h)) + std::string("\x08\x02\x00\x00\x00", 5);
    return std::string("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", ihdr) + chunk("IDAT", z) + chunk("IEND", "");
}

}  // namespace kitfixture
