// The parameter table of an effect and the one routine that answers the
// host from it.
//
// An effect describes each parameter in one row: the exact name and label
// texts, the display formatter, where a program record keeps the value, what
// the value drives (the apply function), the value every fresh program starts
// with, and how a host may step it (the parameter properties). Beside the
// rows the table states the order in which setProgram applies a record, the
// name every fresh program gets and how a name is shown. TableEffect answers
// setParameter, getParameter, the name, label and display texts, the
// parameter properties, setProgram and the program names from it, and runs
// the effect's one kernel for both audio entry points (kernel.h).
//
//     class Kindra : public vst2::TableEffect<Kindra, KindraProgram, 4, vst2::AudioEffect> {...};
//
// Threads: parameters and programs may be set on any number of host threads
// at once, the audio thread among them. The current values, every field of
// the program records and their names are relaxed atomics: every value is
// last-writer-wins, nothing is a data race and no routine here waits.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <type_traits>
#include <utility>

#include "audioeffect.h"
#include "kernel.h"

namespace vst2 {

// A program name of `Capacity` bytes, the terminator included, with the
// size and layout of a char array. Written and read a character at a time
// as relaxed atomics: a name set on one thread while another reads it is no
// data race (the reader may see part of each).
template <size_t Capacity = kProgramNameCapacity>
class ProgramName {
public:
    // Keeps at most Capacity - 1 characters; the rest of the field is cleared.
    void set(const char* text) {
        size_t i = 0;
        for (; text && i + 1 < Capacity && text[i] != '\0'; ++i) chars_[i].store(text[i]);
        for (; i < Capacity; ++i) chars_[i].store('\0');
    }
    // `text` holds Capacity bytes; always terminated.
    void get(char* text) const {
        size_t i = 0;
        for (char c; i + 1 < Capacity && (c = chars_[i].load()) != '\0'; ++i) text[i] = c;
        text[i] = '\0';
    }

private:
    Relaxed<char> chars_[Capacity];
};

// How a host may step a parameter: the fields of its parameter-properties
// record this effect fills. A row without flags has no properties (the
// request is refused and the host's record left as it was).
struct ParamSteps {
    int32_t flags;  // kVstParameterIsSwitch, ...UsesIntegerMinMax, ...UsesIntStep
    int32_t lower, upper;  // written with kVstParameterUsesIntegerMinMax
    int32_t step;          // written with kVstParameterUsesIntStep
    int32_t largeStep;     // written with kVstParameterUsesIntStep when not 0
};

// A two-state switch stepped by one: only the flags and the step are written.
constexpr ParamSteps kSwitchSteps = {kVstParameterIsSwitch | kVstParameterUsesIntStep, 0, 0, 1, 0};

// Integer bounds and steps, optionally flagged as a switch.
constexpr ParamSteps integerSteps(int32_t lower, int32_t upper, int32_t step, int32_t largeStep,
                                  bool isSwitch = false) {
    return {(isSwitch ? kVstParameterIsSwitch : 0) | kVstParameterUsesIntegerMinMax |
                kVstParameterUsesIntStep,
            lower, upper, step, largeStep};
}

// The display formatter of a row: either of the value alone or of the effect
// and the value (for texts made from derived values or the sample rate).
// `value` is the parameter's current value.
template <class Effect>
class ParamDisplay {
public:
    using OfValue = void (*)(float value, char* text);
    using OfEffect = void (*)(const Effect& fx, float value, char* text);

