// The commands of `nettest`, the test harness of the channel protocol and the session layer:
//   nettest pair [--seed N] [--loss P] [--dup P] [--reorder] [--delay MS] [--msgs N]
//                [--max-size BYTES] [--max-seconds S]
// runs two UDP channels (`NetChannelBasic`) against each other over a fake wire on a virtual
// clock: each datagram is lost with probability P (--loss), delivered twice with probability P
// (--dup), held an extra random time of up to twice the one-way delay (--reorder), and arrives
// after --delay milliseconds (default 20). A producer thread sends --msgs messages (default
// 1000) each way, a random mix of guaranteed ordered messages in the normal and the urgent
// class and non-guaranteed ones, of 12 to --max-size data bytes (default 200), while the
// calling thread runs the peers' transmission passes, receptions and periodic work as the
// peer thread does, one cycle per virtual millisecond. It prints what each end sent and
// received and "FAIL: ..." for every broken promise: a guaranteed message missing, repeated or
// out of order within its class, a non-guaranteed one repeated, or a payload changed. The run
// is bounded by --max-seconds of virtual time (default 3600) and is repeatable for a seed.
//   nettest pair --udp [--seed N] [--msgs N] [--max-size BYTES] [--max-seconds S]
// runs the same messages and checks between two UDP peers (`NetPeerUDP`) on 127.0.0.1, each
// bound to a port the system picks, on the real clock: each peer's thread transmits, receives
// and ticks its channel as in the server. The seed sets the mix of messages only; the run is
// bounded by --max-seconds of real time (default 300). The wire options do not apply to it.
// The fake wire is an interface (`NettestWire`), so other faults can stand in for it.
//   nettest connect [ADDRESS] [--port N] [--ip A] [--key K] [--name TEXT] [--password TEXT]
//                   [--version N] [--mods TEXT]
// connects a session client (`NetClient`) to the session server at ADDRESS ("host[:port]",
// 127.0.0.1 and --port when empty), prints the status, the player id and the channel's
// statistics, then leaves. The client peer binds the ports of "port=" N (default 2302) on
// "ip=" A; K is the application key (default 0), the version is both the actual and the
// required one. Exit status 0 when the server accepted the client.
//   nettest enum [ADDRESS] [--port N] [--ip A] [--key K] [--seconds S]
// searches sessions (`NetSessionEnum`) at ADDRESS or, without one, on the local network for S
// seconds (default 3), starting the search again every 3 s, and prints every session found.
// Exit status 1 when no request could be sent.
#pragma once

#include <cstdint>
#include <cstdio>
#include <vector>

// A link between end 0 and end 1 that carries whole datagrams.
class NettestWire {
public:
  virtual ~NettestWire() = default;
  // Takes a datagram that end `from` hands over at time `now` (microseconds).
  virtual void Send(int from, const uint8_t *datagram, uint32_t length, int64_t now) = 0;
  // The next datagram that has reached end `to` by `now`; false when none has.
  virtual bool Receive(int to, int64_t now, std::vector<uint8_t> &out) = 0;
};

// Runs one command line (argv[0] is the program); answers the exit status: 0 every promise
// kept, 1 a failure, 2 a usage error.
int RunNettest(int argc, char **argv, FILE *out, FILE *err);
// The session commands (argv[1] is "connect" or "enum"), with the same exit statuses.
int RunNettestConnect(int argc, char **argv, FILE *out, FILE *err);
int RunNettestEnum(int argc, char **argv, FILE *out, FILE *err);
// Prints the usage of every command; answers 2.
int NettestUsage(FILE *err);
