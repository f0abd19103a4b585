#pragma once
// A device end on a UNIX socket that behaves like the simulated device until the host has
// logged in, and then misbehaves on purpose in one of a few ways. For the tests that a broken
// or hostile device cannot hang, flood or fool the program.

#include <atomic>
#include <memory>
#include <string>
#include <thread>

class SimDevice;

class HostileEndpoint
{
public:
    enum class Mode {
        StopsReading,    // keeps the connection, reads and sends nothing more
        EndlessReply,    // answers with command text that never ends (no "\r\nOK")
        EventFlood,      // the real device, with event lines sent without pause between
        OversizedLength, // the real device, with reports whose length byte is past 60 between
        ReportFlood,     // the real device, with reports of random bytes between
    };

    HostileEndpoint(Mode mode, std::string path);
    ~HostileEndpoint();
    HostileEndpoint(const HostileEndpoint&) = delete;
    HostileEndpoint& operator=(const HostileEndpoint&) = delete;

    bool listening() const { return listenFd >= 0; }
    std::string device() const { return "socket:" + path; }
    SimDevice& sim() { return *simDevice; }
    bool misbehaving() const { return turned.load(); }
    // Reports sent by the misbehaviour so far.
    long long floodReports() const { return flooded.load(); }

private:
    void serve();
    void serveConnection(int fd);

    Mode mode;
    std::string path;
    std::shared_ptr<SimDevice> simDevice;
    int listenFd = -1;
    int stopFd = -1;
    std::atomic<bool> turned{false};
    std::atomic<long long> flooded{0};
    std::thread server;
};