    // Implicit, so that a row names a function or a lambda of either kind.
    template <class F>
    constexpr ParamDisplay(F f) {  // NOLINT
        if constexpr (std::is_convertible<F, OfValue>::value)
            ofValue_ = f;
        else
            ofEffect_ = f;
    }
    void operator()(const Effect& fx, float value, char* text) const {
        if (ofValue_)
            ofValue_(value, text);
        else
            ofEffect_(fx, value, text);
    }

private:
    OfValue ofValue_ = nullptr;
    OfEffect ofEffect_ = nullptr;
};

// Where a program record keeps a parameter's value. A record with named
// fields gives the field (`&KindraProgram::depth`); a record that keeps its
// values as an array `values` in parameter order gives the slot.
template <class Program>
using ProgramField = Relaxed<float> Program::*;
struct Slot {
    int32_t index;
};
// An effect that keeps no bank of program records: one program name of
// `Capacity` bytes, and no field column (rows give kNoField).
template <size_t Capacity = kProgramNameCapacity>
struct NoPrograms {
    ProgramName<Capacity> name;
};
struct NoField {};
constexpr NoField kNoField{};

namespace detail {
template <class Program, class = void>
struct FieldOf {
    using type = ProgramField<Program>;
};
template <class Program>
struct FieldOf<Program, std::void_t<decltype(std::declval<Program&>().values)>> {
    using type = Slot;
};
template <size_t Capacity>
struct FieldOf<NoPrograms<Capacity>, void> {
    using type = NoField;
};
template <class Program>
struct HasBank : std::true_type {};
template <size_t Capacity>
struct HasBank<NoPrograms<Capacity>> : std::false_type {};

template <class Program>
Relaxed<float>& field(Program& p, ProgramField<Program> f) {
    return p.*f;
}
template <class Program>
Relaxed<float>& field(Program& p, Slot s) {
    return p.values[s.index];
}
}  // namespace detail

template <class Effect, class Field>
struct ParamRow {
    const char* name;
    const char* label;
    ParamDisplay<Effect> display;
    Field field;  // where a program record keeps the value
    // What the value drives, called after it is stored; null: stored only.
    void (*apply)(Effect& fx, float value);
    float initial;  // the value of every fresh program (and before the first)
    ParamSteps steps = {};
    // A trigger: setParameter only calls `apply` and keeps nothing;
    // getParameter answers 0 and setProgram passes it by.
    bool trigger = false;
};

// An apply function that calls a member function of the effect, with the
// value if it takes one: `vst2::calls<&Effect::SetAttack>`. The member is a
// compile-time argument, called directly.
template <auto Member, class Effect>
void calls(Effect& fx, float value) {
    if constexpr (std::is_invocable<decltype(Member), Effect&, float>::value)
        (fx.*Member)(value);
    else
        (fx.*Member)();
}

// How getProgramName shows a program's name.
enum class NameDisplay {
    kAsStored,
    kNumberedInit,  // an untouched "Init" with its number (programDisplayName)
};

// Parameter indexes 0 .. N-1 in ascending order.
template <int N>
constexpr std::array<int32_t, N> indexOrder() {
    std::array<int32_t, N> order{};
    for (int i = 0; i < N; ++i) order[i] = i;
    return order;
}

template <class Effect, class Program, int N>
struct ParamTable {
    using Row = ParamRow<Effect, typename detail::FieldOf<Program>::type>;
    Row rows[N];
    const char* initialName;  // every fresh program's name
    NameDisplay nameDisplay = NameDisplay::kAsStored;
    // The parameter indexes in the order setProgram applies a record's values.
    std::array<int32_t, N> programOrder = indexOrder<N>();
    // The label written for an index beyond the rows; null writes none.
    const char* unknownLabel = nullptr;
};

namespace detail {

// Everything but the parameter properties, which only the second-generation
// base asks for (TableEffect below adds them there).
template <class Effect, class Program, int N, class Base>
class TableCore : public SharedKernel<Effect, Base> {
public:
    using Table = ParamTable<Effect, Program, N>;
    using Row = typename Table::Row;
    static constexpr bool kHasBank = HasBank<Program>::value;

    // `programCount` records are allocated (without a bank: none) and given
    // the rows' initial values and the table's initial name; the current
    // values start at the initial values too. The effect applies its first
    // program (or its initial values) itself, once it is built.
    TableCore(HostCallback host, int32_t programCount, const Table& table)
        : SharedKernel<Effect, Base>(host, programCount, N), table_(table) {
        for (int32_t i = 0; i < N; ++i)
            values_[i] = table.rows[i].trigger ? 0.0f : table.rows[i].initial;
        if constexpr (kHasBank) {
            programs_ = new (std::nothrow) Program[programCount];
            if (!programs_) return;
            for (int32_t p = 0; p < programCount; ++p) {
                for (int32_t i = 0; i < N; ++i)
                    if (!table.rows[i].trigger) fieldOf(programs_[p], i) = table.rows[i].initial;
                programs_[p].name.set(table.initialName);
            }
        } else {
            single_.name.set(table.initialName);
        }
    }
    ~TableCore() override {
        if constexpr (kHasBank) delete[] programs_;
    }

