// Running plughost and reading/writing sound files for the command-line tests.
#pragma once

#include <sndfile.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace cli {

// Runs shell commands, handing back their exit status and output by way of temporary files, and
// moves interleaved float samples between memory and sound files. A Result keeps exitCode at -1
// unless the shell itself exited normally.
struct Result {
    int exitCode = -1;
    std::string out, err;
};

// A file that cannot be opened yields an empty string, just as an empty file does.
inline std::string slurp(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

// Runs a shell command line, capturing both streams.
inline Result run(const std::string& commandLine) {
    static int counter = 0;
    // The process ID keeps parallel test processes apart, the counter successive calls within one.
    const std::string base = "/tmp/plughost-test-" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
    const std::string full = commandLine + " >" + base + ".out 2>" + base + ".err";
    Result r;
    const int status = std::system(full.c_str());
    // system() returns a wait status: exit code 1 arrives as 256 on Linux and is unpacked to 1
    // here.
    r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.out = slurp(base + ".out");
    r.err = slurp(base + ".err");
    std::remove((base + ".out").c_str());
    std::remove((base + ".err").c_str());
    return r;
}

inline std::string plughost() { return std::string(SUITE_BINARY_DIR) + "/plughost"; }

inline bool exists(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

// A fresh folder for one test's files.
inline std::string tempDir(const std::string& name) {
    // A repeated name in one process gives the same folder, emptied again; the name must hold no
    // single quote.
    std::string dir = "/tmp/plughost-" + name + "-" + std::to_string(::getpid());
    std::system(("rm -rf '" + dir + "' && mkdir -p '" + dir + "'").c_str());
    return dir;
}

struct Sound {
    int rate = 44100, channels = 2, format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    std::vector<float> samples;  // interleaved
    // Six samples in two channels are 3 frames; channels must not be 0.
    sf_count_t frames() const { return static_cast<sf_count_t>(samples.size() / channels); }
};

inline bool writeSound(const std::string& path, const Sound& s) {
    SF_INFO info{};
    info.samplerate = s.rate;
    info.channels = s.channels;
    info.format = s.format;
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!f) return false;
    // Counts frames, not samples: passing samples.size() for stereo would read past the buffer.
    sf_writef_float(f, s.samples.data(), s.frames());
    sf_close(f);
    return true;
}

inline bool readSound(const std::string& path, Sound& s) {
    // libsndfile wants format zeroed before opening for reading, then fills in the rest.
    SF_INFO info{};
    SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
    if (!f) return false;
    s.rate = info.samplerate;
    s.channels = info.channels;
    s.format = info.format;
    // The buffer must be sized before the read: 100 stereo frames need 200 floats.
    s.samples.assign(static_cast<size_t>(info.frames * info.channels), 0.0f);
    sf_readf_float(f, s.samples.data(), info.frames);
    sf_close(f);
    return true;
}

}  // namespace cli
