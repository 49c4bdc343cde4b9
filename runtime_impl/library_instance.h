// The one state of a library of ours that stands in for a runtime, for its exported entry points:
// made at the first call and freed when the library is unloaded, not among the program's exit
// handlers, since a program may close the library from the destructor of one of its own statics,
// which runs after every exit handler registered later than that static (a function-local static
// of the library's included).
//
// In the file of the exports, once per library:
//   RUNTIME_IMPL_LIBRARY_INSTANCE(tcon_sim::ControlLibSim)
// defines Library(), which returns it.
#pragma once

namespace runtime_impl {

template <typename State>
class LibraryInstance {
  public:
    static State& Get() {
        if (state_ == nullptr) {
            state_ = new State;
        }
        return *state_;
    }
    static void Free() {
        delete state_;
        state_ = nullptr;
    }

  private:
    static inline State* state_ = nullptr;
};

}  // namespace runtime_impl

#define RUNTIME_IMPL_LIBRARY_INSTANCE(State)                \
    namespace {                                             \
    State& Library() {                                      \
        return runtime_impl::LibraryInstance<State>::Get(); \
    }                                                       \
    __attribute__((destructor)) void FreeLibraryState() {   \
        runtime_impl::LibraryInstance<State>::Free();       \
    }                                                       \
    }
