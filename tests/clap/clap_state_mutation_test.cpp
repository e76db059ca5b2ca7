// A deterministic mutation fuzz of every CLAP plug-in's state.load, through
// raw calls: bytes flipped, fields overwritten, records cut and lengthened,
// read through streams that hand over a few bytes per call. A refusal
// changes nothing (the state saves as the same bytes, every parameter keeps
// its value, and the host hears of no rescan); an acceptance gives a state
// that saves as a good record. The tests' own host record offers params so
// that rescans are seen.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "clapabi.h"
#include "state.h"

namespace {

using namespace clap;

// Splits the build's comma-separated list. Empty pieces are dropped, so a stray or trailing comma
// adds no plug-in without a name.
std::vector<std::string> names() {
    std::vector<std::string> out;
    std::stringstream list(SUITE_CLAP_BUNDLES);
    for (std::string n; std::getline(list, n, ',');)
        if (!n.empty()) out.push_back(n);
    return out;
}

// One counter for every Instance, since they all share kHost. It only ever grows by itself, so a
// test must zero it right before the load it measures.
int gRescans = 0;
void rescan(const clap_host*, uint32_t) { ++gRescans; }
void clear(const clap_host*, uint32_t, uint32_t) {}
void requestFlush(const clap_host*) {}
const clap_host_params kHostParams = {rescan, clear, requestFlush};
// Params is the only extension offered; a plug-in that asks for another gets null, as from a host
// that lacks it.
const void* hostExtension(const clap_host*, const char* id) {
    return std::strcmp(id, CLAP_EXT_PARAMS) == 0 ? &kHostParams : nullptr;
}
void noRequest(const clap_host*) {}
// Static, so it outlives every plug-in created with it, which may keep the pointer until it is
// destroyed. Restart, process and callback requests are dropped.
const clap_host kHost = {{1, 2, 10}, nullptr, "suite-test", "suite", "", "1.0.0",
                         hostExtension, noRequest, noRequest, noRequest};

// Bytes to read, `step` at most per call (0: all that is asked).
struct Reader {
    // Borrowed, not owned: the vector must stay alive and unchanged until the load returns.
    const std::vector<uint8_t>* bytes;
    size_t at;
    size_t step;
    size_t calls;
};
// Hands over the smallest of what is left, what is asked and `step`: with 10 bytes left, 4 asked
// and a step of 3, it gives 3. At the end it returns 0, which CLAP defines as end of stream; it
// never reports an error (-1).
int64_t readBytes(const clap_istream* s, void* buffer, uint64_t size) {
    auto* r = static_cast<Reader*>(s->ctx);
    ++r->calls;
    size_t n = r->bytes->size() - r->at;
    if (size < n) n = static_cast<size_t>(size);
    if (r->step && r->step < n) n = r->step;
    // An empty record is possible (a cut to length 0), and an empty vector's data() may be null,
    // which memcpy must not be given.
    if (n) std::memcpy(buffer, r->bytes->data() + r->at, n);
    r->at += n;
    return static_cast<int64_t>(n);
}
struct Writer {
    std::vector<uint8_t> bytes;
    size_t step;
};
// Takes at most `step` bytes and returns how many, so the plug-in has to call again with the rest;
// one that ignores the result saves a record with gaps.
int64_t writeBytes(const clap_ostream* s, const void* buffer, uint64_t size) {
    auto* w = static_cast<Writer*>(s->ctx);
    size_t n = static_cast<size_t>(size);
    if (w->step && w->step < n) n = w->step;
    const auto* b = static_cast<const uint8_t*>(buffer);
    w->bytes.insert(w->bytes.end(), b, b + n);
    return static_cast<int64_t>(n);
}

// Owns one plug-in from library to extensions, with no host layer between. It is never activated,
// so state and params calls all belong to the main thread.
class Instance {
public:
    // Each step needs the one before it, and the first failure returns with the later members
    // still null. Loading a path that is already open gives the same library again, so two
    // instances of one name share its static data.
    explicit Instance(const std::string& name) {
        path_ = std::string(SUITE_CLAP_DIR) + "/" + name + ".clap";
        handle_ = dlopen(path_.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!handle_) return;
        entry_ = static_cast<const clap_plugin_entry*>(dlsym(handle_, "clap_entry"));
        if (!entry_ || !entry_->init(path_.c_str())) return;
        const auto* f = static_cast<const clap_plugin_factory*>(entry_->get_factory(kPluginFactoryId));
        if (!f) return;
        plugin_ = f->create_plugin(f, &kHost, f->get_plugin_descriptor(f, 0)->id);
        // plugin_ stays set when its init fails, because CLAP still wants the instance destroyed;
        // the destructor does that.
        if (!plugin_ || !plugin_->init(plugin_)) return;
        state_ = static_cast<const clap_plugin_state*>(plugin_->get_extension(plugin_, CLAP_EXT_STATE));
        params_ = static_cast<const clap_plugin_params*>(plugin_->get_extension(plugin_, CLAP_EXT_PARAMS));
    }
    // The reverse of construction: destroy and deinit are code inside the library, so dlclose must
    // come last.
    ~Instance() {
        if (plugin_) plugin_->destroy(plugin_);
        if (entry_) entry_->deinit();
        if (handle_) dlclose(handle_);
    }
    // A copy would destroy the plug-in and close the library a second time.
    Instance(const Instance&) = delete;
    Instance& operator=(const Instance&) = delete;

