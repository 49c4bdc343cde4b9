// Modal dialogs on a terminal: timers fire from the loop, the dialog is drawn as one line on
// standard error when that is a terminal, and Esc, Enter and a request to stop (stop_request.h)
// reach the dialog as the dialog manager's keys and a close would.
#include <poll.h>
#include <pthread.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>

#include "../common/window_backend.h"
#include "platform/dialog.h"
#include "platform/stop_request.h"
#include "platform/text.h"

namespace {

long long NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Raw keys from the terminal, for the length of one modal run.
class TerminalInput {
  public:
    TerminalInput() {
        // Only the terminal's foreground job may change its modes or read it: a job started in the
        // background would be stopped (SIGTTOU, SIGTTIN) with the panel held.
        if (::isatty(STDIN_FILENO) && ::tcgetpgrp(STDIN_FILENO) == ::getpgrp() &&
            tcgetattr(STDIN_FILENO, &saved_) == 0) {
            termios raw = saved_;
            raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
            raw.c_cc[VMIN] = 0;
            raw.c_cc[VTIME] = 0;
            modesChanged_ = keys_ = tcsetattr(STDIN_FILENO, TCSANOW, &raw) == 0;
        }
    }
    ~TerminalInput() {
        if (modesChanged_) {
            // A job sent to the background meanwhile would be stopped by SIGTTOU here, after its
            // pass, with the panel still held; blocked, the modes are simply put back.
            sigset_t ttou;
            sigset_t previous;
            sigemptyset(&ttou);
            sigaddset(&ttou, SIGTTOU);
            pthread_sigmask(SIG_BLOCK, &ttou, &previous);
            tcsetattr(STDIN_FILENO, TCSANOW, &saved_);
            pthread_sigmask(SIG_SETMASK, &previous, nullptr);
        }
    }

    // Waits up to `ms` for a key; 0 when none came.
    int WaitForKey(long long ms) {
        if (!keys_) {
            ::poll(nullptr, 0, static_cast<int>(ms));
            return 0;
        }
        pollfd input{STDIN_FILENO, POLLIN, 0};
        if (::poll(&input, 1, static_cast<int>(ms)) <= 0) {
            return 0;
        }
        unsigned char key = 0;
        if (::read(STDIN_FILENO, &key, 1) != 1) {
            // A hung-up terminal reads as ready for ever; waiting on it would spin.
            keys_ = false;
            return 0;
        }
        return key;
    }

  private:
    termios saved_{};
    bool keys_ = false;
    bool modesChanged_ = false;
};

// The dialog's static texts and progress bars as one line on standard error, redrawn in place.
class TerminalView {
  public:
    explicit TerminalView(const CWnd* window)
        : window_(window), enabled_(platform::DialogsAreSeen()) {}
    ~TerminalView() {
        if (drawn_) {
            std::fputs("\n", stderr);
        }
    }

    bool Shows(const CWnd* window) const { return window == window_; }

    void Draw(const std::wstring& caption, const std::map<int, ControlState>& controls) {
        if (!enabled_) {
            return;
        }
        // Texts first, then bars: the line reads like the window, status above progress.
        std::wstring line = caption;
        for (const auto& [id, control] : controls) {
            if (control.visible && control.kind == ControlKind::kStatic && !control.text.empty()) {
                line += (line.empty() ? L"" : L"  ") + control.text;
            }
        }
        for (const auto& [id, control] : controls) {
            if (control.visible && control.kind == ControlKind::kProgress) {
                const int span =
                    control.rangeHigh > control.rangeLow ? control.rangeHigh - control.rangeLow : 1;
                const int percent = (control.position - control.rangeLow) * 100 / span;
                const int filled = percent * 30 / 100;
                line += L"  [" + std::wstring(filled, L'#') + std::wstring(30 - filled, L'.') +
                        L"] " + std::to_wstring(percent) + L"%";
            }
        }
        if (line == last_) {
            return;
        }
        last_ = line;
        std::fprintf(stderr, "\r\x1b[2K%s", platform::ToUtf8(line).c_str());
        std::fflush(stderr);
        drawn_ = true;
    }

  private:
    const CWnd* window_;
    bool enabled_;
    bool drawn_ = false;
    std::wstring last_;
};

TerminalView* g_view = nullptr;

constexpr int kEscape = 0x1B;

}  // namespace

// Only the process's controlling terminal counts. Any other terminal (one that `setsid`, a service
// or a remote command handed over as the standard streams) sends no hang-up when it goes away and
// gives no keys to a job outside its session, so a window waiting there could never be closed.
bool platform::DialogsAreSeen() {
    return ::isatty(STDERR_FILENO) != 0 && ::tcgetsid(STDERR_FILENO) == ::getsid(0);
}

// The terminal shows the running modal dialog; a change to any other window draws nothing.
void WindowBackend::CaptionChanged(CWnd& window) {
    if (g_view != nullptr && g_view->Shows(&window)) {
        g_view->Draw(window.caption_, window.controls_);
    }
}

void WindowBackend::ControlChanged(CWnd& window, int, ControlAspect) {
    CaptionChanged(window);
}

void WindowBackend::IconChanged(CWnd&, bool) {}

// The modal loop reads the timers from the window's state.
void WindowBackend::TimerStarted(CWnd&, UINT_PTR, UINT) {}
void WindowBackend::TimerKilled(CWnd&, UINT_PTR) {}
void WindowBackend::DialogEnded(CDialogEx&, int) {}

bool WindowBackend::SendAcrossThreads(CWnd&, UINT, WPARAM, LPARAM, UINT, LRESULT&, bool&) {
    return false;
}

INT_PTR CDialogEx::DoModal() {
    ResetFromTemplate();

    TerminalView view(this);
    TerminalInput input;
    TerminalView* outerView = g_view;
    g_view = &view;
    view.Draw(caption_, controls_);

    OnInitDialog();
    while (!ended_) {
        long long now = NowMs();
        for (const auto& [id, delay] : timers_) {
            timerDue_.try_emplace(id, now + delay);
        }
        long long wait = 10;  // also how long a message sent from another thread may wait
        for (const auto& [id, due] : timerDue_) {
            wait = std::min(wait, std::max(0LL, due - now));
        }
        const int key = input.WaitForKey(wait);
        DispatchSentMessages();
        if (platform::StopRequested()) {
            platform::TakeStopRequest();
            SendMessage(WM_CLOSE);
        } else if (key == kEscape) {
            SendMessage(WM_COMMAND, IDCANCEL);
        } else if (key == '\n' || key == '\r') {
            SendMessage(WM_COMMAND, IDOK);
        }
        now = NowMs();
        for (auto it = timerDue_.begin(); !ended_ && it != timerDue_.end();) {
            const UINT_PTR id = it->first;
            if (it->second > now) {
                ++it;
                continue;
            }
            // A timer keeps firing until it is killed; its next turn counts from now.
            it->second = now + timers_[id];
            SendMessage(WM_TIMER, id);
            it = timerDue_.upper_bound(id);
        }
    }
    g_view = outerView;
    return result_;
}
