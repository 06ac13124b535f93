#pragma once

// TApplication: the application object and the main message loop, and the quit request.
//
// The quit request: PostQuitMessage(code) calls QCoreApplication::exit(code) and marks the
// request pending. While it is pending, every modal loop that runs or starts ends at once without
// an answer (IDNOANSWER), PumpWaitingMessages returns at once, and the main loop ends as soon as
// control returns to it; Run then returns code. Closing the main window from its caption posts
// the quit request with 0.

#include "platform/window/tframewindow.h"

#include <functional>
#include <memory>

class QApplication;

class TApplication {
public:
    // Uses the running QApplication, or makes one (with the program's own arguments when given).
    TApplication();
    TApplication(int& argc, char** argv);
    virtual ~TApplication();
    TApplication(const TApplication&) = delete;
    TApplication& operator=(const TApplication&) = delete;

    // Calls InitMainWindow, creates and shows the main window, runs the message loop and returns
    // the code given to PostQuitMessage (0 when the loop ended otherwise).
    int Run();

    // Makes the main window; overrides call SetMainWindow. The default makes an empty frame.
    virtual void InitMainWindow();

    // Takes ownership of window; it is destroyed with the application object.
    void SetMainWindow(TFrameWindow* window);
    TFrameWindow* GetMainWindow() const { return m_mainWindow.get(); }

    // The same as the free PumpWaitingMessages.
    void PumpWaitingMessages();

    // The application object alive now, or nullptr.
    static TApplication* Current();

private:
    std::unique_ptr<QApplication> m_ownApplication;  // only when we made it
    std::unique_ptr<TFrameWindow> m_mainWindow;
};

// Posts the request to end the program with exitCode (see above).
void PostQuitMessage(int exitCode = 0);

// True from PostQuitMessage until the main loop of Run has ended.
bool QuitRequestPending();

// Called by PostQuitMessage, on the window's thread, as the request is posted: running work sets
// its stop here, at once, wherever the request came from. An empty function removes the hook.
void SetQuitRequestHook(std::function<void()> hook);

// Handles every event now waiting in the queue (paints included), and the events that those
// post in turn (a repaint that a closing dialog makes due), pass after pass, and returns when a
// pass finds none left. Returns at once, handling nothing, while a quit request is pending. A quit
// request posted by one of the events handled does not stop the others of its pass, but any modal
// loop they start ends at once and no further pass is made.
void PumpWaitingMessages();