    // These two are fetched last, so both being set means that every earlier step succeeded. Check
    // this before any call below.
    bool ok() const { return state_ && params_; }
    const clap_plugin* plugin() const { return plugin_; }
    std::vector<uint8_t> save(size_t step = 0) const {
        Writer w{{}, step};
        const clap_ostream s{&w, writeBytes};
        EXPECT_TRUE(state_->save(plugin_, &s));
        return w.bytes;
    }
    // Returns the plug-in's verdict without expecting one, since refusals are a normal result
    // here. `left` receives the number of bytes the plug-in did not read.
    bool load(const std::vector<uint8_t>& bytes, size_t step = 0, size_t* left = nullptr) const {
        Reader r{&bytes, 0, step, 0};
        const clap_istream s{&r, readBytes};
        const bool ok = state_->load(plugin_, &s);
        if (left) *left = bytes.size() - r.at;
        return ok;
    }
    // In index order, so the lists of two instances of one plug-in can be compared directly.
    std::vector<double> values() const {
        std::vector<double> out;
        for (uint32_t i = 0; i < params_->count(plugin_); ++i) {
            clap_param_info info{};
            double v = -1;
            EXPECT_TRUE(params_->get_info(plugin_, i, &info));
            EXPECT_TRUE(params_->get_value(plugin_, info.id, &v));
            out.push_back(v);
        }
        return out;
    }
    // Every parameter away from its default, through flush (not active:
    // the main thread).
    void stir() const {
        // Filled completely before flush, because the list below hands out pointers into it and
        // growth would move the events.
        std::vector<clap_event_param_value> events;
        for (uint32_t i = 0; i < params_->count(plugin_); ++i) {
            clap_param_info info{};
            params_->get_info(plugin_, i, &info);
            clap_event_param_value e{};
            e.header = {sizeof e, 0, kCoreEventSpaceId, CLAP_EVENT_PARAM_VALUE, 0};
            e.param_id = info.id;
            // In CLAP, -1 is the wildcard: the value applies to the whole parameter, not to one
            // note, port, channel or key.
            e.note_id = e.port_index = e.channel = e.key = -1;
            const double span = info.max_value - info.min_value;
            // A stepped range of 0 to 3 gives floor(2.1) = 2. Continuous ones cycle through 0.37,
            // 0.42, 0.47, 0.52 and 0.57 of the range, so neighbours with equal ranges differ and a
            // mix-up would show.
            e.value = (info.flags & CLAP_PARAM_IS_STEPPED) ? std::floor(info.min_value + span * 0.7)
                                                           : info.min_value + span * (0.37 + 0.05 * (i % 5));
            events.push_back(e);
        }
        // The callbacks are plain function pointers and can capture nothing, so they find the
        // events through ctx.
        struct List {
            const std::vector<clap_event_param_value>* events;
        } list{&events};
        const clap_input_events in{&list, [](const clap_input_events* l) {
                                       return static_cast<uint32_t>(static_cast<const List*>(l->ctx)->events->size());
                                   },
                                   [](const clap_input_events* l, uint32_t i) {
                                       return &(*static_cast<const List*>(l->ctx)->events)[i].header;
                                   }};
        params_->flush(plugin_, &in, nullptr);
    }

private:
    std::string path_;
    void* handle_ = nullptr;
    const clap_plugin_entry* entry_ = nullptr;
    const clap_plugin* plugin_ = nullptr;
    const clap_plugin_state* state_ = nullptr;
    const clap_plugin_params* params_ = nullptr;
};

// A record saves and loads in pieces of any size: streams may move fewer
// bytes than asked, and a load reads no byte beyond the record.
TEST(ClapStateStreams, RecordsTravelThroughShortReadsAndWrites) {
    for (const std::string& name : names()) {
        SCOPED_TRACE(name);
        Instance p(name);
        ASSERT_TRUE(p.ok());
        p.stir();
        const std::vector<uint8_t> whole = p.save();
        for (size_t step : {1u, 3u, 7u, 64u}) {
            EXPECT_EQ(p.save(step), whole) << "writes of " << step;
            Instance q(name);
            ASSERT_TRUE(q.ok());
            std::vector<uint8_t> followed = whole;
            followed.insert(followed.end(), {0xAB, 0xCD, 0xEF});  // a host's own bytes after the record
            size_t left = 0;
            ASSERT_TRUE(q.load(followed, step, &left)) << "reads of " << step;
            EXPECT_EQ(left, 3u) << "read past the record";
            EXPECT_EQ(q.save(), whole);
            EXPECT_EQ(q.values(), p.values());
        }
    }
}

// Each round damages a fresh copy of the good record and lets the plug-in judge it. Both outcomes
// must end with the state equal to `good`, so rounds don't depend on each other; the ASSERTs stop
// the test once that is broken.
TEST(ClapState, RefusedRecordsChangeNothing) {
    constexpr int kRounds = 300;
    for (const std::string& name : names()) {
        SCOPED_TRACE(name);
        Instance p(name);
        ASSERT_TRUE(p.ok());
        p.stir();
        // The record as a load leaves it (values the effect snaps, snapped).
        ASSERT_TRUE(p.load(p.save()));
        const std::vector<uint8_t> good = p.save();
        ASSERT_GE(good.size(), 20u);
        const std::vector<double> values = p.values();

        // Reseeded for each plug-in, so a failing round number can be reproduced. The generator
        // wraps at 32 bits, and its low 8 bits are dropped because they repeat after short
        // periods. The result is 0 to n-1, or 0 when n is 0.
        uint32_t seed = 2024;
        auto next = [&seed](uint32_t n) {
            seed = seed * 1103515245u + 12345u;
            return n ? (seed >> 8) % n : 0;
        };
        int refused = 0, accepted = 0;
        for (int round = 0; round < kRounds; ++round) {
            std::vector<uint8_t> bad = good;
            switch (next(7)) {
                case 0:  // a few bytes flipped
                    // One to four hits. The XOR value is never 0, so each hit changes its byte,
                    // though two on the same byte may cancel out.
                    for (uint32_t k = 0, n = 1 + next(4); k < n; ++k)
                        bad[next(static_cast<uint32_t>(bad.size()))] ^= static_cast<uint8_t>(1 + next(255));
                    break;
                case 1:  // cut short
                    // The new length is 0 to size-1, so at least one byte is lost.
                    bad.resize(next(static_cast<uint32_t>(bad.size())));
                    break;
                case 2: {  // a header field overwritten
                    // One of the seven 4-byte fields at offsets 0 to 24. A third of the draws
                    // write all ones, the others a small number from 0 to 39, low byte first.
                    const size_t at = 4 * next(7);
                    const uint32_t v = next(3) == 0 ? 0xFFFFFFFFu : next(40);
                    for (size_t b = 0; b < 4 && at + b < bad.size(); ++b)
                        bad[at + b] = static_cast<uint8_t>(v >> (8 * b));
                    break;
                }
                case 3: {  // a float overwritten with something out of range
                    const float odd[] = {std::nanf(""), INFINITY, -1.0f, 2.0f, 1.0000001f, -0.0f, 0.5f};
                    const size_t at = 28 + 4 * next(static_cast<uint32_t>((bad.size() - 28) / 4));
                    // The 7 is the length of `odd`; change them together.
                    const float f = odd[next(7)];
                    // For a record shorter than 32 bytes `at` is still 28 or more, and the write
                    // would run past the end.
                    if (at + 4 <= bad.size()) std::memcpy(&bad[at], &f, 4);
                    break;
                }
                case 4:  // lengthened
                    // Adds 0 to 63 copies of one byte. A load leaves what follows the record
                    // unread, so such rounds can be accepted.
                    bad.insert(bad.end(), next(64), static_cast<uint8_t>(next(256)));
                    break;
                case 5:  // a name's terminator overwritten
                    if (bad.size() > 52) std::memset(&bad[28], 'x', 24);
                    break;
                default:  // random bytes
                    for (uint8_t& b : bad)
                        if (next(8) == 0) b = static_cast<uint8_t>(next(256));
                    break;
            }
            // Restoring the good record after an accepted round may itself have caused a rescan.
            gRescans = 0;
            const size_t step = 1 + next(9);
            if (p.load(bad, step)) {
                ++accepted;
                const std::vector<uint8_t> now = p.save();
                // The expected shape is read from the saved record itself, so decode checks that
                // its header and contents agree with each other.
                state::Shape shape{};
                ASSERT_GE(now.size(), 16u);
                std::memcpy(&shape.uniqueId, &now[8], 4);
                std::memcpy(&shape.kind, &now[12], 4);
                if (shape.kind == state::kPrograms) {
                    std::memcpy(&shape.programs, &now[20], 4);
                    std::memcpy(&shape.params, &now[24], 4);
                }
                state::Record record;
                EXPECT_EQ(state::decode(now.data(), now.size(), shape, record), state::Refusal::kNone);
                ASSERT_TRUE(p.load(good));
                ASSERT_EQ(p.save(), good);
                continue;
            }
            ++refused;
            EXPECT_EQ(gRescans, 0) << "round " << round << ": a refused load told the host of new values";
            ASSERT_EQ(p.save(), good) << "round " << round << ": a refused record changed the state";
            ASSERT_EQ(p.values(), values) << "round " << round << ": a refused record changed a value";
        }
        // Guards the test itself: over 150 of the 300 rounds must be refused and at least one
        // accepted, so neither branch goes untried.
        EXPECT_GT(refused, kRounds / 2);
        EXPECT_GT(accepted, 0);
    }
}

// A good load that changes values tells the host (params.rescan), one that
// changes nothing does not bother it.
TEST(ClapState, AGoodLoadAsksTheHostToRescanValues) {
    for (const std::string& name : names()) {
        SCOPED_TRACE(name);
        Instance p(name);
        ASSERT_TRUE(p.ok());
        const std::vector<uint8_t> fresh = p.save();
        p.stir();
        const std::vector<uint8_t> stirred = p.save();
        // If both records were equal, the load below would change nothing and no rescan would be
        // due.
        ASSERT_NE(stirred, fresh);
        gRescans = 0;
        ASSERT_TRUE(p.load(fresh));
        // One call for the whole load, not one per parameter.
        EXPECT_EQ(gRescans, 1);
        if (name != "Vitrane") {  // a chunk's curve is no parameter: its loads always tell
            gRescans = 0;
            ASSERT_TRUE(p.load(fresh));
            EXPECT_EQ(gRescans, 0);
        }
    }
}

}  // namespace
