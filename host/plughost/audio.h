// Audio plumbing shared by plughost's commands: running a plug-in block by
// block, and output files that appear only when complete.
#pragma once

#include <sndfile.h>

#include <csignal>
#include <string>
#include <vector>

#include "instance.h"

namespace plughost {

// An output file written under a temporary name in the target's folder and
// renamed to the target only by commit(). Destroying it uncommitted removes
// the temporary file, so a failed run leaves nothing behind and never
// overwrites an existing file.
class PendingOutput {
public:
    PendingOutput() = default;
    ~PendingOutput();
    PendingOutput(const PendingOutput&) = delete;
    PendingOutput& operator=(const PendingOutput&) = delete;

    bool open(const std::string& target, SF_INFO& info, std::string& error);
    SNDFILE* file() const { return file_; }
    // Writes interleaved frames; false (with error) when the disk refuses.
    bool write(const float* interleaved, sf_count_t frames, std::string& error);
    // The same for a file of plain bytes (a preset): openBytes instead of
    // open, then writeBytes, then commit.
    bool openBytes(const std::string& target, std::string& error);
    bool writeBytes(const void* data, size_t size, std::string& error);
    bool commit(std::string& error);

private:
    void discard();
    int createTemp(const std::string& target, std::string& error);
    SNDFILE* file_ = nullptr;
    int fd_ = -1;  // the plain-bytes file, when openBytes made it
    std::string target_, temp_;
};

// Feeds a plug-in blocks of at most `blockSize` frames from any number of
// source channels: mono feeds every input, extra plug-in inputs get silence,
// and a one-output plug-in is copied to both output channels.
class BlockRunner {
public:
    BlockRunner(Instance& plugin, int32_t blockSize, bool accumulate);
    // in: `channels` planar source channels; out: two planar channels.
    void run(const float* const* in, int channels, float* outL, float* outR, int32_t frames);
    int32_t blockSize() const { return blockSize_; }

private:
    Instance& plugin_;
    int32_t blockSize_;
    bool accumulate_;
    std::vector<std::vector<float>> inputs_, outputs_;
    std::vector<float*> inPtrs_, outPtrs_;
};

// Ctrl-C and SIGTERM set a flag the render loops poll, so they can clean up.
void installInterruptHandler();
bool interrupted();

// Peak and RMS of two channels, in linear units.
struct Levels {
    double peak = 0, rms = 0;
};
Levels measure(const std::vector<float>& l, const std::vector<float>& r);

}  // namespace plughost
