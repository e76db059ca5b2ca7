// The owned effect, streams, the state record glue and the adapter's own
// message object.
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "adapter.h"
#include "message.h"

namespace vst2 {
// The library's out-of-memory flag: an effect sets it when it cannot be built.
std::atomic<bool> oome{false};
}  // namespace vst2

namespace vst3 {

// The null test on the table sits inside the loop, so a plug-in with no table hides nothing.
bool isHidden(int32_t index) {
    for (int32_t i = 0; i < kPlugin.hiddenCount; ++i)
        if (kPlugin.hidden && kPlugin.hidden[i] == index) return true;
    return false;
}

// Widens each byte to the character of the same number unless the plug-in's table gives another;
// if entries repeat a byte, the last one wins. Null text gives an empty string, and long text is
// cut to leave room for the terminator.
void toHostText(const char* text, char16_t* out, size_t capacity) {
    if (!out || capacity == 0) return;
    size_t i = 0;
    for (; text && text[i] && i + 1 < capacity; ++i) {
        // Through a signed char, byte 0xE9 would widen to 0xFFE9 and match no table entry.
        const unsigned char b = static_cast<unsigned char>(text[i]);
        char16_t c = b;
        for (int32_t k = 0; k < kPlugin.textByteCount; ++k)
            if (kPlugin.textBytes[k].byte == b) c = kPlugin.textBytes[k].character;
        out[i] = c;
    }
    out[i] = 0;
}

void fromHostText(const char16_t* text, size_t maxUnits, char* out, size_t capacity) {
    if (!out || capacity == 0) return;
    size_t i = 0;
    // The maxUnits test comes before text[i] is read, so a host buffer without a terminator is not
    // overrun.
    for (; text && i < maxUnits && text[i] && i + 1 < capacity; ++i) {
        const char16_t c = text[i];
        int byte = c < 0x100 ? c : '?';
        // With an entry pairing byte 0x80 with U+20AC, U+20AC starts as '?' and becomes 0x80,
        // while U+0080 becomes '?', since 0x80 would read back as U+20AC.
        for (int32_t k = 0; k < kPlugin.textByteCount; ++k) {
            if (kPlugin.textBytes[k].character == c) byte = kPlugin.textBytes[k].byte;
            // A byte that stands for another character is not its Latin-1 one.
            else if (kPlugin.textBytes[k].byte == c && byte == c) byte = '?';
        }
        out[i] = static_cast<char>(byte);
    }
    out[i] = 0;
}

// --- Streams -------------------------------------------------------------------

int64_t readStream(IBStream* stream, void* buffer, int64_t n) {
    int64_t got = 0;
    auto* out = static_cast<unsigned char*>(buffer);
    while (got < n) {
        const int64_t left = n - got;
        const int32_t want = left > (1 << 30) ? (1 << 30) : static_cast<int32_t>(left);
        int32_t done = 0;
        // Success with no bytes ends the loop too, or it would spin at the stream's end; the
        // caller sees a count below n.
        if (stream->read(out + got, want, &done) != kResultOk || done <= 0) break;
        // Clamped so that a stream reporting too much cannot push got past n.
        got += done > want ? want : done;
    }
    return got;
}

// On false, part of the data may already be in the stream.
bool writeStream(IBStream* stream, const void* buffer, size_t n) {
    auto* in = static_cast<unsigned char*>(const_cast<void*>(buffer));
    size_t put = 0;
    while (put < n) {
        const size_t left = n - put;
        const int32_t want = left > (1u << 30) ? (1 << 30) : static_cast<int32_t>(left);
        int32_t done = 0;
        if (stream->write(in + put, want, &done) != kResultOk || done <= 0) return false;
        put += static_cast<size_t>(done > want ? want : done);
    }
    return true;
}

// --- State -----------------------------------------------------------------------

state::Refusal readState(IBStream* stream, const state::Shape& shape, state::Record& out) {
    if (!stream) return state::Refusal::kEmpty;
    return hosted::readRecord([stream](void* buffer, int64_t n) { return readStream(stream, buffer, n); }, shape,
                              out);
}

// --- Messages --------------------------------------------------------------------

IMessage* makeBinaryMessage(const char* id, const char* attribute, const void* data, uint32_t size) {
    // The caller owns the one reference; the data is copied, so its buffer may go afterwards.
    Message* m = Message::make();
    if (!m) return nullptr;
    m->setMessageID(id);
    m->getAttributes()->setBinary(attribute, data, size);
    return m;
}

}  // namespace vst3
