// plughost render PLUGIN IN OUT: an audio file through a plug-in.
#include <sndfile.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "commands.h"
#include "audio.h"
#include "fxp.h"

namespace {

using plughost::fail;

constexpr long kMaxBlock = 65536;
constexpr double kMaxTailSeconds = 3600.0;

bool isIntegerSubtype(int format) {
    switch (format & SF_FORMAT_SUBMASK) {
        case SF_FORMAT_FLOAT:
        case SF_FORMAT_DOUBLE:
        case SF_FORMAT_VORBIS:
        case SF_FORMAT_OPUS:
            return false;
        default:
            return true;
    }
}

class Progress {
public:
    Progress(sf_count_t total, double rate) : total_(total), show_(::isatty(2) && total > rate * 20) {}
    void update(sf_count_t done) {
        if (!show_ || total_ <= 0) return;
        const int pct = static_cast<int>(100.0 * done / total_);
        if (pct == last_) return;
        last_ = pct;
        const int width = 40, fill = pct * width / 100;
        std::fprintf(stderr, "\r[%.*s%*s] %3d%%", fill, "########################################",
                     width - fill, "", pct);
        std::fflush(stderr);
    }
    void finish() {
        if (show_ && last_ >= 0) std::fprintf(stderr, "\n");
    }

private:
    sf_count_t total_;
    bool show_;
    int last_ = -1;
};

struct SoundIn {
    SNDFILE* f = nullptr;
    ~SoundIn() {
        if (f) sf_close(f);
    }
};

int runRender(const std::vector<std::string>& args) {
    std::vector<std::string> positional;
    plughost::PluginOptions options;
    long block = 512;
    double tail = 0;
    bool accumulate = false;
    std::string presetPath;
    for (size_t i = 0; i < args.size(); ++i) {
        std::string error;
        if (plughost::takePluginOption(args, i, options, error)) {
            if (!error.empty()) return fail("render: " + error);
            continue;
        }
        const std::string& a = args[i];
        if (a == "--block") {
            if (i + 1 >= args.size() || !plughost::parseInteger(args[i + 1], block) || block < 1 ||
                block > kMaxBlock)
                return fail("render: --block needs a frame count from 1 to " + std::to_string(kMaxBlock));
            ++i;
        } else if (a == "--tail") {
            if (i + 1 >= args.size() || !plughost::parseNumber(args[i + 1], tail) || tail < 0 ||
                tail > kMaxTailSeconds)
                return fail("render: --tail needs a number of seconds from 0 to 3600");
            ++i;
        } else if (a == "--preset") {
            if (i + 1 >= args.size()) return fail("render: --preset needs a preset file");
            presetPath = args[++i];
        } else if (a == "--accumulate") {
            accumulate = true;
        } else if (a.size() > 1 && a[0] == '-') {
            return fail("render: unknown option '" + a + "'");
        } else {
            positional.push_back(a);
        }
    }
    if (positional.size() != 3)
        return fail("render: usage: plughost render PLUGIN IN OUT [--preset FILE] [--program N] "
                    "[--set NAME=VALUE]... [--block N] [--tail SECONDS] [--accumulate]");
    const std::string& pluginPath = positional[0];
    const std::string& inPath = positional[1];
    const std::string& outPath = positional[2];

    host::Preset preset;
    std::string presetError;
    if (!presetPath.empty() && !host::readPresetFile(presetPath, preset, presetError))
        return fail(presetError);

    SF_INFO inInfo{};
    SoundIn in;
    in.f = sf_open(inPath.c_str(), SFM_READ, &inInfo);
    if (!in.f) return fail("cannot read input '" + inPath + "': " + sf_strerror(nullptr));
    if (inInfo.channels < 1 || inInfo.samplerate <= 0)
        return fail("input '" + inPath + "' has no audio channels");
    if (inInfo.channels > 2)
        std::fprintf(stderr, "plughost: note: '%s' has %d channels; the first two are used\n",
                     inPath.c_str(), inInfo.channels);

    auto plugin = plughost::loadPlugin(pluginPath, static_cast<float>(inInfo.samplerate),
                                       static_cast<int32_t>(block));
    if (!plugin) return 1;
    // The preset first, then --program and --set on top of it.
    if (!presetPath.empty() && !host::applyPreset(*plugin, preset, presetError))
        return fail("preset '" + presetPath + "' " + presetError);
    if (!plughost::applyOptions(*plugin, options)) return 1;

    SF_INFO outInfo{};
    outInfo.samplerate = inInfo.samplerate;
    outInfo.channels = 2;
    outInfo.format = inInfo.format;
    if (!sf_format_check(&outInfo))
        return fail("the input's file format cannot hold a stereo output; write another format");

    plughost::installInterruptHandler();
    plughost::PendingOutput out;
    std::string error;
    if (!out.open(outPath, outInfo, error)) return fail(error);
    const bool integer = isIntegerSubtype(outInfo.format);
    if (integer) sf_command(out.file(), SFC_SET_CLIPPING, nullptr, SF_TRUE);

    const int ch = inInfo.channels;
    const sf_count_t tailFrames = static_cast<sf_count_t>(std::llround(tail * inInfo.samplerate));
    const sf_count_t total = inInfo.frames + tailFrames;
    std::vector<float> interleavedIn(static_cast<size_t>(block) * ch);
    std::vector<std::vector<float>> planar(ch, std::vector<float>(block));
    std::vector<const float*> planarPtrs;
    for (auto& v : planar) planarPtrs.push_back(v.data());
    std::vector<float> outL(block), outR(block), interleavedOut(static_cast<size_t>(block) * 2);
    plughost::BlockRunner runner(*plugin, static_cast<int32_t>(block), accumulate);
    Progress progress(total, inInfo.samplerate);

    sf_count_t done = 0, tailDone = 0, clipped = 0;
    double processSeconds = 0;
    bool inputEnded = false;
    while (!plughost::interrupted()) {
        sf_count_t n = 0;
        if (!inputEnded) {
            n = sf_readf_float(in.f, interleavedIn.data(), block);
            if (n < 0) n = 0;
            if (n < block) inputEnded = true;
            for (sf_count_t i = 0; i < n; ++i)
                for (int c = 0; c < ch; ++c) planar[c][i] = interleavedIn[i * ch + c];
        }
        if (n == 0) {
            if (tailDone >= tailFrames) break;
            n = std::min<sf_count_t>(block, tailFrames - tailDone);
            for (auto& v : planar) std::fill(v.begin(), v.begin() + n, 0.0f);
            tailDone += n;
        }
        const auto t0 = std::chrono::steady_clock::now();
        runner.run(planarPtrs.data(), ch, outL.data(), outR.data(), static_cast<int32_t>(n));
        processSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        for (sf_count_t i = 0; i < n; ++i) {
            interleavedOut[2 * i] = outL[i];
            interleavedOut[2 * i + 1] = outR[i];
            if (integer) clipped += (std::fabs(outL[i]) > 1.0f) + (std::fabs(outR[i]) > 1.0f);
        }
        if (!out.write(interleavedOut.data(), n, error)) {
            progress.finish();
            return fail(error);
        }
        done += n;
        progress.update(done);
    }
    progress.finish();
    if (plughost::interrupted()) return fail("interrupted; no output written");
    if (!out.commit(error)) return fail(error);

    const double seconds = static_cast<double>(done) / inInfo.samplerate;
    std::printf("rendered %lld frames (%.2f s) through %s to %s", static_cast<long long>(done),
                seconds, pluginPath.c_str(), outPath.c_str());
    if (processSeconds > 0) std::printf(", %.0fx real time", seconds / processSeconds);
    std::printf("\n");
    if (integer) std::printf("clipped %lld samples\n", static_cast<long long>(clipped));
    return 0;
}

plughost::CommandRegistration reg({"render",
                                   "render PLUGIN IN OUT [--preset FILE] [--program N] [--set NAME_OR_INDEX=VALUE]... [--block N] [--tail SECONDS] [--accumulate]",
                                   runRender});

}  // namespace
