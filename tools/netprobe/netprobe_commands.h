// `netprobe`: a scriptable remote client of the multiplayer server, for tests and for probing
// the server with hostile input. It uses only the session client, the message formats and the
// message classes: no game, no world.
//
//   netprobe [ADDRESS] --steps FILE [--port N] [--ip A] [--key K] [--name TEXT]
//            [--password TEXT] [--id TEXT] [--version N] [--mods TEXT] [--dir DIR]
//            [--answers DIR [--banks N]]
//
// It connects to the session server at ADDRESS ("host[:port]", 127.0.0.1 and --port when
// empty) as --name with --password, its client peer bound to the ports of "port=" N (default
// 2302) on "ip=" A, application key K (default 0), version N (default 159) as the actual and the
// required one and in its login. Every received message is printed as one line "recv <type>
// <name> item=value ..."; the format messages (type 1, ids 4..272) are kept, used to encode and
// decode, and compared with this program's own registry ("FAIL: format ..." for one that
// differs or comes out of order; "formats: 269 received, all equal to ours" when all came).
// Files of types 20 and 22 are written below the working folder --dir (a relative folder, made
// when missing; default "netprobe"; "$\" at the start of a received path means that folder).
// Then it runs the steps of FILE (see netprobe_steps.h), printing "send ..." per sent message,
// "ok <line>: ..." per met expectation and "FAIL: line <n>: ..." for one not met, after which it
// stops. A kick is printed as "kicked: reason <n> text "..."".
//
// With --answers DIR the probe answers data- and file-signature questions (198, 271) and
// integrity questions (119) from the signed banks of DIR (the first N with --banks N), printing
// "answer <type> ..." per answer (see netprobe_answers.h).
//
// Every line is written out as soon as it is complete (`out` is made line-buffered before its
// first use), so that a reader of a pipe sees each event while the probe still runs.
//
// Exit status: 0 every step done and every check passed, 1 a failed expectation, a failed send,
// a format that differs or a refused connection, 2 a usage error or a bad step file.
#pragma once

#include <cstdio>

int RunNetprobe(int argc, char **argv, FILE *out, FILE *err);
// Prints the usage; answers 2.
int NetprobeUsage(FILE *err);

// Test seam: called on the probe's thread once per pass of its receive loop (every few
// milliseconds while it waits), so that a test can run a server stand-in in the same thread.
// Null removes it.
void SetNetprobePumpHook(void (*hook)(void *context), void *context);
