// A machine hold for the updater's tasks run in a test's own process: its power reading is what
// the test sets, and each call is kept in order beside the AUX calls that the panel saw, so that
// a test can tell what happened before the first erase and after the pass had ended.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "engine/machine_hold.h"

namespace testsupport {

class ScriptedHold : public IMachineHold {
  public:
    PowerReading power{PowerVerdict::kEnough, "on mains power"};
    std::string notes;
    // "ReadPower", "Take", "LetGo", in the order they came.
    std::vector<std::string> calls;
    // Called with each call's name as it comes: a test ties it to the panel's trace there.
    std::function<void(const std::string&)> onCall;

    PowerReading ReadPower() override {
        Note("ReadPower");
        return power;
    }
    void Take() override { Note("Take"); }
    void LetGo() override { Note("LetGo"); }
    std::string Notes() const override { return notes; }

  private:
    void Note(const std::string& call) {
        calls.push_back(call);
        if (onCall) {
            onCall(call);
        }
    }
};

}  // namespace testsupport