    // Host threads, the editor or the audio thread. Stores the value as the
    // current value and in the current program, then calls the row's apply
    // function; for any index, also one beyond the rows, the editor hook
    // follows while an editor is registered.
    void setParameter(int32_t index, float value) override {
        if (index >= 0 && index < N) {
            const Row& row = table_.rows[index];
            if (!row.trigger) store(index, value);
            if (row.apply) row.apply(self(), value);
        }
        if (this->getEditor()) postUpdateEditor();
    }
    float getParameter(int32_t index) override {
        if (index < 0 || index >= N || table_.rows[index].trigger) return 0.0f;
        return values_[index];
    }

    // Makes the program current and applies its values through the virtual
    // setParameter in the table's program order (an editor build's editor
    // hears of each). An effect without a bank keeps the base's setProgram.
    void setProgram(int32_t program) override {
        if constexpr (kHasBank) {
            if (!programs_ || program < 0 || program >= this->numPrograms) return;
            this->curProgram = program;
            // One snapshot first: each setParameter writes its value back.
            float snapshot[N];
            for (int32_t i = 0; i < N; ++i)
                snapshot[i] = table_.rows[i].trigger ? 0.0f : fieldOf(programs_[program], i).load();
            for (int32_t index : table_.programOrder)
                if (!table_.rows[index].trigger) this->setParameter(index, snapshot[index]);
        } else {
            Base::setProgram(program);
        }
    }
    // Longer names are cut to the record's capacity.
    void setProgramName(char* name) override {
        if (ProgramName<kNameCapacity>* n = currentName()) n->set(name);
    }
    void getProgramName(char* name) override {
        const ProgramName<kNameCapacity>* n = currentName();
        if (!n) return;
        if (table_.nameDisplay == NameDisplay::kNumberedInit) {
            char stored[kNameCapacity];
            n->get(stored);
            programDisplayName(stored, this->curProgram, name);
        } else {
            n->get(name);
        }
    }

    // The program's record as it is kept: the bank's record, or without a
    // bank the current values and the one name (for every program index).
    bool readProgram(int32_t index, float* values, char* name, char* shown, size_t capacity) override {
        if (!values || !name || capacity == 0 || index < 0 || index >= this->numPrograms) return false;
        char stored[kNameCapacity];
        if constexpr (kHasBank) {
            if (!programs_) return false;
            for (int32_t i = 0; i < N; ++i)
                values[i] = table_.rows[i].trigger ? 0.0f : fieldOf(programs_[index], i).load();
            programs_[index].name.get(stored);
        } else {
            for (int32_t i = 0; i < N; ++i) values[i] = table_.rows[i].trigger ? 0.0f : values_[i].load();
            single_.name.get(stored);
        }
        copyText(name, stored, capacity);
        if (shown) {
            if (table_.nameDisplay == NameDisplay::kNumberedInit) {
                char numbered[kProgramNameCapacity];
                programDisplayName(stored, index, numbered);
                copyText(shown, numbered, capacity);
            } else {
                copyText(shown, stored, capacity);
            }
        }
        return true;
    }

    // An index beyond the rows writes nothing (but the table's unknown label).
    void getParameterName(int32_t index, char* text) override {
        if (index >= 0 && index < N) std::strcpy(text, table_.rows[index].name);
    }
    void getParameterLabel(int32_t index, char* text) override {
        if (index >= 0 && index < N)
            std::strcpy(text, table_.rows[index].label);
        else if (table_.unknownLabel)
            std::strcpy(text, table_.unknownLabel);
    }
    void getParameterDisplay(int32_t index, char* text) override {
        if (index >= 0 && index < N) table_.rows[index].display(self(), values_[index], text);
    }

protected:
    const Table& table() const { return table_; }

    // The capacity of a program name, terminator included.
    static constexpr size_t kNameCapacity = sizeof(std::declval<Program&>().name);

    // Called at the end of every setParameter (any index) while an editor is
    // registered; an editor build asks its editor for a redraw here.
    virtual void postUpdateEditor() {}

