#pragma once
// Where "now" comes from. Code that stamps files or envelopes takes an
// IClock so tests can fix the time.
#include "DateTime.h"

class IClock {
public:
    virtual ~IClock() = default;
    // The current local date and time.
    virtual TDateTime Now() const = 0;
};

// The machine's local time, to the millisecond.
class SystemClock : public IClock {
public:
    TDateTime Now() const override;
};

// A clock that shows whatever it was set to.
class FixedClock : public IClock {
public:
    explicit FixedClock(TDateTime now) : now_(now) {}
    void SetNow(TDateTime now) { now_ = now; }
    TDateTime Now() const override { return now_; }

private:
    TDateTime now_;
};

// The program's system clock, for callers that are not handed one.
IClock &DefaultClock();
