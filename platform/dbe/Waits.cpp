// The engine lock, and waiting for other processes without it.
//
// Every API call runs under one engine-wide lock. A wait for another process
// (SQLite's busy wait for a file lock, a record lock held by another
// process's statement) lets the lock go so that other threads go on with
// other connections. Meanwhile the connections the waiting call has reached
// are marked as its own: a lookup of one of their handles by another call
// ends that call unchanged (RetryCall) and starts it again when a wait has
// ended. So no thread uses a connection whose SQLite mutex the waiting
// thread holds (it would block holding the engine lock, and the waiter could
// never take it back), and nothing the waiting call refers to goes away.
#include <algorithm>
#include <condition_variable>
#include <thread>

#include "Engine.h"

namespace dbe {

namespace {

// Nothing to destroy: connections may still end from static destructors
// after the thread's own objects are gone.
struct CallState {
    int depth = 0;               // nested API calls on this thread
    Connection *used[MaxCallConnections] = {}; // connections the outermost call reached
    int usedCount = 0;
    bool usedAll = false;        // it walks every connection (or more than used holds): it keeps the lock
    Connection **usedEnd() { return used + usedCount; }
};
thread_local CallState call;

std::condition_variable_any &waitEnded()
{
    static std::condition_variable_any &cv = *new std::condition_variable_any; // lives as long as the engine
    return cv;
}
uint64_t waitsEnded = 0; // under the engine lock

} // namespace

std::recursive_mutex &engineMutex()
{
    static std::recursive_mutex &m = *new std::recursive_mutex; // lives as long as the engine
    return m;
}

CallScope::CallScope()
{
    if (call.depth++ == 0) {
        call.usedCount = 0;
        call.usedAll = false;
    }
}

CallScope::~CallScope() { --call.depth; }

bool CallScope::outermost() { return call.depth == 0; }

void awaitWaitEnd(std::unique_lock<std::recursive_mutex> &lock)
{
    const uint64_t seen = waitsEnded;
    waitEnded().wait(lock, [&] { return waitsEnded != seen; });
}

void useConnection(Connection &c)
{
    if (call.depth == 0)
        return;
    if (c.waitingCall && c.waitingCall != &call)
        throw RetryCall{};
    if (std::find(call.used, call.usedEnd(), &c) != call.usedEnd())
        return;
    if (call.usedCount == MaxCallConnections)
        call.usedAll = true;
    else
        call.used[call.usedCount++] = &c;
}

bool waitedOnElsewhere(const Connection &c) { return c.waitingCall && c.waitingCall != &call; }

void reachAllConnections() { call.usedAll = true; }

void settleCallConnections()
{
    if (call.depth != 1) // an outer call may still be in the middle of its own step
        return;
    for (Connection **c = call.used; c != call.usedEnd(); ++c)
        settleTransaction(**c);
}

void connectionGone(const Connection &c)
{
    call.usedCount = static_cast<int>(std::remove(call.used, call.usedEnd(), &c) - call.used);
}

WaitOutside::WaitOutside(Connection *c)
{
    if (call.depth == 0 || call.usedAll || !c)
        return;
    // Nothing here may throw: it runs inside SQLite's busy handler.
    Connection *mine[MaxCallConnections + 1];
    int count = static_cast<int>(std::copy(call.used, call.usedEnd(), mine) - mine);
    if (std::find(mine, mine + count, c) == mine + count)
        mine[count++] = c;
    for (int k = 0; k < count; ++k)
        if (mine[k]->waitingCall) // another call's (it cannot be this one's): keep the lock
            return;
    for (int k = 0; k < count; ++k) {
        mine[k]->waitingCall = &call;
        marked_[k] = mine[k];
    }
    markedCount_ = count;
    depth_ = call.depth;
    for (int k = 0; k < depth_; ++k)
        engineMutex().unlock();
}

WaitOutside::~WaitOutside()
{
    if (markedCount_ == 0)
        return;
    for (int k = 0; k < depth_; ++k)
        engineMutex().lock();
    for (int k = 0; k < markedCount_; ++k)
        marked_[k]->waitingCall = nullptr;
    ++waitsEnded;
    waitEnded().notify_all();
}

// SQLite's busy handler: short steps up to DBE_WRITE_WAIT_MS in all, each
// slept without the engine lock where that is sound. The lock is only tried
// again when a step ends, so the steps stay short: a waiter that slept longer
// would keep missing the moments the file is free between other writers'
// commits, and wait out its limit while they go on.
int busyWait(void *db, int count)
{
    constexpr int step = 2;
    const int64_t prior = int64_t{step} * count;
    if (prior >= DBE_WRITE_WAIT_MS)
        return 0;
    const int delay = static_cast<int>(std::min<int64_t>(step, DBE_WRITE_WAIT_MS - prior));
    Connection *owner = call.depth > 0 ? connectionOf(static_cast<sqlite3 *>(db)) : nullptr;
    // Waiting while holding a record that the holder of the file wants would
    // make each wait for the other till the limit: this side gives way.
    if (owner && holdsWhatOthersWant(*owner))
        return 0;
    WaitOutside outside(owner);
    std::this_thread::sleep_for(std::chrono::milliseconds(delay));
    return 1;
}

} // namespace dbe