    // The storing half of setParameter: the current value and the current
    // program's field, without the apply function.
    void store(int32_t index, float value) {
        values_[index] = value;
        if constexpr (kHasBank)
            if (programs_) fieldOf(programs_[this->curProgram], index) = value;
    }

    // For an effect that applies initial values instead of a first program:
    // setParameter with every row's initial value in index order, triggers
    // passed by.
    void applyInitialValues() {
        for (int32_t i = 0; i < N; ++i)
            if (!table_.rows[i].trigger) this->setParameter(i, table_.rows[i].initial);
    }

    // The bank could not be allocated (an effect without a bank has none to miss).
    bool programsMissing() const {
        if constexpr (kHasBank) return programs_ == nullptr;
        return false;
    }

    // Program `index`'s name as stored, without a number; false (and nothing
    // written) for an index outside the bank.
    bool storedProgramName(int32_t index, char* text) const {
        if constexpr (kHasBank) {
            if (!programs_ || index < 0 || index >= this->numPrograms) return false;
            programs_[index].name.get(text);
            return true;
        }
        return false;
    }
    // Copies the whole current program (values and name) over `destination`;
    // false for a destination outside the bank.
    bool copyCurrentProgram(int32_t destination) {
        if constexpr (kHasBank) {
            if (!programs_ || destination < 0 || destination >= this->numPrograms) return false;
            programs_[destination] = programs_[this->curProgram];
            return true;
        }
        return false;
    }
    // The current program's record; null without a bank.
    Program* currentProgram() {
        if constexpr (kHasBank) return programs_ ? &programs_[this->curProgram] : nullptr;
        return nullptr;
    }
    // Program `index`'s record; null without a bank or outside it.
    Program* programRecord(int32_t index) {
        if constexpr (kHasBank)
            return programs_ && index >= 0 && index < this->numPrograms ? &programs_[index] : nullptr;
        return nullptr;
    }

    // The current value of every parameter (0 for a trigger), in index order.
    Relaxed<float> values_[N];

private:
    Effect& self() { return static_cast<Effect&>(*this); }
    const Effect& self() const { return static_cast<const Effect&>(*this); }
    Relaxed<float>& fieldOf(Program& p, int32_t index) {
        return field(p, table_.rows[index].field);
    }
    ProgramName<kNameCapacity>* currentName() {
        if constexpr (kHasBank)
            return programs_ ? &programs_[this->curProgram].name : nullptr;
        else
            return &single_.name;
    }

    const Table& table_;
    Program* programs_ = nullptr;  // the bank, owned; unused without one
    // Without a bank: the one program name (NoPrograms). With one: unused.
    std::conditional_t<kHasBank, char, Program> single_{};
};

}  // namespace detail

// `Effect` derives from TableEffect<Effect, Program, N, Base> and hands its
// table to the constructor. Program is the effect's program record (named
// fields, or `values` in parameter order, and a ProgramName `name`), or
// NoPrograms. Base is AudioEffectX, or AudioEffect for an effect of the first
// interface generation (which answers no parameter properties).
template <class Effect, class Program, int N, class Base = AudioEffectX,
          bool = std::is_base_of<AudioEffectX, Base>::value>
class TableEffect : public detail::TableCore<Effect, Program, N, Base> {
public:
    using detail::TableCore<Effect, Program, N, Base>::TableCore;
};

template <class Effect, class Program, int N, class Base>
class TableEffect<Effect, Program, N, Base, true>
    : public detail::TableCore<Effect, Program, N, Base> {
public:
    using detail::TableCore<Effect, Program, N, Base>::TableCore;

    // The row's steps; false and the record untouched for a row without any.
    bool getParameterProperties(int32_t index, VstParameterProperties* p) override {
        if (index < 0 || index >= N) return false;
        const ParamSteps& s = this->table().rows[index].steps;
        if (s.flags == 0) return false;
        p->flags = s.flags;
        if (s.flags & kVstParameterUsesIntegerMinMax) {
            p->minInteger = s.lower;
            p->maxInteger = s.upper;
        }
        if (s.flags & kVstParameterUsesIntStep) {
            p->stepInteger = s.step;
            if (s.largeStep != 0) p->largeStepInteger = s.largeStep;
        }
        return true;
    }
};

}  // namespace vst2
