// Worker threads as the framework starts them: running at once, with one pointer as argument.
#pragma once

#include <memory>
#include <thread>

#include "platform/win_types.h"

using AFX_THREADPROC = UINT (*)(void* parameter);

class CWinThread {
  public:
    CWinThread(AFX_THREADPROC procedure, void* parameter)
        : thread_([procedure, parameter] { procedure(parameter); }) {}
    ~CWinThread() { Join(); }
    CWinThread(const CWinThread&) = delete;
    CWinThread& operator=(const CWinThread&) = delete;

    // Waits until the thread has ended; returns at once when it already has been waited for.
    void Join() {
        if (thread_.joinable()) {
            thread_.join();
        }
    }

  private:
    std::thread thread_;
};

inline std::unique_ptr<CWinThread> AfxBeginThread(AFX_THREADPROC procedure, void* parameter) {
    return std::make_unique<CWinThread>(procedure, parameter);
}
