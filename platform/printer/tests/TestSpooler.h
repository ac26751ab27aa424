#pragma once
// A print spooler of the test's own: cupsd in a temporary folder, reached
// through a socket there, with queues whose jobs are kept as PDF files so a
// test can read what the printer got. The process talks to it alone while it
// runs.
#include <map>
#include <string>
#include <vector>

class TTestSpooler {
public:
    TTestSpooler();
    ~TTestSpooler();
    TTestSpooler(const TTestSpooler &) = delete;
    TTestSpooler &operator=(const TTestSpooler &) = delete;

    // Empty when the spooler runs, else why a test must be skipped.
    const std::string &SkipReason() const { return skip_; }

    // A queue; duplex offers one- and two-sided printing (long edge by default).
    void AddQueue(const std::string &name, const std::string &paper, bool duplex);
    void Reject(const std::string &name);
    // Stops the spooler: later jobs find nobody to take them.
    void Stop();

    // The newest job of the queue, 0 when there is none.
    int LastJob(const std::string &queue) const;
    // Waits until the job has ended; the job's attributes as text ("sides",
    // "media", "copies", ...; a list joined by ",").
    std::map<std::string, std::string> JobAttributes(int job) const;
    // The text of each page the printer got, in order.
    std::vector<std::string> JobPages(int job) const;

private:
    std::string folder_, socket_, skip_;
    int pid_ = -1;
};
