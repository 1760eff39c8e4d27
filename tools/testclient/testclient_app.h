// The headless test client: the program's start-up up to the basic configuration, the core
// configuration and the core string tables on its own copy of the data set, then a remote client
// of the session named by "--server" stepped by a 20 ms paced loop, driven by commands on
// standard input and reporting events on standard output (testclient_events.h); the end of
// standard input and a stop signal count as "quit". Report lines go to standard error. Main
// thread.
#pragma once

// The whole program; the exit status (testclient_events.h).
int RunTestClient(int argc, char **argv);
