// The machine kept up while a pass writes the panel's flash: no sleep (an idle timer, a closed
// lid), no shut-down or restart, and the display kept on, since an idle display power-down
// switches the panel's link off. A scope object: taken when made, let go when destroyed.
//
// Linux: a logind inhibitor lock ("sleep:shutdown:idle:handle-lid-switch", mode "block"), held
// by its file descriptor. Windows: the thread's execution state (system and display required),
// and a shut-down block with its reason on the program's window and on a hidden window of our
// own, whose thread answers a shut-down's query "not yet" while the pass runs.
#pragma once

#include <memory>
#include <string>

class CWnd;

namespace platform {

class MachineKeptAwake {
  public:
    // `who`: the program, for the system's list of locks; `why`: for a person, shown by the
    // system where it tells what holds a shut-down off; `window`: the program's own window, or
    // null. Made and destroyed on the thread that runs the pass.
    MachineKeptAwake(const std::string& who, const std::string& why, CWnd* window);
    ~MachineKeptAwake();
    MachineKeptAwake(const MachineKeptAwake&) = delete;
    MachineKeptAwake& operator=(const MachineKeptAwake&) = delete;

    // What could not be held and why, for one line of the program's output; empty when all was.
    const std::string& Problems() const { return problems_; }

  private:
    struct Held;
    std::unique_ptr<Held> held_;
    std::string problems_;
};

}  // namespace platform
