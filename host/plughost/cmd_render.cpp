// plughost render PLUGIN IN OUT: an audio file through a plug-in.
#include <sndfile.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "commands.h"
#include "audio.h"
#include "fxp.h"

namespace {

using plughost::fail;

// Upper limit for --block. It also bounds the buffers runRender allocates and keeps the casts of
// the block size to int32_t lossless.
constexpr long kMaxBlock = 65536;
// The --tail texts in declareRender spell out 3600 by hand, so a change here has to be made there
// as well.
constexpr double kMaxTailSeconds = 3600.0;

// Decides whether runRender turns on clipping and counts clipped samples. The mask drops the
// container and byte-order bits, so 16-bit PCM gives true in WAV and AIFF alike; any subtype not
// listed counts as integer.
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
    // Draws only when standard error is a terminal and there are more than 20 seconds of audio,
    // for example over 960000 frames at 48000 Hz.
    Progress(sf_count_t total, double rate) : total_(total), show_(::isatty(2) && total > rate * 20) {}
    void update(sf_count_t done) {
        if (!show_ || total_ <= 0) return;
        const int pct = static_cast<int>(100.0 * done / total_);
        // Redraws only when the whole percentage changes, however small the blocks are.
        if (pct == last_) return;
        last_ = pct;
        const int width = 40, fill = pct * width / 100;
        // The carriage return overwrites the previous bar. At 42 % fill is 42 * 40 / 100 = 16, so
        // 16 marks and 24 spaces are printed.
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
    // Below any real percentage, so the first update draws even at 0 %, and finish can tell that
    // nothing was drawn.
    int last_ = -1;
};

// Closes the input on every return path of runRender.
struct SoundIn {
    SNDFILE* f = nullptr;
    ~SoundIn() {
        if (f) sf_close(f);
    }
};

struct RenderArgs {
    std::string pluginPath, inPath, outPath, presetPath;
    plughost::PluginOptions options;
    long block = 512;
    double tail = 0;
    bool accumulate = false;
};

int runRender(const CLI::App& cmd, const RenderArgs& a) {
    if (cmd.count("OUT") == 0 || !plughost::extraArguments(cmd).empty())
        return fail("render: usage: plughost render PLUGIN IN OUT [--preset FILE] [--program N] "
                    "[--set NAME=VALUE]... [--block N] [--tail SECONDS] [--accumulate]");
    host::Preset preset;
    std::string presetError;
    if (!a.presetPath.empty() && !host::readPresetFile(a.presetPath, preset, presetError))
        return fail(presetError);

    // libsndfile expects the format field to be zero when it opens a file for reading, hence the
    // braces.
    SF_INFO inInfo{};
    SoundIn in;
    in.f = sf_open(a.inPath.c_str(), SFM_READ, &inInfo);
    if (!in.f) return fail("cannot read input '" + a.inPath + "': " + sf_strerror(nullptr));
    if (inInfo.channels < 1 || inInfo.samplerate <= 0)
        return fail("input '" + a.inPath + "' has no audio channels");
    if (inInfo.channels > 2)
        std::fprintf(stderr, "plughost: note: '%s' has %d channels; the first two are used\n",
                     a.inPath.c_str(), inInfo.channels);

    // The plug-in is started at the input's rate, since nothing here resamples, and with the same
    // block size that BlockRunner gets below.
    auto plugin = plughost::loadPlugin(a.pluginPath, static_cast<float>(inInfo.samplerate),
                                       static_cast<int32_t>(a.block));
    if (!plugin) return 1;
    // The preset first, then --program and --set on top of it.
    if (!a.presetPath.empty() && !plugin->loadPreset(preset, presetError))
        return fail("preset '" + a.presetPath + "' " + presetError);
    if (!plughost::applyOptions(*plugin, a.options)) return 1;

    SF_INFO outInfo{};
    outInfo.samplerate = inInfo.samplerate;
    outInfo.channels = 2;
    outInfo.format = inInfo.format;
    // Checked before the output is opened, because a format that held the mono input may not
    // accept two channels.
    if (!sf_format_check(&outInfo))
        return fail("the input's file format cannot hold a stereo output; write another format");

    plughost::installInterruptHandler();
    plughost::PendingOutput out;
    std::string error;
    if (!out.open(a.outPath, outInfo, error)) return fail(error);
    const bool integer = isIntegerSubtype(outInfo.format);
    // Without this, libsndfile's conversion of floats beyond full scale to integers can wrap
    // around instead of saturating.
    if (integer) sf_command(out.file(), SFC_SET_CLIPPING, nullptr, SF_TRUE);

    const int ch = inInfo.channels;
    const sf_count_t tailFrames = static_cast<sf_count_t>(std::llround(a.tail * inInfo.samplerate));
    // Used for the progress bar only; the loop ends on what the reads return, not on the frame
    // count in the header.
    const sf_count_t total = inInfo.frames + tailFrames;
    std::vector<float> interleavedIn(static_cast<size_t>(a.block) * ch);
    std::vector<std::vector<float>> planar(ch, std::vector<float>(a.block));
    std::vector<const float*> planarPtrs;
    // These pointers stay valid because the planar vectors are refilled in place and never
    // resized.
    for (auto& v : planar) planarPtrs.push_back(v.data());
    std::vector<float> outL(a.block), outR(a.block), interleavedOut(static_cast<size_t>(a.block) * 2);
    plughost::BlockRunner runner(*plugin, static_cast<int32_t>(a.block), a.accumulate);
    Progress progress(total, inInfo.samplerate);

    sf_count_t done = 0, tailDone = 0, clipped = 0;
    double processSeconds = 0;
    bool inputEnded = false;
    // Plays the input, then the tail, in blocks of at most a.block frames. With block 512, 1000
    // input frames and a 100-frame tail, the runs are 512, 488 and 100 frames, and done ends at
    // 1100.
    while (!plughost::interrupted()) {
        sf_count_t n = 0;
        if (!inputEnded) {
            n = sf_readf_float(in.f, interleavedIn.data(), a.block);
            if (n < 0) n = 0;
            // A short read marks the end, so the file isn't read again. If the input is an exact
            // multiple of the block, the next read returns 0 and the tail starts in that same
            // pass.
            if (n < a.block) inputEnded = true;
            for (sf_count_t i = 0; i < n; ++i)
                for (int c = 0; c < ch; ++c) planar[c][i] = interleavedIn[i * ch + c];
        }
        if (n == 0) {
            if (tailDone >= tailFrames) break;
            n = std::min<sf_count_t>(a.block, tailFrames - tailDone);
            for (auto& v : planar) std::fill(v.begin(), v.begin() + n, 0.0f);
            tailDone += n;
        }
        // Times the plug-in alone, leaving file reading and writing out of the real-time figure.
        const auto t0 = std::chrono::steady_clock::now();
        runner.run(planarPtrs.data(), ch, outL.data(), outR.data(), static_cast<int32_t>(n));
        processSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        for (sf_count_t i = 0; i < n; ++i) {
            interleavedOut[2 * i] = outL[i];
            interleavedOut[2 * i + 1] = outR[i];
            // Counted on the floats before conversion, per channel, so one frame can add two;
            // exactly 1.0 isn't counted.
            if (integer) clipped += (std::fabs(outL[i]) > 1.0f) + (std::fabs(outR[i]) > 1.0f);
        }
        if (!out.write(interleavedOut.data(), n, error)) {
            // Ends the bar's line first, so that the error starts on a line of its own.
            progress.finish();
            return fail(error);
        }
        done += n;
        progress.update(done);
    }
    progress.finish();
    // An interrupt also leaves the loop, so it must be ruled out before commit, or a partial
    // render would be kept as the output.
    if (plughost::interrupted()) return fail("interrupted; no output written");
    if (!out.commit(error)) return fail(error);

    // done includes the tail, so both the duration and the speed cover it: 60 seconds processed in
    // 0.5 gives 120x.
    const double seconds = static_cast<double>(done) / inInfo.samplerate;
    std::printf("rendered %lld frames (%.2f s) through %s to %s", static_cast<long long>(done),
                seconds, a.pluginPath.c_str(), a.outPath.c_str());
    if (processSeconds > 0) std::printf(", %.0fx real time", seconds / processSeconds);
    std::printf("\n");
    if (integer) std::printf("clipped %lld samples\n", static_cast<long long>(clipped));
    return 0;
}

plughost::CommandRun declareRender(CLI::App& cmd) {
    // Shared with the returned lambda because the options write into these fields after this
    // function has returned.
    auto a = std::make_shared<RenderArgs>();
    cmd.add_option("PLUGIN", a->pluginPath, std::string("the plug-in: ") + plughost::kPluginText)->type_name("");
    cmd.add_option("IN", a->inPath, "the input: any sound file libsndfile reads; a mono input feeds both inputs")
        ->type_name("");
    cmd.add_option("OUT", a->outPath,
                   "the output: a stereo file in the input's format and sample type, written only when the "
                   "render succeeds")
        ->type_name("");
    plughost::addText(cmd, "--preset", a->presetPath, "FILE",
                      "load this preset file (.fxp or .fxb) first, before --program and --set",
                      "--preset needs a preset file");
    plughost::addPluginOptions(cmd, a->options);
    plughost::addInteger(
        cmd, "--block", a->block, [](long n) { return n >= 1 && n <= kMaxBlock; }, "N",
        "frames per processing call, 1 to " + std::to_string(kMaxBlock) + " (default 512)",
        "--block needs a frame count from 1 to " + std::to_string(kMaxBlock));
    plughost::addNumber(
        cmd, "--tail", a->tail, [](double s) { return s >= 0 && s <= kMaxTailSeconds; }, "SECONDS",
        "seconds of silence after the input, so that echoes and loops ring out (0 to 3600, default 0)",
        "--tail needs a number of seconds from 0 to 3600");
    cmd.add_flag("--accumulate", a->accumulate, "use the plug-in's adding process call instead of processReplacing");
    return [&cmd, a] { return runRender(cmd, *a); };
}

plughost::CommandRegistration reg({"render", "an audio file through a plug-in, written as a stereo file",
                                   "render PLUGIN IN OUT [--preset FILE] [--program N] [--set NAME_OR_INDEX=VALUE]... "
                                   "[--block N] [--tail SECONDS] [--accumulate]",
                                   declareRender});

}  // namespace
