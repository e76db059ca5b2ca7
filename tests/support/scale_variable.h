// SUITE_UI_SCALE (the editors' scale where the host gives none) set for the
// life of one object, and put back as it was after, for cases that check
// which scale an editor follows.
#pragma once

#include <cstdlib>
#include <string>

namespace testing_support {

class ScaleVariable {
public:
    explicit ScaleVariable(const char* value) {
        if (const char* was = std::getenv("SUITE_UI_SCALE")) {
            was_ = was;
            had_ = true;
        }
        setenv("SUITE_UI_SCALE", value, 1);
    }
    ~ScaleVariable() {
        if (had_)
            setenv("SUITE_UI_SCALE", was_.c_str(), 1);
        else
            unsetenv("SUITE_UI_SCALE");
    }
    ScaleVariable(const ScaleVariable&) = delete;
    ScaleVariable& operator=(const ScaleVariable&) = delete;

private:
    std::string was_;
    bool had_ = false;
};

}  // namespace testing_support
