/*
 * Runs a plug-in block by block, measures levels and writes output so that the target is replaced
 * only by a finished file. PendingOutput fills a temporary file: open goes with write, openBytes
 * with writeBytes, and commit then renames it into place. Without a successful commit the
 * destructor deletes it. BlockRunner fits the caller's channels to the plug-in's. Signals only set
 * a flag, so a caller that polls it can leave normally and let that cleanup run.
 */
#include "audio.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace plughost {

namespace {
volatile std::sig_atomic_t gInterrupted = 0;
extern "C" void onSignal(int) { gInterrupted = 1; }
}  // namespace

void installInterruptHandler() {
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
}
bool interrupted() { return gInterrupted != 0; }

PendingOutput::~PendingOutput() { discard(); }

// Each step resets its member, so a repeated call, or one after a successful commit, does nothing.
// After open the descriptor belongs to file_ and fd_ stays -1; sf_close closes it.
void PendingOutput::discard() {
    if (file_) {
        sf_close(file_);
        file_ = nullptr;
    }
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    if (!temp_.empty()) {
        ::unlink(temp_.c_str());
        temp_.clear();
    }
}

// The temporary file lies in the target's own folder because rename cannot cross file systems.
// "out/mix.wav" gives the pattern "out/.mix.wav.tmp-XXXXXX"; "out/" leaves no base name and is
// refused.
int PendingOutput::createTemp(const std::string& target, std::string& error) {
    target_ = target;
    const size_t slash = target.rfind('/');
    const std::string dir = slash == std::string::npos ? "." : target.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
    if (base.empty()) {
        error = "output '" + target + "' is a folder, not a file name";
        return -1;
    }
    std::string pattern = (slash == std::string::npos ? "" : dir) + "." + base + ".tmp-XXXXXX";
    // mkstemp writes the chosen name over the X's, so it needs a writable, zero-ended copy.
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    const int fd = ::mkstemp(name.data());
    if (fd < 0) {
        error = "cannot create a file in '" + dir + "': " + std::strerror(errno);
        return -1;
    }
    // mkstemp makes the file private (0600); the output gets the mode any
    // new file gets, 0666 less the umask, as a shell redirection gives it.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(fd, 0666 & ~mask);
    temp_ = name.data();
    return fd;
}

bool PendingOutput::open(const std::string& target, SF_INFO& info, std::string& error) {
    const int fd = createTemp(target, error);
    if (fd < 0) return false;
    file_ = sf_open_fd(fd, SFM_WRITE, &info, SF_TRUE);
    if (!file_) {
        error = std::string("cannot write '") + target + "': " + sf_strerror(nullptr);
        ::close(fd);
        discard();
        return false;
    }
    // A peak chunk carries the time of writing: without it the same render
    // gives the same bytes every time.
    sf_command(file_, SFC_SET_ADD_PEAK_CHUNK, nullptr, SF_FALSE);
    return true;
}

bool PendingOutput::openBytes(const std::string& target, std::string& error) {
    fd_ = createTemp(target, error);
    return fd_ >= 0;
}

// A single write may take fewer bytes than asked: if it takes 6 of 10, the loop goes on with the
// last 4. A return of 0 sets no errno, so it is reported as EIO.
bool PendingOutput::writeBytes(const void* data, size_t size, std::string& error) {
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = ::write(fd_, p, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            error = "writing '" + target_ + "' failed: " + std::strerror(n < 0 ? errno : EIO);
            return false;
        }
        p += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

bool PendingOutput::write(const float* interleaved, sf_count_t frames, std::string& error) {
    if (sf_writef_float(file_, interleaved, frames) != frames) {
        error = "writing '" + target_ + "' failed: " + sf_strerror(file_);
        return false;
    }
    return true;
}

// Closing comes before the rename because a write error may show only then, and the old target
// must survive it. The closed member is reset before the result is checked, so discard does not
// close it twice.
bool PendingOutput::commit(std::string& error) {
    if (fd_ >= 0) {
        const int rc = ::close(fd_);
        fd_ = -1;
        if (rc != 0) {
            error = "finishing '" + target_ + "' failed: " + std::strerror(errno);
            discard();
            return false;
        }
    } else {
        const int rc = sf_close(file_);
        file_ = nullptr;
        if (rc != 0) {
            error = "finishing '" + target_ + "' failed: " + sf_error_number(rc);
            discard();
            return false;
        }
    }
    if (std::rename(temp_.c_str(), target_.c_str()) != 0) {
        error = "cannot rename the finished file to '" + target_ + "': " + std::strerror(errno);
        discard();
        return false;
    }
    temp_.clear();
    return true;
}

// At least two buffers are made each way, so run can read outputs_[0] even when the plug-in has no
// outputs. The pointers are taken once, so the vectors must not be resized later.
BlockRunner::BlockRunner(Instance& plugin, int32_t blockSize, bool accumulate)
    : plugin_(plugin), blockSize_(blockSize), accumulate_(accumulate) {
    const int nIn = std::max(plugin.numInputs(), 2);
    const int nOut = std::max(plugin.numOutputs(), 2);
    inputs_.assign(nIn, std::vector<float>(blockSize, 0.0f));
    outputs_.assign(nOut, std::vector<float>(blockSize, 0.0f));
    for (auto& v : inputs_) inPtrs_.push_back(v.data());
    for (auto& v : outputs_) outPtrs_.push_back(v.data());
}

// frames must not exceed blockSize. A single input channel feeds every plug-in input; with two
// channels and four inputs, the last two get silence. With fewer than two outputs, both sides get
// the first buffer.
void BlockRunner::run(const float* const* in, int channels, float* outL, float* outR,
                      int32_t frames) {
    for (int c = 0; c < static_cast<int>(inputs_.size()); ++c) {
        float* dst = inputs_[c].data();
        const int source = channels == 1 ? 0 : c;
        if (source < channels)
            std::copy(in[source], in[source] + frames, dst);
        else
            std::fill(dst, dst + frames, 0.0f);
    }
    if (accumulate_) {
        for (auto& v : outputs_) std::fill(v.begin(), v.begin() + frames, 0.0f);
        plugin_.processAdding(inPtrs_.data(), outPtrs_.data(), frames);
    } else {
        plugin_.processReplacing(inPtrs_.data(), outPtrs_.data(), frames);
    }
    const float* l = outputs_[0].data();
    const float* r = plugin_.numOutputs() >= 2 ? outputs_[1].data() : l;
    std::copy(l, l + frames, outL);
    std::copy(r, r + frames, outR);
}

// r must be at least as long as l. The rms covers both channels: l = {0.5, 0.5} and r = {0, 0}
// give a sum of 0.5 over 4 samples, so about 0.354, with a peak of 0.5.
Levels measure(const std::vector<float>& l, const std::vector<float>& r) {
    Levels m;
    double sum = 0;
    for (size_t i = 0; i < l.size(); ++i) {
        m.peak = std::max({m.peak, std::fabs(static_cast<double>(l[i])), std::fabs(static_cast<double>(r[i]))});
        sum += static_cast<double>(l[i]) * l[i] + static_cast<double>(r[i]) * r[i];
    }
    if (!l.empty()) m.rms = std::sqrt(sum / (2.0 * static_cast<double>(l.size())));
    return m;
}

}  // namespace plughost
