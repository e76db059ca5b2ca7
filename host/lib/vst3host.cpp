/*
 * Loads a VST 3 module and drives it as a Linux host would. build() opens the library, makes the
 * component, processor and controller, connects them and reads the parameters; start() then has to
 * succeed before process() or flush(), which both go through run(). Values set on the
 * user-interface side wait in one atomic slot for each parameter, and run() moves them into queues
 * made beforehand, so the audio thread takes no lock in this code. The plug-in calls back through
 * the objects nested in Plugin::Host, which record edits, restarts and resizes in the Plugin.
 * unload() takes everything down in reverse and also cleans up after a failed build.
 */
#include "vst3host.h"

#include "vst3/message.h"

#include <dlfcn.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/utsname.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

namespace vst3host {

using namespace vst3;

// --- Text --------------------------------------------------------------------

std::string utf8(const char16_t* text, size_t maxUnits) {
    // Reads up to a zero unit or maxUnits, whichever comes first, so a full 128-unit array without
    // a terminator is read no further than its end. Null gives an empty string.
    std::string out;
    if (!text) return out;
    // Appends one code point in the shortest UTF-8 form. U+00E9 takes the two-byte branch: 0xE9 >>
    // 6 is 3, giving 0xC3, and the low six bits 0x29 give 0xA9.
    auto put = [&out](uint32_t c) {
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    };
    for (size_t i = 0; i < maxUnits && text[i]; ++i) {
        const uint32_t u = text[i];
        // A high surrogate joins with the next unit only when that unit is within maxUnits and is
        // a low surrogate. D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600; the extra ++i
        // then skips the second half.
        if (u >= 0xD800 && u < 0xDC00 && i + 1 < maxUnits && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000) {
            put(0x10000 + ((u - 0xD800) << 10) + (static_cast<uint32_t>(text[i + 1]) - 0xDC00));
            ++i;
        } else if (u >= 0xD800 && u < 0xE000) {
            // A surrogate without its partner becomes the replacement character, so the result
            // stays valid UTF-8 and the text after it is kept.
            put(0xFFFD);
        } else {
            put(u);
        }
    }
    return out;
}

// Converts until the text ends, a sequence is malformed or the room runs out. In the last two
// cases the part converted so far stays in `out`, terminated, and the result is false. With a null
// `out` or no capacity nothing is written, not even the terminator.
bool utf16(const std::string& text, char16_t* out, size_t capacity) {
    if (!out || capacity == 0) return false;
    size_t n = 0;
    bool whole = true;
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    const size_t len = text.size();
    for (size_t i = 0; i < len;) {
        uint32_t c = s[i];
        size_t extra = 0;
        // The lead byte sets how many continuation bytes follow and leaves its payload bits in c.
        // ASCII needs neither step, hence the empty branch; a stray continuation byte (0x80 to
        // 0xBF) matches no pattern and ends the conversion.
        if (c < 0x80) {
        } else if ((c & 0xE0) == 0xC0) {
            c &= 0x1F;
            extra = 1;
        } else if ((c & 0xF0) == 0xE0) {
            c &= 0x0F;
            extra = 2;
        } else if ((c & 0xF8) == 0xF0) {
            c &= 0x07;
            extra = 3;
        } else {
            whole = false;
            break;
        }
        // The last continuation byte sits at i + extra and must lie inside the text, or the loop
        // below would read past it. A two-byte lead as the final byte of a 1-byte text gives 0 + 1
        // >= 1 and stops.
        if (extra > 0 && i + extra >= len) {
            whole = false;
            break;
        }
        bool bad = false;
        for (size_t k = 1; k <= extra; ++k) {
            if ((s[i + k] & 0xC0) != 0x80) bad = true;
            c = (c << 6) | (s[i + k] & 0x3F);
        }
        if (bad || c > 0x10FFFF || (c >= 0xD800 && c < 0xE000)) {
            whole = false;
            break;
        }
        const size_t units = c >= 0x10000 ? 2 : 1;
        // The 1 keeps room for the terminator. With capacity 4 and n = 2 a surrogate pair would
        // need 5 units, so it is left out whole and never split.
        if (n + units + 1 > capacity) {
            whole = false;
            break;
        }
        if (units == 2) {
            out[n++] = static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
            out[n++] = static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            out[n++] = static_cast<char16_t>(c);
        }
        i += extra + 1;
    }
    out[n] = 0;
    return whole;
}

// Gives 32 upper-case digits in the bytes' own order. The cast to unsigned matters: a byte above
// 127 held in a signed char would otherwise shift to a negative index into the digits.
std::string hexId(const char* bytes16) {
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    for (int i = 0; i < 16; ++i) {
        const auto b = static_cast<unsigned char>(bytes16[i]);
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

namespace {

// A null identifier matches nothing, so a query with one falls through to kNoInterface.
bool sameIid(const char* a, const Uid& b) { return a && b.is(a); }

// --- Messages between the halves ----------------------------------------------

// The context's createInstance makes the suite's own message and attribute
// list objects (vst3/message.h); one half fills a message and hands it to
// the other's notify, and the sender releases it.

// --- Parameter queues, made once ---------------------------------------------

// One parameter's points of a block. The host fills the input queues and
// the processor reads them, and adds to the output queues, inside process
// on the audio thread: nothing here allocates or locks.
class ParamQueue final : public IParamValueQueue {
public:
    tresult queryInterface(const char* iid, void** obj) override {
        if (!obj) return kInvalidArgument;
        if (sameIid(iid, kFUnknownIid) || sameIid(iid, kIParamValueQueueIid)) {
            *obj = static_cast<IParamValueQueue*>(this);
            return kResultOk;
        }
        *obj = nullptr;
        return kNoInterface;
    }
    // The host owns this object and its references are not counted: release() deletes nothing, and
    // a pointer the plug-in keeps does not extend its life. The other host objects here that
    // return 1 work the same way.
    uint32_t addRef() override { return 1; }
    uint32_t release() override { return 1; }
    ParamID getParameterId() override { return id; }
    int32_t getPointCount() override { return count; }
    tresult getPoint(int32_t index, int32_t& sampleOffset, ParamValue& value) override {
        if (index < 0 || index >= count) return kInvalidArgument;
        sampleOffset = points[index].offset;
        value = points[index].value;
        return kResultOk;
    }
    // The plug-in's side (output changes): appended as given.
    tresult addPoint(int32_t sampleOffset, ParamValue value, int32_t& index) override {
        // A full queue refuses the point and leaves `index` as it was; the points already taken
        // stay.
        if (count >= Plugin::kMaxPointsPerQueue) return kResultFalse;
        points[count] = {sampleOffset, value};
        index = count++;
        return kResultOk;
    }
    // The host's side: kept sorted by offset, points at one offset in the
    // order they came.
    bool insertSorted(int32_t offset, double value) {
        if (count >= Plugin::kMaxPointsPerQueue) return false;
        // Shifts later points up by one until the place is free. Inserting offset 32 into 0, 64,
        // 64 moves both 64s. The comparison is strict, so a new point at an equal offset lands
        // after the older ones and is the one that holds in the end.
        int32_t at = count;
        while (at > 0 && points[at - 1].offset > offset) {
            points[at] = points[at - 1];
            --at;
        }
        points[at] = {offset, value};
        ++count;
        return true;
    }

    struct Point {
        int32_t offset;
        double value;
    };
    ParamID id = 0;
    int32_t count = 0;
    // Fixed storage inside the object, so that adding points touches no heap. Only the first
    // `count` entries mean anything; the rest may hold points of earlier blocks.
    Point points[Plugin::kMaxPointsPerQueue];
};

// A block's queues, a fixed number made at load; the processor calls it
// inside process on the audio thread (no allocation, no lock).
class ParamChanges final : public IParameterChanges {
public:
    // The vector gets its full size here and does not grow afterwards, so pointers to its queues
    // stay valid for as long as this object lives.
    explicit ParamChanges(size_t capacity) : queues_(capacity) {}
    tresult queryInterface(const char* iid, void** obj) override {
        if (!obj) return kInvalidArgument;
        if (sameIid(iid, kFUnknownIid) || sameIid(iid, kIParameterChangesIid)) {
            *obj = static_cast<IParameterChanges*>(this);
            return kResultOk;
        }
        *obj = nullptr;
        return kNoInterface;
    }
    uint32_t addRef() override { return 1; }
    uint32_t release() override { return 1; }
    int32_t getParameterCount() override { return used_; }
    IParamValueQueue* getParameterData(int32_t index) override {
        return index >= 0 && index < used_ ? &queues_[static_cast<size_t>(index)] : nullptr;
    }
    // The plug-in's way in for output changes. Asking twice for one ID in a block gives the same
    // queue, and null comes back with `index` untouched once all queues are taken.
    IParamValueQueue* addParameterData(const ParamID& id, int32_t& index) override {
        ParamQueue* q = queueOf(id, &index);
        return q;
    }

    // Only the number in use is reset. The queues keep their old ID and points until queueOf()
    // takes them again and sets their count to 0.
    void clear() { used_ = 0; }
    // The queue of `id`, taken when it has none yet; null when all are used.
    ParamQueue* queueOf(ParamID id, int32_t* index = nullptr) {
        // A linear search over the queues in use, which keeps at most one queue per ID in a block.
        // That is what lets pending values and the block's own changes for one parameter merge
        // into a single sorted list.
        for (int32_t i = 0; i < used_; ++i)
            if (queues_[static_cast<size_t>(i)].id == id) {
                if (index) *index = i;
                return &queues_[static_cast<size_t>(i)];
            }
        if (static_cast<size_t>(used_) >= queues_.size()) return nullptr;
        ParamQueue& q = queues_[static_cast<size_t>(used_)];
        q.id = id;
        q.count = 0;
        if (index) *index = used_;
        ++used_;
        return &q;
    }
    // Without a range check: the caller keeps i between 0 and getParameterCount() - 1.
    ParamQueue& at(int32_t i) { return queues_[static_cast<size_t>(i)]; }

private:
    std::vector<ParamQueue> queues_;
    int32_t used_ = 0;
};

// Milliseconds on the steady clock, so that a change of the system time neither fires nor delays a
// timer. The values are good only for differences and comparison.
int64_t nowOnClock() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

bool isDirectory(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool exists(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

std::string result(tresult r) { return "result " + std::to_string(r); }

}  // namespace

// --- MemoryStream ------------------------------------------------------------

MemoryStream::MemoryStream(std::vector<uint8_t> bytes, int64_t position)
    : bytes_(std::move(bytes)),
      position_(std::clamp<int64_t>(position, 0, static_cast<int64_t>(bytes_.size()))),
      start_(static_cast<size_t>(position_)) {}

// The stream starts at the end of `prefix` filler bytes, as if the state followed other data in a
// larger file. A plug-in that seeks to absolute 0 instead of to where it started then lands in the
// filler, and written() still returns only what lies behind it.
MemoryStream MemoryStream::withPrefix(size_t prefix) {
    std::vector<uint8_t> head(prefix);
    // Something that is no plug-in's record, as a container's header is.
    for (size_t i = 0; i < prefix; ++i) head[i] = static_cast<uint8_t>(0xA5 ^ i);
    return MemoryStream(std::move(head), static_cast<int64_t>(prefix));
}

tresult MemoryStream::queryInterface(const char* iid, void** obj) {
    if (!obj) return kInvalidArgument;
    if (sameIid(iid, kFUnknownIid) || sameIid(iid, kIBStreamIid)) {
        *obj = static_cast<IBStream*>(this);
        return kResultOk;
    }
    *obj = nullptr;
    return kNoInterface;
}

tresult MemoryStream::read(void* buffer, int32_t numBytes, int32_t* numBytesRead) {
    ++calls;
    if (numBytesRead) *numBytesRead = 0;
    if (numBytes < 0 || (!buffer && numBytes > 0)) return kInvalidArgument;
    // A request past the end is cut short and still succeeds: 4 bytes asked at position 8 of 10
    // give 2, and at the end 0. The caller has to look at numBytesRead to notice.
    const int64_t left = static_cast<int64_t>(bytes_.size()) - position_;
    const int32_t n = static_cast<int32_t>(std::min<int64_t>(numBytes, std::max<int64_t>(left, 0)));
    if (n > 0) std::memcpy(buffer, bytes_.data() + position_, static_cast<size_t>(n));
    position_ += n;
    if (numBytesRead) *numBytesRead = n;
    return kResultOk;
}

tresult MemoryStream::write(void* buffer, int32_t numBytes, int32_t* numBytesWritten) {
    ++calls;
    if (numBytesWritten) *numBytesWritten = 0;
    if (numBytes < 0 || (!buffer && numBytes > 0)) return kInvalidArgument;
    // Writes over what is there and grows the data only where needed: 4 bytes at position 8 of 10
    // replace two and add two, for a size of 12. The resize has to come before the copy, since it
    // may move the storage.
    const size_t end = static_cast<size_t>(position_) + static_cast<size_t>(numBytes);
    if (end > bytes_.size()) bytes_.resize(end);
    if (numBytes > 0) std::memcpy(bytes_.data() + position_, buffer, static_cast<size_t>(numBytes));
    position_ = static_cast<int64_t>(end);
    if (numBytesWritten) *numBytesWritten = numBytes;
    return kResultOk;
}

tresult MemoryStream::seek(int64_t pos, int32_t mode, int64_t* result) {
    ++calls;
    int64_t base = 0;
    if (mode == kIBSeekCur)
        base = position_;
    else if (mode == kIBSeekEnd)
        base = static_cast<int64_t>(bytes_.size());
    else if (mode != kIBSeekSet)
        return kInvalidArgument;
    // The target comes from the chosen base: -4 from the end of 10 bytes is 6. It is noted in
    // lowestSeek before the range check, so that a refused negative target is recorded too.
    const int64_t to = base + pos;
    lowestSeek = std::min(lowestSeek, to);
    // The end itself is a valid position, anything beyond it is not: a seek does not grow the
    // stream. A refused seek leaves the position and `result` unchanged.
    if (to < 0 || to > static_cast<int64_t>(bytes_.size())) return kResultFalse;
    position_ = to;
    if (result) *result = to;
    return kResultOk;
}

tresult MemoryStream::tell(int64_t* pos) {
    ++calls;
    if (!pos) return kInvalidArgument;
    *pos = position_;
    return kResultOk;
}

std::vector<uint8_t> MemoryStream::written() const {
    // Leaves out everything before the position the stream was made with, which is how the filler
    // of withPrefix() stays out of a saved state. The std::min keeps the range valid should the
    // data be shorter than that.
    return std::vector<uint8_t>(bytes_.begin() + static_cast<long>(std::min(start_, bytes_.size())), bytes_.end());
}

// --- RunLoop -------------------------------------------------------------------

tresult RunLoop::queryInterface(const char* iid, void** obj) {
    if (!obj) return kInvalidArgument;
    if (sameIid(iid, kFUnknownIid) || sameIid(iid, kIRunLoopIid)) {
        *obj = static_cast<IRunLoop*>(this);
        return kResultOk;
    }
    *obj = nullptr;
    return kNoInterface;
}

tresult RunLoop::registerEventHandler(IEventHandler* handler, int fd) {
    if (!handler || fd < 0) return kInvalidArgument;
    // One handler per descriptor, while one handler may serve several descriptors.
    for (const Handler& h : handlers_)
        if (h.fd == fd) return kInvalidArgument;
    handlers_.push_back({handler, fd});
    return kResultOk;
}

tresult RunLoop::unregisterEventHandler(IEventHandler* handler) {
    const size_t before = handlers_.size();
    // Removes the handler with every descriptor it was registered for. kInvalidArgument means that
    // it was not registered at all.
    handlers_.erase(std::remove_if(handlers_.begin(), handlers_.end(),
                                   [handler](const Handler& h) { return h.handler == handler; }),
                    handlers_.end());
    return handlers_.size() < before ? kResultOk : kInvalidArgument;
}

tresult RunLoop::registerTimer(ITimerHandler* handler, uint64_t milliseconds) {
    if (!handler || milliseconds == 0) return kInvalidArgument;
    // The time of registration counts as the last call, so the first onTimer comes after one full
    // interval. An interval of 0 is refused above, because such a timer would be due at every
    // pump.
    timers_.push_back({handler, milliseconds, nowOnClock()});
    return kResultOk;
}

tresult RunLoop::unregisterTimer(ITimerHandler* handler) {
    const size_t before = timers_.size();
    timers_.erase(std::remove_if(timers_.begin(), timers_.end(),
                                 [handler](const Timer& t) { return t.handler == handler; }),
                  timers_.end());
    return timers_.size() < before ? kResultOk : kInvalidArgument;
}

int64_t RunLoop::nowMs() { return nowOnClock(); }

// One round of the loop: waits for descriptors, then runs the timers that are due, and returns the
// number of callbacks made.
int RunLoop::pump(int waitMs) {
    // Wait no longer than until the first timer is due.
    int64_t until = nowOnClock() + std::max(waitMs, 0);
    // With now = 1010, waitMs = 100 and a 16 ms timer last run at 1000, `until` drops from 1110 to
    // 1016 and the wait is 6 ms. An overdue timer gives a negative difference, which the next line
    // turns into no wait.
    for (const Timer& t : timers_) until = std::min(until, t.last + static_cast<int64_t>(t.interval));
    const int wait = static_cast<int>(std::max<int64_t>(until - nowOnClock(), 0));
    int ran = 0;
    if (handlers_.empty()) {
        // pollHandlers() returns at once when nothing is registered, so the wait has to happen
        // here or a caller's loop would spin.
        if (wait > 0) std::this_thread::sleep_for(std::chrono::milliseconds(wait));
    } else {
        ran += pollHandlers(wait);
    }
    return ran + runTimers(nowOnClock());
}

// Timers are judged against the `now` given, so a caller can move their time on without waiting
// for it. waitMs is still real time spent in poll, and the timers do not shorten it.
int RunLoop::pumpAt(int64_t now, int waitMs) { return pollHandlers(waitMs) + runTimers(now); }

int RunLoop::pollHandlers(int waitMs) {
    if (handlers_.empty()) return 0;
    std::vector<pollfd> fds;
    for (const Handler& h : handlers_) fds.push_back({h.fd, POLLIN, 0});
    // A timeout and a failed or interrupted poll look alike to the caller: no handler runs in this
    // round.
    if (::poll(fds.data(), fds.size(), std::max(waitMs, 0)) <= 0) return 0;
    // A snapshot: handlers may unregister themselves and others.
    const std::vector<Handler> snapshot = handlers_;
    int ran = 0;
    for (size_t i = 0; i < fds.size(); ++i) {
        // Errors and hang-ups are passed on as well, so that a handler hears of a closed
        // connection instead of poll waking again and again for nothing.
        if (!(fds[i].revents & (POLLIN | POLLERR | POLLHUP))) continue;
        // fds and snapshot have the same order, so index i means the same entry in both. The live
        // list is asked again before each call, because an earlier callback may have unregistered
        // this handler and its object may be gone.
        const bool still = std::any_of(handlers_.begin(), handlers_.end(), [&](const Handler& h) {
            return h.handler == snapshot[i].handler && h.fd == snapshot[i].fd;
        });
        if (!still) continue;
        snapshot[i].handler->onFDIsSet(snapshot[i].fd);
        ++handlerCalls;
        ++ran;
    }
    return ran;
}

int RunLoop::runTimers(int64_t now) {
    // A snapshot: timers may unregister themselves and others.
    const std::vector<Timer> snapshot = timers_;
    int ran = 0;
    for (const Timer& t : snapshot) {
        if (now - t.last < static_cast<int64_t>(t.interval)) continue;
        // Finds the live entry by all three fields. A timer that an earlier callback removed is
        // not found, and one that has run since the snapshot was taken no longer matches on
        // `last`.
        auto it = std::find_if(timers_.begin(), timers_.end(), [&](const Timer& x) {
            return x.handler == t.handler && x.interval == t.interval && x.last == t.last;
        });
        if (it == timers_.end()) continue;  // unregistered by a callback before it
        // Set before the callback for two reasons: onTimer may change timers_ and leave `it`
        // dangling, and a pump from inside the callback must not find this timer still due. Missed
        // periods are not made up: a 16 ms timer last run at 100 and served at 150 runs once and
        // is next due at 166.
        it->last = now;
        t.handler->onTimer();
        ++timerCalls;
        ++ran;
    }
    return ran;
}

// --- The host's objects ----------------------------------------------------------

class Plugin::Host {
public:
    explicit Host(Plugin& owner) : owner_(owner) {}

    // The context both halves are initialized with: IHostApplication. The
    // halves call it from initialize on, on the user-interface thread (the
    // controller also when its editor sends a message): getName, and
    // createInstance of messages and attribute lists, which allocates.
    class Context final : public IHostApplication {
    public:
        explicit Context(Host& h) : host(h) {}
        tresult queryInterface(const char* iid, void** obj) override {
            if (!obj) return kInvalidArgument;
            if (sameIid(iid, kFUnknownIid) || sameIid(iid, kIHostApplicationIid)) {
                *obj = static_cast<IHostApplication*>(this);
                return kResultOk;
            }
            // Offered only with this option, so that a plug-in can also be run under a host whose
            // context has no run loop. The pointer is to another object, so asking it for
            // IHostApplication does not lead back here.
            if (sameIid(iid, kIRunLoopIid) && host.owner_.options_.runLoopInFactoryContext) {
                *obj = static_cast<IRunLoop*>(&host.owner_.runLoop_);
                return kResultOk;
            }
            *obj = nullptr;
            return kNoInterface;
        }
        uint32_t addRef() override { return 1; }
        uint32_t release() override { return 1; }
        tresult getName(TChar* name) override {
            if (!name) return kInvalidArgument;
            // The name is cut to 127 units and a terminator to fit the caller's 128-unit array; a
            // cut name still counts as success.
            utf16(host.owner_.options_.hostName, name, 128);
            return kResultOk;
        }
        tresult createInstance(char* cid, char* iid, void** obj) override {
            if (!obj) return kInvalidArgument;
            *obj = nullptr;
            // Both identifiers have to name the same interface. The object goes to the plug-in,
            // which releases it; the host keeps no pointer and only counts the messages made.
            if (sameIid(cid, kIMessageIid) && sameIid(iid, kIMessageIid)) {
                Message* m = Message::make();
                if (!m) return kOutOfMemory;
                *obj = static_cast<IMessage*>(m);
                ++host.messages;
                return kResultOk;
            }
            if (sameIid(cid, kIAttributeListIid) && sameIid(iid, kIAttributeListIid)) {
                // The nothrow form turns a lack of memory into a result code, so no exception from
                // this allocation crosses into the plug-in's module.
                auto* list = new (std::nothrow) AttributeList;
                if (!list) return kOutOfMemory;
                *obj = static_cast<IAttributeList*>(list);
                return kResultOk;
            }
            return kNoInterface;
        }
        Host& host;
    };

    // The component handler: IComponentHandler, IComponentHandler2 and
    // IUnitHandler, as Ardour's answers. The controller calls it on the
    // user-interface thread (its editor's gestures, restart requests); it
    // records under a lock, so it is no place for the audio thread.
    class Handler final : public IComponentHandler {
    public:
        explicit Handler(Host& h) : host(h) {}
        tresult queryInterface(const char* iid, void** obj) override {
            if (!obj) return kInvalidArgument;
            if (sameIid(iid, kFUnknownIid) || sameIid(iid, kIComponentHandlerIid)) {
                *obj = static_cast<IComponentHandler*>(this);
                return kResultOk;
            }
            if (sameIid(iid, kIComponentHandler2Iid)) {
                *obj = static_cast<IComponentHandler2*>(&host.handler2);
                return kResultOk;
            }
            if (sameIid(iid, kIUnitHandlerIid)) {
                *obj = static_cast<IUnitHandler*>(&host.unitHandler);
                return kResultOk;
            }
            *obj = nullptr;
            return kNoInterface;
        }
        uint32_t addRef() override { return 1; }
        uint32_t release() override { return 1; }
        tresult beginEdit(ParamID id) override { return record({Edit::Begin, id, 0.0}); }
        tresult performEdit(ParamID id, ParamValue v) override {
            // With forwardEdits a gesture in the editor reaches the processor as it would in a
            // real host: the value goes into the parameter's pending slot and the next run()
            // delivers it at offset 0. An ID without a slot is still recorded, but not forwarded.
            if (host.owner_.options_.forwardEdits) host.owner_.takePending(host.owner_.indexOf(id), v);
            return record({Edit::Perform, id, v});
        }
        tresult endEdit(ParamID id) override { return record({Edit::End, id, 0.0}); }
        // Only notes the flags. Nothing is restarted or read again here; whoever reads
        // restartFlags() has to act on them, for example with refreshParameters().
        tresult restartComponent(int32_t flags) override {
            std::lock_guard<std::mutex> hold(host.owner_.recordLock_);
            host.owner_.restarts_.push_back(flags);
            return kResultOk;
        }
        tresult record(const Edit& e) {
            // The same lock guards edits(), clearEdits() and restartFlags(), so another thread can
            // read the records while the editor is adding to them.
            std::lock_guard<std::mutex> hold(host.owner_.recordLock_);
            host.owner_.edits_.push_back(e);
            return kResultOk;
        }
        Host& host;
    };

    class Handler2 final : public IComponentHandler2 {
    public:
        explicit Handler2(Host& h) : host(h) {}
        // Passes the query to the main handler, so that all three interfaces answer as one object:
        // asking any of them for kFUnknownIid gives the same pointer.
        tresult queryInterface(const char* iid, void** obj) override { return host.handler.queryInterface(iid, obj); }
        uint32_t addRef() override { return 1; }
        uint32_t release() override { return 1; }
        tresult setDirty(TBool state) override {
            // Counts the calls that set the state; clearing it is accepted without effect.
            if (state) host.owner_.dirty_.fetch_add(1);
            return kResultOk;
        }
        tresult requestOpenEditor(FIDString) override { return kNotImplemented; }
        tresult startGroupEdit() override { return kResultOk; }
        tresult finishGroupEdit() override { return kResultOk; }
        Host& host;
    };

    class UnitHandler final : public IUnitHandler {
    public:
        explicit UnitHandler(Host& h) : host(h) {}
        tresult queryInterface(const char* iid, void** obj) override { return host.handler.queryInterface(iid, obj); }
        uint32_t addRef() override { return 1; }
        uint32_t release() override { return 1; }
        tresult notifyUnitSelection(UnitID) override { return kResultOk; }
        tresult notifyProgramListChange(ProgramListID, int32_t) override { return kResultOk; }
        Host& host;
    };

    // The editor's frame: resizeView answered as Ardour does (onSize in
    // the same call), and the run loop through queryInterface. The view
    // calls it on the user-interface thread.
    class Frame final : public IPlugFrame {
    public:
        explicit Frame(Host& h) : host(h) {}
        tresult queryInterface(const char* iid, void** obj) override {
            if (!obj) return kInvalidArgument;
            if (sameIid(iid, kFUnknownIid) || sameIid(iid, kIPlugFrameIid)) {
                *obj = static_cast<IPlugFrame*>(this);
                return kResultOk;
            }
            if (sameIid(iid, kIRunLoopIid) && host.owner_.options_.runLoopInFrame) {
                *obj = static_cast<IRunLoop*>(&host.owner_.runLoop_);
                return kResultOk;
            }
            *obj = nullptr;
            return kNoInterface;
        }
        uint32_t addRef() override { return 1; }
        uint32_t release() override { return 1; }
        tresult resizeView(IPlugView* view, ViewRect* newSize) override {
            if (!view || !newSize) return kInvalidArgument;
            // Records the request and then calls the view back before returning, so the plug-in's
            // onSize runs inside its own resizeView call. Width and height are differences of the
            // edges: left 10 and right 410 give 400.
            ++host.owner_.resizeRequests_;
            host.owner_.resizedWidth_ = newSize->right - newSize->left;
            host.owner_.resizedHeight_ = newSize->bottom - newSize->top;
            return view->onSize(newSize);
        }
        Host& host;
    };

    // The nested objects all reach the plug-in's records through this reference, and the plug-in
    // holds their addresses, so neither the Plugin nor its Host may move in memory while the
    // module is loaded.
    Plugin& owner_;
    Context context{*this};
    Handler handler{*this};
    Handler2 handler2{*this};
    UnitHandler unitHandler{*this};
    Frame frame{*this};
    // Null until refreshParameters() makes them, sized for the parameters of that moment.
    std::unique_ptr<ParamChanges> input, output;
    // Carries the transport from block to block: start() resets it and run() moves the sample
    // positions on.
    ProcessContext processContext{};
    float* none[1] = {nullptr};
    std::atomic<long> messages{0};
};

// --- Plugin ----------------------------------------------------------------------

Plugin::Plugin() : host_(new Host(*this)) {}

Plugin::~Plugin() { unload(); }

// Turns what the user gave into the path of the shared library. A file is taken as it is; a bundle
// /x/Foo.vst3/ on x86_64 gives /x/Foo.vst3/Contents/x86_64-linux/Foo.so. An empty result means
// failure, with the reason in `error`.
std::string Plugin::libraryOf(const std::string& given, std::string& error) {
    std::string path = given;
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    if (!exists(path)) {
        error = "cannot load " + given + ": no such file or folder";
        return "";
    }
    if (!isDirectory(path)) return path;
    const size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? path : path.substr(slash + 1);
    const std::string ext = ".vst3";
    // The comparison is <= so that a folder called just ".vst3" is refused too: it would leave an
    // empty library name.
    if (folder.size() <= ext.size() || folder.compare(folder.size() - ext.size(), ext.size(), ext) != 0) {
        error = given + " is a folder but not a VST 3 bundle (Name.vst3)";
        return "";
    }
    utsname u{};
    uname(&u);
    const std::string arch = std::string(u.machine) + "-linux";
    const std::string base = folder.substr(0, folder.size() - ext.size());
    const std::string lib = path + "/Contents/" + arch + "/" + base + ".so";
    if (!exists(lib)) {
        error = given + " is a VST 3 bundle without a library for " + arch + " (Contents/" + arch + "/" + base + ".so)";
        return "";
    }
    return lib;
}

std::unique_ptr<Plugin> Plugin::load(const std::string& path, std::string& error) {
    return load(path, error, Options());
}

std::unique_ptr<Plugin> Plugin::load(const std::string& path, std::string& error, const Options& options) {
    const std::string lib = libraryOf(path, error);
    if (lib.empty()) return nullptr;
    std::unique_ptr<Plugin> p(new Plugin());
    // The options have to be in place before build(), which reads them to decide on the run loop
    // and the connection.
    p->options_ = options;
    p->path_ = path;
    p->library_ = lib;
    if (!p->build(lib, error)) return nullptr;
    return p;
}

// Each thing obtained is stored in its member at once, so that `fail` can leave the clean-up to
// unload() whatever step was reached. The order is fixed by need: module entry, factory,
// component, processor, controller, connection, parameters, first state.
bool Plugin::build(const std::string& lib, std::string& error) {
    const std::string& name = path_;
    auto fail = [&](const std::string& why) {
        error = name + ": " + why;
        unload();
        return false;
    };
    // dlopen searches the library path for a bare name; a file given is always a path.
    const std::string file = lib.find('/') == std::string::npos ? "./" + lib : lib;
    // RTLD_NOW makes an unresolved symbol fail here with a message instead of in the middle of a
    // block; RTLD_LOCAL keeps the module's symbols from serving libraries loaded later.
    handle_ = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle_) {
        const char* why = dlerror();
        error = "cannot load " + name + ": " + (why ? why : "unknown error");
        return false;
    }
    using GetFactory = IPluginFactory* (*)();
    using Entry = bool (*)(void*);
    using Exit = bool (*)();
    auto getFactory = reinterpret_cast<GetFactory>(dlsym(handle_, "GetPluginFactory"));
    auto entry = reinterpret_cast<Entry>(dlsym(handle_, "ModuleEntry"));
    auto moduleExit = reinterpret_cast<Exit>(dlsym(handle_, "ModuleExit"));
    if (!getFactory) return fail("not a VST 3 plug-in (no GetPluginFactory)");
    if (!entry || !moduleExit) return fail("no ModuleEntry or ModuleExit, which Linux hosts require");
    if (!entry(handle_)) return fail("ModuleEntry refused to initialize the module");
    // Set only after ModuleEntry succeeded, so that unload() calls ModuleExit for a module that
    // was really entered and not for one that refused.
    entered_ = true;
    factory_ = getFactory();
    if (!factory_) return fail("GetPluginFactory gave no factory");
    // Given before any instance is created, so that the plug-in can already find the run loop when
    // its component is made. A factory without IPluginFactory3 is accepted and simply gets no
    // context.
    if (options_.runLoopInFactoryContext) {
        void* f3 = nullptr;
        if (factory_->queryInterface(kIPluginFactory3Iid.data(), &f3) == kResultOk && f3) {
            static_cast<IPluginFactory3*>(f3)->setHostContext(&host_->context);
            static_cast<IPluginFactory3*>(f3)->release();
        }
    }

    PFactoryInfo fi{};
    if (factory_->getFactoryInfo(&fi) != kResultOk) return fail("getFactoryInfo failed");
    // The factory's text fields are fixed arrays that may be filled to the last byte, so the
    // length is bounded by the array and not by a terminator. The class fields below are read the
    // same way.
    identity_.vendor = std::string(fi.vendor, strnlen(fi.vendor, sizeof fi.vendor));
    identity_.url = std::string(fi.url, strnlen(fi.url, sizeof fi.url));
    identity_.email = std::string(fi.email, strnlen(fi.email, sizeof fi.email));
    identity_.factoryFlags = fi.flags;
    identity_.classCount = factory_->countClasses();

    IPluginFactory2* f2 = nullptr;
    if (factory_->queryInterface(kIPluginFactory2Iid.data(), reinterpret_cast<void**>(&f2)) != kResultOk) f2 = nullptr;
    int32_t index = -1;
    PClassInfo ci{};
    // The first audio class wins and later ones are ignored. A class whose info cannot be read is
    // skipped without failing the load.
    for (int32_t i = 0; i < identity_.classCount; ++i) {
        PClassInfo c{};
        if (factory_->getClassInfo(i, &c) != kResultOk) continue;
        if (std::string(c.category, strnlen(c.category, sizeof c.category)) == kVstAudioEffectClass) {
            index = i;
            ci = c;
            break;
        }
    }
    if (index < 0) {
        if (f2) f2->release();
        return fail("no \"Audio Module Class\" among the factory's classes");
    }
    identity_.name = std::string(ci.name, strnlen(ci.name, sizeof ci.name));
    identity_.category = kVstAudioEffectClass;
    identity_.cardinality = ci.cardinality;
    identity_.classId = hexId(ci.cid);
    // The richer record is optional. Where there is one its name replaces that of the plain
    // record; otherwise the fields that only it has keep their defaults. f2 is released on this
    // path and on the failing one above.
    if (f2) {
        PClassInfo2 c2{};
        if (f2->getClassInfo2(index, &c2) == kResultOk) {
            identity_.name = std::string(c2.name, strnlen(c2.name, sizeof c2.name));
            identity_.subCategories = std::string(c2.subCategories, strnlen(c2.subCategories, sizeof c2.subCategories));
            identity_.classVendor = std::string(c2.vendor, strnlen(c2.vendor, sizeof c2.vendor));
            identity_.version = std::string(c2.version, strnlen(c2.version, sizeof c2.version));
            identity_.sdkVersion = std::string(c2.sdkVersion, strnlen(c2.sdkVersion, sizeof c2.sdkVersion));
            identity_.classFlags = c2.classFlags;
        }
        f2->release();
    }

    // The component.
    void* obj = nullptr;
    tresult r = factory_->createInstance(ci.cid, kIComponentIid.data(), &obj);
    if (r != kResultOk || !obj) return fail("the factory refused to create the component (" + result(r) + ")");
    component_ = static_cast<IComponent*>(obj);
    r = component_->initialize(&host_->context);
    if (r != kResultOk) {
        // A component that refused to initialize is released here and cleared before `fail`,
        // because unload() would otherwise call terminate on it.
        component_->release();
        component_ = nullptr;
        return fail("the component refused to initialize (" + result(r) + ")");
    }
    obj = nullptr;
    if (component_->queryInterface(kIAudioProcessorIid.data(), &obj) != kResultOk || !obj)
        return fail("the component has no IAudioProcessor");
    processor_ = static_cast<IAudioProcessor*>(obj);

    // The controller: the component itself, or the class it names.
    obj = nullptr;
    if (component_->queryInterface(kIEditControllerIid.data(), &obj) == kResultOk && obj) {
        // The query gave a reference of its own, so controller_ is released separately in unload()
        // even when it is the same object as component_.
        controller_ = static_cast<IEditController*>(obj);
    } else {
        char cid[16] = {};
        if (component_->getControllerClassId(cid) != kResultOk) return fail("no edit controller");
        identity_.controllerClassId = hexId(cid);
        obj = nullptr;
        r = factory_->createInstance(cid, kIEditControllerIid.data(), &obj);
        if (r != kResultOk || !obj) return fail("the factory refused to create the controller (" + result(r) + ")");
        controller_ = static_cast<IEditController*>(obj);
        separateController_ = true;
    }
    // Ardour initializes the controller even when it is the component.
    r = controller_->initialize(&host_->context);
    if (r != kResultOk) return fail("the controller refused to initialize (" + result(r) + ")");
    // Tells unload() to pair this with terminate. When one object plays both parts it is
    // initialized twice and, in unload(), terminated twice.
    initializedController_ = true;
    r = controller_->setComponentHandler(&host_->handler);
    if (r != kResultOk) return fail("the controller refused the component handler (" + result(r) + ")");

    // Only two separate objects need connecting. They are joined directly, without a proxy between
    // them, so a message's notify runs on the thread that sends it. If the controller has no
    // connection point, the component's is given back, so the two pointers are either both set or
    // both null.
    if (options_.connect && separateController_) {
        obj = nullptr;
        if (component_->queryInterface(kIConnectionPointIid.data(), &obj) == kResultOk && obj) {
            componentPoint_ = static_cast<IConnectionPoint*>(obj);
            obj = nullptr;
            if (controller_->queryInterface(kIConnectionPointIid.data(), &obj) == kResultOk && obj) {
                controllerPoint_ = static_cast<IConnectionPoint*>(obj);
                componentPoint_->connect(controllerPoint_);
                controllerPoint_->connect(componentPoint_);
            } else {
                componentPoint_->release();
                componentPoint_ = nullptr;
            }
        }
    }
    obj = nullptr;
    if (controller_->queryInterface(kIEditController2Iid.data(), &obj) == kResultOk && obj) {
        auto* c2 = static_cast<IEditController2*>(obj);
        c2->setKnobMode(2);
        c2->release();
    }
    obj = nullptr;
    if (controller_->queryInterface(kEditorAccessIid.data(), &obj) == kResultOk && obj)
        access_ = static_cast<IEditorAccess*>(obj);

    refreshParameters();

    // The component's state to the controller, to start in step.
    MemoryStream s;
    if (component_->getState(&s) == kResultOk) {
        // A stream of its own for reading, since `s` stands at the end of what the component
        // wrote. The controller's answer is not looked at: a plug-in without a usable first state
        // still loads.
        MemoryStream in(s.bytes());
        controller_->setComponentState(&in);
    }
    return true;
}

// Undoes build() and start() in reverse, testing each member, so it works after a build that
// stopped half-way and does nothing the second time. The view goes first because it belongs to the
// controller, and the library last because all the other objects' code lives in it.
void Plugin::unload() {
    if (view_) closeView();
    if (started_) stop();
    if (access_) {
        access_->release();
        access_ = nullptr;
    }
    // Both sides are disconnected before either reference is released, so that neither half is
    // left with a pointer to a point that has gone.
    if (componentPoint_ && controllerPoint_) {
        componentPoint_->disconnect(controllerPoint_);
        controllerPoint_->disconnect(componentPoint_);
    }
    if (componentPoint_) componentPoint_->release();
    if (controllerPoint_) controllerPoint_->release();
    componentPoint_ = controllerPoint_ = nullptr;
    if (controller_) {
        if (initializedController_) {
            // Taken back before terminate, so that the controller does not keep the address of a
            // handler that goes with this Plugin.
            controller_->setComponentHandler(nullptr);
            controller_->terminate();
        }
        controller_->release();
        controller_ = nullptr;
    }
    if (processor_) {
        processor_->release();
        processor_ = nullptr;
    }
    if (component_) {
        component_->terminate();
        component_->release();
        component_ = nullptr;
    }
    if (factory_) {
        // The factory outlives this host's context where other instances
        // hold it: it must not keep the context.
        void* f3 = nullptr;
        if (options_.runLoopInFactoryContext &&
            factory_->queryInterface(kIPluginFactory3Iid.data(), &f3) == kResultOk && f3) {
            static_cast<IPluginFactory3*>(f3)->setHostContext(nullptr);
            static_cast<IPluginFactory3*>(f3)->release();
        }
        factory_->release();
        factory_ = nullptr;
    }
    if (entered_ && handle_) {
        using Exit = bool (*)();
        // Has to come after the last release and before dlclose: the module must hold no more of
        // our objects, and its code must still be mapped.
        if (auto moduleExit = reinterpret_cast<Exit>(dlsym(handle_, "ModuleExit"))) moduleExit();
        entered_ = false;
    }
    if (handle_) {
        dlclose(handle_);
        handle_ = nullptr;
    }
}

// Reads the parameter list anew and replaces the queues, the output list and the pending slots
// that run() works on. It must therefore not overlap with process() or flush(), and values still
// pending are lost.
void Plugin::refreshParameters() {
    parameters_.clear();
    programParam_ = kNoParamId;
    const int32_t n = controller_ ? controller_->getParameterCount() : 0;
    for (int32_t i = 0; i < n; ++i) {
        ParameterInfo info{};
        // A parameter without info is left out, so a position in parameters_ can differ from the
        // plug-in's own index. Look positions up by ID with indexOf().
        if (controller_->getParameterInfo(i, info) != kResultOk) continue;
        Parameter p;
        p.id = info.id;
        p.title = utf8(info.title, 128);
        p.shortTitle = utf8(info.shortTitle, 128);
        p.units = utf8(info.units, 128);
        p.stepCount = info.stepCount;
        p.defaultValue = info.defaultNormalizedValue;
        p.unitId = info.unitId;
        p.flags = info.flags;
        // The first parameter flagged as a program change is the one selectProgram() drives; later
        // ones are ordinary parameters here.
        if ((info.flags & kIsProgramChange) && programParam_ == kNoParamId) programParam_ = info.id;
        parameters_.push_back(p);
    }
    // Queues for every parameter and a few more (changes of IDs the plug-in
    // does not know still reach it, as from any host).
    const size_t slots = parameters_.size() + 8;
    host_->input.reset(new ParamChanges(slots));
    host_->output.reset(new ParamChanges(slots));
    outputs_.assign(slots, Change{0, 0, 0.0});
    outputCount_ = 0;
    // Slot i belongs to parameters_[i]. A slot is a value and a flag, written by takePending() and
    // emptied by run().
    pendingValue_.reset(new std::atomic<uint64_t>[parameters_.size() + 1]);
    pendingSet_.reset(new std::atomic<bool>[parameters_.size() + 1]);
    for (size_t i = 0; i <= parameters_.size(); ++i) {
        pendingValue_[i].store(0);
        pendingSet_[i].store(false);
    }
}

std::vector<Bus> Plugin::buses(MediaType type, BusDirection dir) const {
    std::vector<Bus> out;
    const int32_t n = component_->getBusCount(type, dir);
    for (int32_t i = 0; i < n; ++i) {
        BusInfo info{};
        if (component_->getBusInfo(type, dir, i, info) != kResultOk) continue;
        Bus b;
        b.name = utf8(info.name, 128);
        b.channels = info.channelCount;
        b.type = info.busType;
        b.flags = info.flags;
        out.push_back(b);
    }
    return out;
}

// Stops first when running, because the setup and the bus arrangement have to be given while the
// component is inactive. started_ is set last, so after a refusal process() and flush() stay
// closed and lastError_ has the reason.
bool Plugin::start(double rate, int32_t maxBlock) {
    if (started_) stop();
    ProcessSetup setup{options_.processMode, kSample32, maxBlock, rate};
    tresult r = processor_->setupProcessing(setup);
    if (r != kResultOk) {
        lastError_ = "setupProcessing refused (" + result(r) + ")";
        return false;
    }
    const int32_t ins = component_->getBusCount(kAudio, kInput);
    const int32_t outs = component_->getBusCount(kAudio, kOutput);
    // Only the first audio bus of each direction is used, as stereo; a direction without buses is
    // skipped, as for an instrument without input.
    if (ins > 0) component_->activateBus(kAudio, kInput, 0, 1);
    if (outs > 0) component_->activateBus(kAudio, kOutput, 0, 1);
    SpeakerArrangement in[1] = {kSpeakerStereo}, out[1] = {kSpeakerStereo};
    processor_->setBusArrangements(in, ins > 0 ? 1 : 0, out, outs > 0 ? 1 : 0);
    r = component_->setActive(1);
    if (r != kResultOk) {
        lastError_ = "setActive(1) refused (" + result(r) + ")";
        return false;
    }
    processor_->setProcessing(1);
    rate_ = rate;
    maxBlock_ = maxBlock;
    // A fresh context puts the sample positions back to 0, so every start plays from the
    // beginning, at 120 beats per minute in 4/4.
    host_->processContext = ProcessContext{};
    host_->processContext.sampleRate = rate;
    host_->processContext.tempo = 120.0;
    host_->processContext.timeSigNumerator = 4;
    host_->processContext.timeSigDenominator = 4;
    started_ = true;
    return true;
}

void Plugin::stop() {
    if (!started_) return;
    // The reverse of start(): processing ends before the component is made inactive.
    processor_->setProcessing(0);
    component_->setActive(0);
    started_ = false;
}

bool Plugin::process(float** in, float** out, int32_t frames, const Change* changes, size_t count) {
    // The block may not exceed what setupProcessing announced, as the plug-in may have sized its
    // buffers by it. `in` and `out` may be null only for an empty block; otherwise each has to
    // hold two channel pointers.
    if (!started_ || frames < 0 || frames > maxBlock_ || (frames > 0 && (!in || !out))) return false;
    return run(frames, in, out, changes, count);
}

// Hands over parameter changes without audio: a block of 0 samples with no buses. Pending values
// go along as in process(), and the sample positions stay where they are.
bool Plugin::flush(const Change* changes, size_t count) {
    if (!started_) return false;
    return run(0, nullptr, nullptr, changes, count);
}

bool Plugin::run(int32_t frames, float** in, float** out, const Change* changes, size_t count) {
    ParamChanges& input = *host_->input;
    ParamChanges& output = *host_->output;
    input.clear();
    output.clear();
    // What the user-interface thread set since the last block, at offset 0.
    for (size_t i = 0; i < parameters_.size(); ++i) {
        // The flag is taken before the value is read. If a new value arrives between the two, it
        // is read now and its flag makes the next block send it once more; in the other order it
        // could be lost.
        if (!pendingSet_[i].exchange(false, std::memory_order_acq_rel)) continue;
        const uint64_t bits = pendingValue_[i].load(std::memory_order_acquire);
        double v;
        std::memcpy(&v, &bits, sizeof v);
        ParamQueue* q = input.queueOf(parameters_[i].id);
        // No queue or no room left: the change is counted and dropped, since making room would
        // mean allocating on the audio thread.
        if (!q || !q->insertSorted(0, v)) droppedChanges.fetch_add(1, std::memory_order_relaxed);
    }
    for (size_t i = 0; i < count; ++i) {
        // These come after the pending values, so at offset 0 a change given for this block sorts
        // behind a pending one for the same parameter and prevails. If the editor set 0.3 and the
        // block says 0.8 at offset 0, the queue reads 0.3, 0.8.
        ParamQueue* q = input.queueOf(changes[i].id);
        if (!q || !q->insertSorted(changes[i].offset, changes[i].value))
            droppedChanges.fetch_add(1, std::memory_order_relaxed);
    }
    AudioBusBuffers inBus{}, outBus{};
    ProcessData data{};
    data.processMode = options_.processMode;
    data.symbolicSampleSize = kSample32;
    data.numSamples = frames;
    if (frames > 0) {
        inBus.numChannels = 2;
        inBus.channelBuffers32 = in;
        outBus.numChannels = 2;
        outBus.channelBuffers32 = out;
        data.numInputs = 1;
        data.numOutputs = 1;
        data.inputs = &inBus;
        data.outputs = &outBus;
    }
    data.inputParameterChanges = &input;
    data.outputParameterChanges = &output;
    data.processContext = &host_->processContext;
    const tresult r = processor_->process(data);
    // Moves on by the frames handed over, whatever the plug-in answered, so that time keeps step
    // with the caller's blocks.
    host_->processContext.projectTimeSamples += frames;
    host_->processContext.continousTimeSamples += frames;
    outputCount_ = 0;
    // Keeps one change per output queue, the point added last, as the value the parameter ended
    // the block with. Queues taken but left without points are passed over, and the count stops at
    // the size set by refreshParameters().
    for (int32_t q = 0; q < output.getParameterCount() && outputCount_ < outputs_.size(); ++q) {
        ParamQueue& queue = output.at(q);
        if (queue.count == 0) continue;
        const auto& last = queue.points[queue.count - 1];
        outputs_[outputCount_++] = Change{queue.id, last.offset, last.value};
    }
    return r == kResultOk;
}

int32_t Plugin::indexOf(ParamID id) const {
    for (size_t i = 0; i < parameters_.size(); ++i)
        if (parameters_[i].id == id) return static_cast<int32_t>(i);
    return -1;
}

double Plugin::getNormalized(ParamID id) const { return controller_->getParamNormalized(id); }

// The user-interface side of the hand-over that run() finishes. There is one slot per parameter,
// so of several values set between two blocks only the latest arrives: 0.2 and then 0.7 sends 0.7.
// A negative slot, from an ID that indexOf() does not know, is ignored.
void Plugin::takePending(int32_t slot, double value) {
    if (slot < 0) return;
    uint64_t bits;
    // The double travels as its bit pattern in a 64-bit atomic. The value is stored before the
    // flag, so an audio thread that sees the flag also sees this value or a newer one.
    std::memcpy(&bits, &value, sizeof bits);
    pendingValue_[static_cast<size_t>(slot)].store(bits, std::memory_order_release);
    pendingSet_[static_cast<size_t>(slot)].store(true, std::memory_order_release);
}

tresult Plugin::setNormalized(ParamID id, double value) {
    // The controller is told now, the processor with the next block. The processor's value is
    // queued whatever the controller answers, and the result is the controller's alone.
    const tresult r = controller_->setParamNormalized(id, value);
    takePending(indexOf(id), value);
    return r;
}

std::string Plugin::text(ParamID id, double value, tresult* res) const {
    String128 s = {};
    const tresult r = controller_->getParamStringByValue(id, value, s);
    // `res` lets the caller tell a refusal from a text that is really empty, since both return an
    // empty string.
    if (res) *res = r;
    return r == kResultOk ? utf8(s, 128) : std::string();
}

bool Plugin::valueOf(ParamID id, const std::string& text, double& value) const {
    String128 s = {};
    utf16(text, s, 128);
    // The plug-in writes to a copy, so that `value` keeps its old content when the text is
    // refused.
    double v = value;
    if (controller_->getParamValueByString(id, s, v) != kResultOk) return false;
    value = v;
    return true;
}

namespace {

// The unit information, asked of the component first, then the controller
// (as Ardour does); one reference to release.
IUnitInfo* unitInfoOf(IComponent* component, IEditController* controller) {
    void* obj = nullptr;
    if (component->queryInterface(kIUnitInfoIid.data(), &obj) == kResultOk && obj) return static_cast<IUnitInfo*>(obj);
    obj = nullptr;
    if (controller->queryInterface(kIUnitInfoIid.data(), &obj) == kResultOk && obj)
        return static_cast<IUnitInfo*>(obj);
    return nullptr;
}

// The program list of unit `unit`: its ID and count; false without one.
bool programListOf(IUnitInfo* info, UnitID unit, ProgramListID& list, int32_t& count) {
    list = kNoProgramListId;
    for (int32_t i = 0; i < info->getUnitCount(); ++i) {
        UnitInfo u{};
        if (info->getUnitInfo(i, u) == kResultOk && u.id == unit) {
            list = u.programListId;
            break;
        }
    }
    // Works in two steps, from the unit to its list ID and from that ID to the list's entry. On
    // failure `count` is not touched, so callers set it beforehand.
    if (list == kNoProgramListId) return false;
    for (int32_t i = 0; i < info->getProgramListCount(); ++i) {
        ProgramListInfo l{};
        if (info->getProgramListInfo(i, l) == kResultOk && l.id == list) {
            count = l.programCount;
            return true;
        }
    }
    return false;
}

}  // namespace

std::vector<std::string> Plugin::programNames() const {
    std::vector<std::string> names;
    IUnitInfo* info = unitInfoOf(component_, controller_);
    if (!info) return names;
    // The names come from the unit of the program-change parameter, or from the root unit when
    // there is none.
    const int32_t slot = indexOf(programParam_);
    const UnitID unit = slot >= 0 ? parameters_[static_cast<size_t>(slot)].unitId : kRootUnitId;
    ProgramListID list;
    int32_t count = 0;
    if (programListOf(info, unit, list, count)) {
        for (int32_t i = 0; i < count; ++i) {
            String128 s = {};
            // A program whose name cannot be read still gets an empty entry, so that positions in
            // the result stay equal to program indices.
            names.push_back(info->getProgramName(list, i, s) == kResultOk ? utf8(s, 128) : std::string());
        }
    }
    info->release();
    return names;
}

int32_t Plugin::programCount() const {
    IUnitInfo* info = unitInfoOf(component_, controller_);
    int32_t count = 0;
    if (info) {
        const int32_t slot = indexOf(programParam_);
        const UnitID unit = slot >= 0 ? parameters_[static_cast<size_t>(slot)].unitId : kRootUnitId;
        ProgramListID list;
        if (!programListOf(info, unit, list, count)) count = 0;
        info->release();
    }
    // Without a program list the parameter's steps decide: stepCount is the number of steps
    // between values, so 127 steps are 128 programs. indexOf() cannot fail here, because
    // programParam_ is only set for a parameter that is also put in parameters_.
    if (count == 0 && programParam_ != kNoParamId)
        count = parameters_[static_cast<size_t>(indexOf(programParam_))].stepCount + 1;
    return count;
}

bool Plugin::selectProgram(int32_t index) {
    if (programParam_ == kNoParamId) return false;
    const int32_t count = programCount();
    if (index < 0 || index >= count) return false;
    // Spreads the programs evenly over 0 to 1: index 2 of 5 gives 2 / 4 = 0.5. A single program
    // gives 0.0 and avoids dividing by zero. The processor switches with the next block, as for
    // any value set this way.
    const double v = count > 1 ? static_cast<double>(index) / static_cast<double>(count - 1) : 0.0;
    return setNormalized(programParam_, v) == kResultOk;
}

State Plugin::saveState() const {
    State s;
    MemoryStream c = MemoryStream::withPrefix(options_.streamPrefix);
    s.componentResult = component_->getState(&c);
    s.component = c.written();
    // The controller's stream starts where the component's data would end, as if both were written
    // to one file: with a prefix of 16 and 100 bytes of component state it starts at 116.
    // written() leaves all of that out again.
    MemoryStream e = MemoryStream::withPrefix(options_.streamPrefix + s.component.size());
    s.controllerResult = controller_->getState(&e);
    s.controller = e.written();
    s.ok = s.componentResult == kResultOk && s.controllerResult == kResultOk;
    return s;
}

tresult Plugin::setComponentState(const std::vector<uint8_t>& bytes) {
    MemoryStream in(bytes);
    const tresult r = component_->setState(&in);
    // The controller follows only when the component took the state, so that the two do not drift
    // apart. It gets a new stream, because the component has moved the first one; its own answer
    // does not change the result.
    if (r == kResultOk) {
        MemoryStream again(bytes);
        controller_->setComponentState(&again);
    }
    return r;
}

// Component, then the controller's copy of that state, then the controller's own state, which
// comes last so that the copy cannot overwrite it. A refusal ends the restore there, and the steps
// already done are not undone.
bool Plugin::restoreState(const State& state) {
    MemoryStream in(state.component);
    if (component_->setState(&in) != kResultOk) return false;
    MemoryStream again(state.component);
    if (controller_->setComponentState(&again) != kResultOk) return false;
    MemoryStream own(state.controller);
    return controller_->setState(&own) == kResultOk;
}

std::vector<Edit> Plugin::edits() const {
    // Returns a copy made under the lock, so that the caller can go through it while the handler
    // records more.
    std::lock_guard<std::mutex> hold(recordLock_);
    return edits_;
}

void Plugin::clearEdits() {
    std::lock_guard<std::mutex> hold(recordLock_);
    edits_.clear();
}

std::vector<int32_t> Plugin::restartFlags() const {
    std::lock_guard<std::mutex> hold(recordLock_);
    return restarts_;
}

bool Plugin::hasEditor() const {
    // Makes a view just to ask it, and releases it without attaching.
    IPlugView* v = controller_->createView(kEditorViewName);
    if (!v) return false;
    const bool yes = v->isPlatformTypeSupported(kPlatformTypeX11EmbedWindowID) == kResultTrue;
    v->release();
    return yes;
}

intptr_t Plugin::vendorSpecific(int32_t index, intptr_t value, void* ptr, float opt) const {
    // Without the suite's own access interface the answer is 0, which a caller cannot tell from a
    // 0 the plug-in returned.
    return access_ ? access_->vendorSpecific(index, value, ptr, opt) : 0;
}

bool Plugin::editorSize(int32_t& width, int32_t& height) const {
    if (access_) return access_->editorSize(&width, &height);
    // Any other plug-in: the size its view gives before it is attached, as
    // hosts size their window.
    IPlugView* v = controller_->createView(kEditorViewName);
    if (!v) return false;
    ViewRect r{};
    v->setFrame(&host_->frame);
    // An empty or inverted rectangle counts as no size; width and height are then left as they
    // were.
    const bool ok = v->getSize(&r) == kResultOk && r.right > r.left && r.bottom > r.top;
    // The frame is taken back before the release, since other references may keep the view alive.
    v->setFrame(nullptr);
    v->release();
    if (!ok) return false;
    width = r.right - r.left;
    height = r.bottom - r.top;
    return true;
}

namespace {

// setContentScaleFactor on `v`, through its IPlugViewContentScaleSupport.
tresult setScaleOf(IPlugView* v, float scale) {
    void* obj = nullptr;
    // kNoInterface tells a view that knows nothing of scaling from one that refused this factor.
    if (v->queryInterface(kIPlugViewContentScaleSupportIid.data(), &obj) != kResultOk || !obj) return kNoInterface;
    auto* support = static_cast<IPlugViewContentScaleSupport*>(obj);
    const tresult r = support->setContentScaleFactor(scale);
    support->release();
    return r;
}

}  // namespace

tresult Plugin::setViewScale(float scale) { return view_ ? setScaleOf(view_, scale) : kResultFalse; }

tresult Plugin::setEditorScale(float scale) {
    // Sets the factor on a view made for the purpose and never attached. For the open window use
    // setViewScale().
    IPlugView* v = controller_->createView(kEditorViewName);
    if (!v) return kResultFalse;
    v->setFrame(&host_->frame);
    const tresult r = setScaleOf(v, scale);
    v->setFrame(nullptr);
    v->release();
    return r;
}

bool Plugin::openView(unsigned long parentXid, float scale) {
    // Only one view is open at a time; opening again closes the earlier one first.
    if (view_) closeView();
    IPlugView* v = controller_->createView(kEditorViewName);
    if (!v) {
        lastError_ = "the plug-in has no editor";
        return false;
    }
    if (v->isPlatformTypeSupported(kPlatformTypeX11EmbedWindowID) != kResultTrue) {
        v->release();
        lastError_ = "the editor cannot embed in an X11 window";
        return false;
    }
    // The frame comes before everything else, because the view finds the run loop through it and
    // may need that, or ask for a new size, while it attaches. The scale comes before getSize so
    // that the size can already take it into account; a scale of 0 leaves it unset.
    v->setFrame(&host_->frame);
    if (scale != 0.0f) setScaleOf(v, scale);
    ViewRect rect{};
    v->getSize(&rect);
    const tresult r =
        v->attached(reinterpret_cast<void*>(static_cast<uintptr_t>(parentXid)), kPlatformTypeX11EmbedWindowID);
    if (r != kResultOk) {
        v->setFrame(nullptr);
        v->release();
        lastError_ = "the editor refused to attach (" + result(r) + ")";
        return false;
    }
    // Stored only after attaching succeeded, so closeView() calls removed() just for views that
    // were attached.
    view_ = v;
    return true;
}

void Plugin::closeView() {
    if (!view_) return;
    // removed() comes while the frame is still set, so that the view can reach the run loop to
    // unregister its handlers and timers.
    view_->removed();
    view_->setFrame(nullptr);
    view_->release();
    view_ = nullptr;
}

// Drops the view without removed() and without taking the frame back, to see how a plug-in copes
// with a host that does so. view_ is cleared, so a later closeView() or unload() does not touch it
// again.
void Plugin::releaseViewWhileAttached() {
    if (!view_) return;
    view_->release();
    view_ = nullptr;
}

bool Plugin::viewSize(int32_t& width, int32_t& height) const {
    // Asks the open view and fails without one, unlike editorSize(), which works with no window
    // open.
    if (!view_) return false;
    ViewRect r{};
    if (view_->getSize(&r) != kResultOk) return false;
    width = r.right - r.left;
    height = r.bottom - r.top;
    return true;
}

}  // namespace vst3host
