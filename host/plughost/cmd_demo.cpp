// plughost demo [--out DIR] [PLUGIN...]: the built-in demo material through
// every plug-in with its default program, one file per plug-in, and a table
// of levels and speed.
#include <dirent.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "commands.h"
#include "demosignal.h"
#include "audio.h"

namespace {

using plughost::fail;

// Used both to load the plug-in and to render, since a BlockRunner takes no more frames per call
// than the block size it was built with.
constexpr int32_t kBlock = 512;

// Finds the folder through /proc/self/exe, so the result does not depend on the working directory.
// Falls back to "." when the link cannot be read. For a program directly under the root it returns
// an empty string, which still gives "/vst" once the caller appends that.
std::string exeDir() {
    char buf[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return ".";
    // readlink writes no terminator; the size passed above leaves one byte for it.
    buf[n] = '\0';
    std::string s(buf);
    const size_t slash = s.rfind('/');
    return slash == std::string::npos ? "." : s.substr(0, slash);
}

// Returns full paths. A folder that is missing or cannot be opened gives an empty list, which
// runDemo reports as an error.
std::vector<std::string> builtPlugins() {
    std::vector<std::string> found;
    const std::string dir = exeDir() + "/vst";
    if (DIR* d = ::opendir(dir.c_str())) {
        while (dirent* e = ::readdir(d)) {
            const std::string name = e->d_name;
            // The length test skips a file named just ".so", which would have no stem.
            if (name.size() > 3 && name.compare(name.size() - 3, 3, ".so") == 0)
                found.push_back(dir + "/" + name);
        }
        ::closedir(d);
    }
    // readdir promises no order; sorting keeps the table rows in the same order from run to run.
    std::sort(found.begin(), found.end());
    return found;
}

// The file name without its folder and ".so"; a bundle keeps its ".vst3",
// so that a library and a bundle of the same name write different files.
std::string stem(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    // Trailing slashes are gone by now, so "x/gain.vst3/" gives "gain.vst3" and not an empty name.
    const size_t slash = path.rfind('/');
    std::string s = slash == std::string::npos ? path : path.substr(slash + 1);
    if (s.size() > 3 && s.compare(s.size() - 3, 3, ".so") == 0) s.resize(s.size() - 3);
    return s;
}

// Converts a linear level, so 1.0 gives 0 and 0.5 about -6.02. Silence gives minus infinity, which
// printf shows as "-inf".
double dB(double x) { return x > 0 ? 20.0 * std::log10(x) : -INFINITY; }

// Both channels must have the same length, because l alone sets the frame count.
bool writeStereo(const std::string& path, const std::vector<float>& l, const std::vector<float>& r,
                 int rate, std::string& error) {
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = 2;
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;  // nothing clips, whatever the plug-in does
    plughost::PendingOutput out;
    if (!out.open(path, info, error)) return false;
    std::vector<float> inter(l.size() * 2);
    for (size_t i = 0; i < l.size(); ++i) {
        inter[2 * i] = l[i];
        inter[2 * i + 1] = r[i];
    }
    // commit() is reached only after a complete write. On failure the destructor of `out` removes
    // the temporary file.
    return out.write(inter.data(), static_cast<sf_count_t>(l.size()), error) && out.commit(error);
}

// A plug-in that fails to load or whose file cannot be written is counted and skipped, and the
// others still run; the result is 1 if there was at least one such failure.
int runDemo(const std::string& outDir, std::vector<std::string> plugins) {
    if (plugins.empty()) plugins = builtPlugins();
    if (plugins.empty()) return fail("demo: no plug-ins given and none found in " + exeDir() + "/vst");
    // An existing folder is fine, so a run can be repeated. Only the last folder of the path is
    // created; its parents must exist.
    if (::mkdir(outDir.c_str(), 0777) != 0 && errno != EEXIST)
        return fail("demo: cannot create folder '" + outDir + "': " + std::strerror(errno));

    plughost::installInterruptHandler();
    const host::StereoSignal demo = host::makeDemoSignal(44100.0f);
    std::string error;
    if (!writeStereo(outDir + "/demo-input.wav", demo.left, demo.right, 44100, error)) return fail(error);
    const plughost::Levels inLevels = plughost::measure(demo.left, demo.right);
    const size_t frames = demo.left.size();
    const double seconds = frames / 44100.0;

    std::printf("Demo material: %.1f s at 44100 Hz, written to %s/demo-input.wav\n\n", seconds, outDir.c_str());
    std::printf("%-14s %9s %9s %9s %9s %12s\n", "plug-in", "peak in", "RMS in", "peak out", "RMS out",
                "real time");
    std::printf("%-14s %9s %9s %9s %9s %12s\n", "", "(dBFS)", "(dBFS)", "(dBFS)", "(dBFS)", "(factor)");
    int failures = 0;
    for (const std::string& path : plugins) {
        // Polled between plug-ins only, so the one in progress finishes its file first.
        if (plughost::interrupted()) return fail("interrupted");
        auto plugin = plughost::loadPlugin(path, 44100.0f, kBlock);
        if (!plugin) {
            ++failures;
            continue;
        }
        std::vector<float> outL(frames), outR(frames);
        plughost::BlockRunner runner(*plugin, kBlock, false);
        // Sums the time inside run() alone; loading, measuring and writing files do not count
        // towards the speed.
        double processSeconds = 0;
        for (size_t pos = 0; pos < frames; pos += kBlock) {
            // The last block may be short: 1000 frames are rendered as 512 and then 488.
            const int32_t n = static_cast<int32_t>(std::min<size_t>(kBlock, frames - pos));
            const float* in[2] = {demo.left.data() + pos, demo.right.data() + pos};
            const auto t0 = std::chrono::steady_clock::now();
            runner.run(in, 2, outL.data() + pos, outR.data() + pos, n);
            processSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        }
        const std::string name = stem(path);
        if (!writeStereo(outDir + "/" + name + ".wav", outL, outR, 44100, error)) {
            // The return value is dropped on purpose, so the loop goes on with the next plug-in.
            fail(error);
            ++failures;
            continue;
        }
        const plughost::Levels o = plughost::measure(outL, outR);
        char speed[32];
        // The guard avoids a division by zero when the clock saw no time pass. Otherwise 10 s of
        // audio rendered in 0.05 s shows as "200x".
        if (processSeconds > 0)
            std::snprintf(speed, sizeof speed, "%.0fx", seconds / processSeconds);
        else
            std::snprintf(speed, sizeof speed, "-");
        std::printf("%-14s %9.2f %9.2f %9.2f %9.2f %12s\n", name.c_str(), dB(inLevels.peak),
                    dB(inLevels.rms), dB(o.peak), dB(o.rms), speed);
    }
    std::printf("\nRendered files are in %s/ (32-bit float WAV, 44100 Hz, stereo).\n", outDir.c_str());
    return failures ? 1 : 0;
}

plughost::CommandRun declareDemo(CLI::App& cmd) {
    struct Args {
        std::string outDir = "out";
        std::vector<std::string> plugins;
    };
    auto a = std::make_shared<Args>();
    cmd.add_option("PLUGIN", a->plugins,
                   "the plug-ins, each " + std::string(plughost::kPluginText) +
                       " (default: every plug-in in the vst folder beside plughost)")
        ->type_name("");
    plughost::addText(cmd, "--out", a->outDir, "DIR",
                      "the folder for the demo input and one 32-bit float WAV file per plug-in (default out)",
                      "--out needs a folder");
    // runDemo takes the list by value and may fill its own copy with the default plug-ins.
    return [a] { return runDemo(a->outDir, a->plugins); };
}

plughost::CommandRegistration reg({"demo",
                                   "the built-in demo material through plug-ins, with a table of levels and speed",
                                   "demo [--out DIR] [PLUGIN...]", declareDemo});

}  // namespace
