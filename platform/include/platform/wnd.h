// The framework's window class, as far as our programs derive from it. It grows with the windows
// that need it; a class that only borrows the base (the AUX layer's class form) needs nothing more.
#pragma once

class CWnd {
  public:
    CWnd() = default;
    CWnd(const CWnd&) = delete;
    CWnd& operator=(const CWnd&) = delete;
    virtual ~CWnd() = default;
};
