// The 2x pictures beside the 1x pictures under resources/: for every
// picture, its <id>@2x.<ext> is exactly twice its size each way, in the same
// file format, keeps the see-through area of its 1x picture, and is drawn at
// its own resolution rather than blown up from the 1x picture.
//
// "Drawn, not blown up" is measured on a part of each picture with detail
// finer than a logical pixel (a label, a knob pointer, a ring, a rounded
// corner, a gradient): of the contrast between neighbouring device pixels
// there, the share that lies inside the 2 x 2 blocks of one logical pixel.
// A picture blown up by pixel doubling has none (after JPEG's noise about a
// tenth); a drawn one about as much inside the blocks as across them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "editor_fixture.h"

namespace {

namespace fs = std::filesystem;
using testing_support::Picture;
using testing_support::readPicture;

// A rectangle in logical pixels, right and bottom exclusive; all zero for
// the whole picture.
struct Area {
    int left, top, right, bottom;
};

enum class Kind {
    Drawn,  // its area has detail finer than a logical pixel
    Flat,   // a probe of flat colours: the 2x picture is the 1x one doubled
};

struct Case {
    const char* folder;
    const char* file;  // the 1x picture
    Kind kind;
    Area area;         // where Drawn pictures show their detail
    const char* what;  // what lies there
};

std::ostream& operator<<(std::ostream& os, const Case& c) { return os << c.folder << "/" << c.file; }

// Every picture of every editor and of the kit's test editor.
const Case kCases[] = {
    {"chorus", "104.png", Kind::Drawn, {0, 0, 25, 25}, "knob frame 0: cap, knurls and pointer"},
    {"chorus", "105.png", Kind::Drawn, {0, 0, 2, 2}, "fader cap: its rounded-off corner"},
    {"chorus", "106.png", Kind::Drawn, {29, 10, 31, 110}, "lit track: the bar's gradient, per device row"},
    {"chorus", "107.png", Kind::Drawn, {55, 12, 120, 25}, "the captions Delay and Speed"},
    {"chorus", "108.png", Kind::Drawn, {0, 0, 59, 25}, "the logo: roundel, strands and name"},
    {"chorus", "109.png", Kind::Drawn, {0, 10, 21, 20}, "mode button, on: the lit LED window"},
    {"compressor", "105.png", Kind::Drawn, {50, 38, 120, 52}, "the labels Input and Attack"},
    {"compressor", "106.png", Kind::Drawn, {0, 0, 28, 26}, "knob frame 0: pointer and scale"},
    {"compressor", "107.png", Kind::Drawn, {0, 31, 30, 62}, "the switch, on: lamp and legend SAT"},
    {"compressor", "109.png", Kind::Drawn, {10, 10, 200, 60}, "the name and the first lines of text"},
    {"compressor", "110.png", Kind::Drawn, {0, 0, 100, 17}, "the glyphs A to K"},
    {"kittest", "1.png", Kind::Drawn, {0, 0, 0, 0}, "the position code of each device pixel"},
    {"kittest", "2.png", Kind::Drawn, {0, 0, 20, 20}, "frame 0 with its white corner pixels"},
    {"kittest", "3.jpg", Kind::Flat, {0, 0, 0, 0}, ""},
    {"kittest", "4.bmp", Kind::Drawn, {0, 0, 0, 0}, "the disc's edge"},
    {"kittest", "5.png", Kind::Flat, {0, 0, 0, 0}, ""},
    {"kittest", "6.bmp", Kind::Flat, {0, 0, 0, 0}, ""},
    {"kittest", "7.png", Kind::Flat, {0, 0, 0, 0}, ""},
    {"kittest", "8.png", Kind::Flat, {0, 0, 0, 0}, ""},
    {"kittest", "9.png", Kind::Flat, {0, 0, 0, 0}, ""},
    {"kittest", "10.png", Kind::Flat, {0, 0, 0, 0}, ""},
    {"kittest", "11.png", Kind::Flat, {0, 0, 0, 0}, ""},
    {"phaser", "136.jpg", Kind::Drawn, {50, 4, 200, 28}, "the name VarnPhaser"},
    {"phaser", "138.jpg", Kind::Drawn, {0, 0, 27, 27}, "the knob: scale, skirt and cap"},
    {"phaser", "139.bmp", Kind::Drawn, {0, 0, 0, 0}, "the pointer dot"},
    {"phaser", "142.jpg", Kind::Drawn, {5, 5, 16, 12}, "step key, released: its arrow"},
    {"phaser", "143.jpg", Kind::Drawn, {0, 14, 14, 28}, "extend, on: the lit LED"},
    {"phaser", "144.jpg", Kind::Drawn, {5, 5, 16, 12}, "step key, released: its arrow"},
    {"phaser", "145.jpg", Kind::Drawn, {2, 15, 7, 40}, "the channel's gradient, per device column"},
    {"phaser", "147.bmp", Kind::Drawn, {0, 0, 3, 3}, "slider cap: its rounded-off corner"},
    {"phaser", "153.jpg", Kind::Drawn, {10, 8, 200, 40}, "the name and the first line of text"},
    {"waveshaper", "136.jpg", Kind::Drawn, {100, 10, 160, 30}, "the heading PRE"},
    {"waveshaper", "138.jpg", Kind::Drawn, {12, 12, 40, 26}, "the axis label OUT"},
    {"waveshaper", "139.bmp", Kind::Drawn, {0, 0, 0, 0}, "the point's ring"},
    {"waveshaper", "142.bmp", Kind::Drawn, {0, 0, 0, 0}, "the knob's light"},
    {"waveshaper", "143.jpg", Kind::Drawn, {0, 0, 43, 43}, "the knob: scale, knurls and cap"},
    {"waveshaper", "144.jpg", Kind::Drawn, {0, 0, 42, 17}, "the switch, left: block and grip"},
    {"waveshaper", "145.jpg", Kind::Drawn, {2, 6, 10, 11}, "the groove's rounded top"},
    {"waveshaper", "147.bmp", Kind::Drawn, {0, 0, 2, 2}, "slider cap: its rounded-off corner"},
    {"waveshaper", "153.jpg", Kind::Drawn, {40, 10, 230, 60}, "the name Vitrane"},
};

std::string resources() { return std::string(SUITE_SOURCE_DIR) + "/resources/"; }

std::string twiceName(const std::string& file) {
    const size_t dot = file.rfind('.');
    return file.substr(0, dot) + "@2x" + file.substr(dot);
}

std::vector<unsigned char> bytesOf(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

uint32_t bigEndian(const std::vector<unsigned char>& b, size_t at, int n) {
    uint32_t v = 0;
    for (int i = 0; i < n; ++i) v = v << 8 | b[at + i];
    return v;
}

uint32_t littleEndian(const std::vector<unsigned char>& b, size_t at, int n) {
    uint32_t v = 0;
    for (int i = n - 1; i >= 0; --i) v = v << 8 | b[at + i];
    return v;
}

// The file's format as the kit's decoder tells formats apart, and beyond
// that as far as the writer chose it: PNG with its bit depth and colour type
// (2 RGB, 3 palette, 6 RGBA), JPEG with its frame type and each component's
// sampling, BMP with its bit count and compression. "?" when unknown.
std::string formatOf(const std::vector<unsigned char>& b) {
    std::ostringstream f;
    static const unsigned char kPng[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (b.size() > 33 && std::equal(kPng, kPng + 8, b.begin()) && bigEndian(b, 12, 4) == 0x49484452u) {
        f << "PNG depth " << int(b[24]) << " colour type " << int(b[25]);
        return f.str();
    }
    if (b.size() > 4 && b[0] == 0xFF && b[1] == 0xD8) {
        for (size_t at = 2; at + 4 <= b.size() && b[at] == 0xFF;) {
            const int marker = b[at + 1];
            const size_t length = bigEndian(b, at + 2, 2);
            if (marker >= 0xC0 && marker <= 0xC3 && at + 10 <= b.size()) {
                const int components = b[at + 9];
                f << "JPEG SOF" << marker - 0xC0 << ", " << components << " components";
                for (int c = 0; c < components && at + 12 + 3 * c < b.size(); ++c)
                    f << " " << int(b[at + 11 + 3 * c] >> 4) << "x" << int(b[at + 11 + 3 * c] & 15);
                return f.str();
            }
            at += 2 + length;
        }
        return "JPEG without a frame header";
    }
    if (b.size() > 34 && b[0] == 'B' && b[1] == 'M') {
        f << "BMP " << littleEndian(b, 28, 2) << " bits, compression " << littleEndian(b, 30, 4)
          << ", header " << littleEndian(b, 14, 4);
        return f.str();
    }
    return "?";
}

// Share of the contrast between neighbouring device pixels in `area` of a
// 2x picture that lies inside the 2 x 2 blocks of one logical pixel, from 0
// (none: blown up) to 1.
double inBlockShare(const Picture& p, Area area) {
    if (area.right == 0) area = {0, 0, p.width / 2, p.height / 2};
    auto contrast = [](testing_support::Rgb a, testing_support::Rgb b) {
        return std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b);
    };
    double inside = 0, across = 0;
    for (int y = 2 * area.top; y < 2 * area.bottom; ++y)
        for (int x = 2 * area.left; x < 2 * area.right; ++x) {
            if (x + 1 < 2 * area.right) (x % 2 == 0 ? inside : across) += contrast(p.at(x, y), p.at(x + 1, y));
            if (y + 1 < 2 * area.bottom) (y % 2 == 0 ? inside : across) += contrast(p.at(x, y), p.at(x, y + 1));
        }
    return inside + across > 0 ? inside / (inside + across) : 0.0;
}

// The 1x picture with each pixel doubled each way.
Picture doubled(const Picture& p) {
    Picture d;
    d.width = 2 * p.width;
    d.height = 2 * p.height;
    d.pixels.resize(static_cast<size_t>(d.width) * d.height);
    for (int y = 0; y < d.height; ++y)
        for (int x = 0; x < d.width; ++x) d.pixels[static_cast<size_t>(y) * d.width + x] = p.at(x / 2, y / 2);
    return d;
}

// The pictures the kit draws with pure white left out: palette PNGs and
// 24-bit BMPs.
bool seeThroughByWhite(const Case& c) {
    const std::string format = formatOf(bytesOf(resources() + c.folder + "/" + c.file));
    return format == "PNG depth 8 colour type 3" || format.rfind("BMP 24 bits", 0) == 0;
}

std::vector<Case> seeThroughCases() {
    std::vector<Case> out;
    for (const Case& c : kCases)
        if (seeThroughByWhite(c)) out.push_back(c);
    return out;
}

// Where the 2x picture's see-through area differs from the 1x picture's:
// logical pixels off the 1x picture's see-through edge (no neighbour on the
// other side) whose four device pixels are mostly on the other side (three
// or four of them). Counted, and the first given in `first`.
int seeThroughMismatches(const Picture& p1, const Picture& p2, std::string& first) {
    int n = 0;
    for (int y = 0; y < p1.height; ++y)
        for (int x = 0; x < p1.width; ++x) {
            const bool clear = p1.at(x, y).white();
            bool edge = false;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    const int nx = x + dx, ny = y + dy;
                    if (nx >= 0 && ny >= 0 && nx < p1.width && ny < p1.height && p1.at(nx, ny).white() != clear)
                        edge = true;
                }
            if (edge) continue;
            int other = 0;
            for (int d = 0; d < 4; ++d) other += p2.at(2 * x + d % 2, 2 * y + d / 2).white() != clear;
            if (other >= 3 && n++ == 0) first = "(" + std::to_string(x) + ", " + std::to_string(y) + ")";
        }
    return n;
}

bool anyWhite(const Picture& p) {
    for (const auto& c : p.pixels)
        if (c.white()) return true;
    return false;
}

// "chorus_104_png" for chorus/104.png.
std::string caseName(const ::testing::TestParamInfo<Case>& info) {
    std::string name = std::string(info.param.folder) + "_" + info.param.file;
    for (char& ch : name)
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
    return name;
}

class ArtAtTwice : public ::testing::TestWithParam<Case> {};

TEST_P(ArtAtTwice, IsTwiceTheSizeInTheSameFormat) {
    const Case& c = GetParam();
    const std::string one = resources() + c.folder + "/" + c.file;
    const std::string two = resources() + c.folder + "/" + twiceName(c.file);
    ASSERT_TRUE(fs::exists(two)) << two;
    const std::string format = formatOf(bytesOf(one));
    EXPECT_NE(format, "?");
    EXPECT_EQ(formatOf(bytesOf(two)), format);
    const Picture p1 = readPicture(one), p2 = readPicture(two);
    ASSERT_FALSE(p1.empty());
    ASSERT_FALSE(p2.empty());
    EXPECT_EQ(p2.width, 2 * p1.width);
    EXPECT_EQ(p2.height, 2 * p1.height);
}

// Pictures drawn with pure white left out keep their see-through area at
// 2x: the same pixels, but for the edge, which the 2x picture cuts at
// device pixels.
class SeeThroughAtTwice : public ::testing::TestWithParam<Case> {};

TEST_P(SeeThroughAtTwice, KeepsTheSeeThroughArea) {
    const Case& c = GetParam();
    const Picture p1 = readPicture(resources() + c.folder + "/" + c.file);
    const Picture p2 = readPicture(resources() + c.folder + "/" + twiceName(c.file));
    ASSERT_FALSE(p1.empty());
    ASSERT_FALSE(p2.empty());
    ASSERT_EQ(p2.width, 2 * p1.width);
    ASSERT_EQ(p2.height, 2 * p1.height);
    EXPECT_EQ(anyWhite(p2), anyWhite(p1));
    std::string first;
    EXPECT_EQ(seeThroughMismatches(p1, p2, first), 0) << "first at " << first;
}

TEST_P(ArtAtTwice, IsDrawnNotBlownUp) {
    const Case& c = GetParam();
    const Picture p1 = readPicture(resources() + c.folder + "/" + c.file);
    const Picture p2 = readPicture(resources() + c.folder + "/" + twiceName(c.file));
    ASSERT_FALSE(p1.empty());
    ASSERT_FALSE(p2.empty());
    ASSERT_EQ(p2.width, 2 * p1.width);
    ASSERT_EQ(p2.height, 2 * p1.height);
    if (c.kind == Kind::Flat) {
        EXPECT_TRUE(testing_support::samePicture(doubled(p1), p2)) << "a flat probe is the same at 2x";
        return;
    }
    ASSERT_LE(2 * c.area.right, p2.width);
    ASSERT_LE(2 * c.area.bottom, p2.height);
    EXPECT_GT(inBlockShare(p2, c.area), 0.2) << c.what;
    // The measure itself tells a blown-up picture: none of the doubled
    // picture's contrast lies inside its blocks.
    EXPECT_EQ(inBlockShare(doubled(p1), c.area), 0.0) << c.what;
}

INSTANTIATE_TEST_SUITE_P(EveryPicture, ArtAtTwice, ::testing::ValuesIn(kCases), caseName);

INSTANTIATE_TEST_SUITE_P(EveryPicture, SeeThroughAtTwice, ::testing::ValuesIn(seeThroughCases()), caseName);

// The table above covers every committed picture, and every 2x picture has
// its 1x picture.
TEST(ArtAtTwice, TheTableHoldsEveryPicture) {
    std::set<std::string> inTable;
    for (const Case& c : kCases) inTable.insert(std::string(c.folder) + "/" + c.file);
    for (const auto& dir : fs::directory_iterator(resources())) {
        if (!dir.is_directory()) continue;
        for (const auto& f : fs::directory_iterator(dir.path())) {
            const std::string name = f.path().filename().string();
            const std::string folder = dir.path().filename().string();
            const size_t at = name.find("@2x");
            if (at == std::string::npos) {
                EXPECT_TRUE(inTable.count(folder + "/" + name)) << folder << "/" << name << " is not in the table";
            } else {
                const std::string single = name.substr(0, at) + name.substr(at + 3);
                EXPECT_TRUE(fs::exists(dir.path() / single)) << folder << "/" << name << " has no 1x picture";
            }
        }
    }
}

}  // namespace
