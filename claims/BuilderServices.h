#pragma once
// What the claim builder takes from outside, so that a build runs headless
// and deterministically in tests: the setup dialog's values, the clock, modal
// messages, the progress window and the message pump.
#include <functional>
#include <string>

class IClock;
class IPrompter;
class ISetupSettings;

// The progress window (overall and current gauge, one text line) as the
// build drives it.
class IBuildProgress {
public:
    virtual ~IBuildProgress() = default;
    virtual void SetText(const std::string &text) = 0;
    // Shows the window, or brings it to the front when it is already shown.
    virtual void Show() = 0;
    virtual void SetTotal(int position) = 0;
    virtual void StepTotal() = 0;
    // The current gauge restarts at 0 with max as its end.
    virtual void StartCurrent(int max) = 0;
    virtual void StepCurrent() = 0;
    virtual void Close() = 0;
};

// For builds nobody watches (tests, tools).
class TNoBuildProgress : public IBuildProgress {
public:
    void SetText(const std::string &) override {}
    void Show() override {}
    void SetTotal(int) override {}
    void StepTotal() override {}
    void StartCurrent(int) override {}
    void StepCurrent() override {}
    void Close() override {}
};

struct TBuilderServices {
    const ISetupSettings &frmSetup;
    IPrompter &Prompter;
    const IClock &Clock;
    IBuildProgress &Progress;
    // Lets the window system handle pending messages between long steps.
    std::function<void()> ProcessMessages;
};
