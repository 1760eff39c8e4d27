#!/usr/bin/env python3
"""The multiplayer milestone end to end over loopback: the real server on a copy of the data set
F1 and processes of the headless test client, each in its own folder with its own copy of F1.
Two clients log in and chat, an administrator kicks one, a banned id and a wrong password are
refused, and the server ends on SIGINT. Every wait has a deadline; nothing sleeps for a fixed
time. On success the working folder is removed; on failure every output file is kept in the
artifacts folder.

  m2_loopback.py --server BIN --client BIN --fixture DIR --artifacts DIR [--skip STEP,...]
"""

import argparse
import ctypes
import os
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time

# The steps in order; each but the first may be left out ("--skip chat,kick").
STEPS = ("login", "chat", "kick", "ban", "password", "shutdown", "hygiene")
SANITIZER_MARKS = ("ERROR: AddressSanitizer", "ERROR: LeakSanitizer", "WARNING: ThreadSanitizer",
                   "runtime error:")
CLIENT_FAULTS = ("Client: Bad message", "Client: Unhandled user message")


class Failure(Exception):
    pass


def die_with_driver():
    """In the child before it runs: it is killed when the driver dies (a CTest time-out), so that
    no process outlives the run."""
    try:
        ctypes.CDLL(None, use_errno=True).prctl(1, signal.SIGKILL)  # PR_SET_PDEATHSIG
    except (OSError, AttributeError):
        pass


def free_udp_port(exclude=()):
    """A UDP port on 127.0.0.1 that was free a moment ago (and is not in `exclude`)."""
    while True:
        with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as s:
            s.bind(("127.0.0.1", 0))
            port = s.getsockname()[1]
        if port not in exclude:
            return port


class Process:
    """A child whose standard output is read line by line (and copied to a file) and whose
    standard error goes to a file."""

    def __init__(self, name, argv, cwd, logs):
        self.name = name
        self.lines = []
        self.cond = threading.Condition()
        self.out_path = os.path.join(logs, name + ".out")
        self.err_path = os.path.join(logs, name + ".err")
        self._out_file = open(self.out_path, "w", encoding="utf-8", errors="replace")
        self._err_file = open(self.err_path, "w", encoding="utf-8", errors="replace")
        self.proc = subprocess.Popen(argv, cwd=cwd, stdin=subprocess.PIPE,
                                     stdout=subprocess.PIPE, stderr=self._err_file,
                                     preexec_fn=die_with_driver)
        self._reader = threading.Thread(target=self._read, daemon=True)
        self._reader.start()

    def _read(self):
        for raw in self.proc.stdout:
            line = raw.decode("utf-8", errors="replace").rstrip("\n")
            self._out_file.write(line + "\n")
            self._out_file.flush()
            with self.cond:
                self.lines.append(line)
                self.cond.notify_all()
        with self.cond:
            self.cond.notify_all()

    def send(self, command):
        self.proc.stdin.write((command + "\n").encode("utf-8"))
        self.proc.stdin.flush()

    def find(self, predicate, start=0):
        """The index of the first line from `start` on that satisfies the predicate, or -1."""
        with self.cond:
            for i in range(start, len(self.lines)):
                if predicate(self.lines[i]):
                    return i
        return -1

    def wait_line(self, predicate, seconds, what):
        """The first line that satisfies the predicate, waiting at most `seconds`."""
        deadline = time.monotonic() + seconds
        with self.cond:
            while True:
                for line in self.lines:
                    if predicate(line):
                        return line
                left = deadline - time.monotonic()
                if left <= 0 or (self.proc.poll() is not None and not self._reader.is_alive()):
                    raise Failure("%s: no %s within %g s" % (self.name, what, seconds))
                self.cond.wait(min(left, 0.1))

    def wait_exit(self, seconds, what):
        try:
            code = self.proc.wait(timeout=seconds)
        except subprocess.TimeoutExpired:
            raise Failure("%s: did not exit (%s) within %g s" % (self.name, what, seconds))
        self._reader.join(5)
        return code

    def output(self):
        with self.cond:
            return list(self.lines)

    def stderr_text(self):
        self._err_file.flush()
        with open(self.err_path, encoding="utf-8", errors="replace") as f:
            return f.read()

    def kill(self):
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()
        self._reader.join(5)

    def close(self):
        self.kill()
        for f in (self.proc.stdin, self.proc.stdout):
            try:
                f.close()
            except OSError:
                pass
        self._out_file.close()
        self._err_file.close()


def wait_until(predicate, seconds, what):
    """Polls the predicate until it holds, at most `seconds`."""
    deadline = time.monotonic() + seconds
    while not predicate():
        if time.monotonic() > deadline:
            raise Failure("no %s within %g s" % (what, seconds))
        time.sleep(0.02)


def starts(prefix):
    return lambda line: line.startswith(prefix)


def equals(text):
    return lambda line: line == text


class Run:
    def __init__(self, args, work):
        self.args = args
        self.work = work
        self.logs = os.path.join(work, "logs")
        os.makedirs(self.logs)
        self.server_dir = os.path.join(work, "server")
        shutil.copytree(args.fixture, self.server_dir)
        self.processes = []
        self.used_ports = set()
        self.port = self.new_port()

    def new_port(self):
        # Each client tries its base port and the few above it.
        port = free_udp_port(self.used_ports)
        self.used_ports.update(range(port - 4, port + 5))
        return port

    def start_server(self):
        self.server = Process("server", [self.args.server, "-cfg=basic.cfg", "-config=server.cfg",
                                         "-port=%d" % self.port, "-pid=server.pid"],
                              self.server_dir, self.logs)
        self.processes.append(self.server)
        # The session is open once the server names its port.
        self.server.wait_line(lambda l: "port %d - Sockets" % self.port in l, 60,
                              "line of the open session")

    def start_client(self, name, uid, password="pw"):
        folder = os.path.join(self.work, name)
        shutil.copytree(self.args.fixture, folder)
        client = Process(name, [self.args.client, "--server", "127.0.0.1:%d" % self.port,
                                "--password", password, "--name", name, "--uid", str(uid),
                                "--workdir", folder, "--port", str(self.new_port()),
                                "--timeout", "90"],
                         folder, self.logs)
        self.processes.append(client)
        return client

    def server_log(self):
        path = os.path.join(self.server_dir, "server.log")
        if not os.path.exists(path):
            return ""
        with open(path, encoding="utf-8-sig", errors="replace") as f:
            return f.read()

    def check(self, condition, message):
        if not condition:
            raise Failure(message)

    def login(self, client):
        client.wait_line(equals("state 3 LOGGED IN"), 10, "state 3 LOGGED IN")
        client.wait_line(starts("formats "), 1, "formats line")
        formats = client.output()[client.find(starts("formats "))]
        self.check(formats == "formats 269", "%s: %s, not formats 269" % (client.name, formats))
        line = client.output()[client.find(starts("connected "))]
        return int(line.split()[1])

    def run(self, skipped):
        for step in STEPS:
            if step not in skipped:
                getattr(self, "step_" + step)()

    def step_login(self):
        self.start_server()
        self.pid_file = os.path.join(self.server_dir, "server.pid")
        wait_until(lambda: os.path.exists(self.pid_file), 5, "server.pid")
        self.a = a = self.start_client("alpha", 1001)
        self.login(a)
        self.b = b = self.start_client("bravo", 1002)
        self.bravo_id = self.login(b)
        for name, uid in (("alpha", 1001), ("bravo", 1002)):
            self.server.wait_line(lambda l, n=name, u=uid: "Player %s connected (id=%d)" % (n, u)
                                  in l, 5, "connected line of %s" % name)
        console = "\n".join(self.server.output())
        self.check(console.find("Player alpha connected (id=1001)") <
                   console.find("Player bravo connected (id=1002)"),
                   "the server's connected lines are not in the order alpha, bravo")
        log = self.server_log()
        self.check(0 <= log.find("Player alpha connected (id=1001)") <
                   log.find("Player bravo connected (id=1002)"),
                   "server.log lacks the connected lines of alpha and bravo in order")
        b.wait_line(lambda l: l.startswith("identity ") and l.split()[2:3] == ["alpha"], 5,
                    "identity of alpha")
        # The dedicated server's own client logs in by no message, so that no client hears of an
        # identity "__SERVER__"; were it built, it would have to be there once too.
        for name, least in (("__SERVER__", 0), ("alpha", 1), ("bravo", 1)):
            held = [l for l in b.output() if l.startswith("identity ") and l.split()[2] == name]
            self.check(least <= len(held) <= 1,
                       "bravo holds %d identities of %s" % (len(held), name))

    def step_chat(self):
        a, b = self.a, self.b
        a.send("chat 0 hello from alpha")
        b.wait_line(equals("chat 0 alpha: hello from alpha"), 5, "alpha's chat line")
        long_text = "".join(chr(ord("a") + i % 26) for i in range(151))
        b.send("chat 0 " + long_text)
        a.wait_line(equals("chat 0 bravo: " + long_text[:150]), 5, "bravo's long chat line")
        a.wait_line(lambda l: l.startswith("chat ") and "Player bravo joined the session." in l, 5,
                    "the connect line naming bravo")

    def step_kick(self):
        """Refused before the administrator login, done after it."""
        a, b = self.a, self.b
        a.send("chat 0 #kick bravo")
        a.send("chat 0 #login adm")
        a.wait_line(equals("admin 1"), 5, "admin 1")
        self.check(b.proc.poll() is None and b.find(starts("ended ")) < 0,
                   "bravo was kicked before alpha's administrator login")
        a.send("chat 0 #kick bravo")
        b.wait_line(starts("ended 2 "), 5, "ended 2")
        code = b.wait_exit(5, "kicked")
        self.check(code == 22, "bravo exited %s after the kick, not 22" % code)
        a.wait_line(equals("logout %d" % self.bravo_id), 5, "logout of bravo")
        a.wait_line(lambda l: l.startswith("chat ") and "Player bravo was kicked off." in l, 5,
                    "the kicked line naming bravo")
        self.server.wait_line(lambda l: "Player bravo disconnected." in l, 5,
                              "disconnected line of bravo")
        self.server.wait_line(lambda l: "Admin alpha logged in." in l, 1, "admin line of alpha")
        wait_until(lambda: "Player bravo disconnected." in self.server_log(), 5,
                   "disconnected line of bravo in server.log")

    def step_ban(self):
        """The list is read again at every login."""
        with open(os.path.join(self.server_dir, "ban.txt"), "a") as f:
            f.write("1003\n")
        c = self.start_client("charlie", 1003)
        code = c.wait_exit(5, "banned")
        self.check(code == 23, "charlie exited %s, not 23" % code)
        self.check(c.find(starts("state 3 ")) < 0, "charlie reached state 3")
        self.check(not any("Player charlie connected" in l for l in self.server.output()),
                   "the server shows a connected line for charlie")

    def step_password(self):
        d = self.start_client("delta", 1004, password="nope")
        code = d.wait_exit(10, "wrong password")
        self.check(code == 11, "delta exited %s, not 11" % code)
        self.check(not any("delta" in l for l in self.server.output()) and
                   "delta" not in self.server_log(),
                   "the server made a player record for delta")

    def step_shutdown(self):
        """The server ends on SIGINT and kicks every client as it goes."""
        self.server.proc.send_signal(signal.SIGINT)
        code = self.server.wait_exit(3, "SIGINT")
        self.check(code == 0, "the server exited %s after SIGINT, not 0" % code)
        lines = [l for l in self.server.output() if l.strip()]
        self.check(bool(lines) and lines[-1].endswith("Dedicated host finished."),
                   "the server's last line is not the finished line: %r" %
                   (lines[-1] if lines else None))
        self.check(not os.path.exists(self.pid_file), "server.pid is left after the end")
        for client in (self.a, self.b):
            if client.proc.poll() is not None and client.proc.returncode == 22:
                continue
            client.wait_line(starts("ended 1 "), 3, "ended 1")
            code = client.wait_exit(3, "server shut down")
            self.check(code == 21, "%s exited %s after the server ended, not 21" %
                       (client.name, code))

    def step_hygiene(self):
        for p in self.processes:
            err = p.stderr_text()
            out = "\n".join(p.output())
            for mark in SANITIZER_MARKS:
                self.check(mark not in err and mark not in out,
                           "%s: sanitizer report (%s)" % (p.name, mark))
            if p is not self.server:
                for fault in CLIENT_FAULTS:
                    self.check(fault not in err and fault not in out,
                               "%s: %s" % (p.name, fault))
        self.check(not any("hello from alpha" in l for l in self.a.output()),
                   "alpha's chat line came back to alpha")

    def finish(self):
        """Ends every process still running; true when none was."""
        left = [p.name for p in self.processes if p.proc.poll() is None]
        for p in self.processes:
            p.close()
        return left


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--server", required=True)
    parser.add_argument("--client", required=True)
    parser.add_argument("--fixture", required=True)
    parser.add_argument("--artifacts", required=True)
    parser.add_argument("--skip", default="", help="steps left out, separated by commas")
    parser.add_argument("--keep", action="store_true", help="keep the artifacts on success too")
    args = parser.parse_args()
    skipped = set(filter(None, args.skip.split(",")))
    if not skipped <= set(STEPS[1:]):
        parser.error("unknown steps: " + ", ".join(sorted(skipped - set(STEPS[1:]))))
    args.server = os.path.abspath(args.server)
    args.client = os.path.abspath(args.client)
    args.fixture = os.path.abspath(args.fixture)

    work = tempfile.mkdtemp(prefix="e2e-m2-")
    started = time.monotonic()
    failure = None
    run = None
    try:
        run = Run(args, work)
        run.run(skipped)
    except Failure as error:
        failure = str(error)
    finally:
        left = run.finish() if run is not None else []
    if failure is None and left:
        failure = "processes still running at the end: " + ", ".join(left)
    if failure is None:
        print("e2e m2_loopback passed in %.1f s" % (time.monotonic() - started))
        if not args.keep:
            shutil.rmtree(work, ignore_errors=True)
            return 0
    else:
        print("FAIL: " + failure)
    shutil.rmtree(args.artifacts, ignore_errors=True)
    os.makedirs(os.path.dirname(os.path.abspath(args.artifacts)), exist_ok=True)
    shutil.copytree(work, args.artifacts, symlinks=True)
    shutil.rmtree(work, ignore_errors=True)
    logs = os.path.join(args.artifacts, "logs")
    print("the output of every process is kept in " + logs)
    if failure is not None:
        # The ends of the files, for a log that is all there is of a CI run.
        for name in sorted(os.listdir(logs)):
            with open(os.path.join(logs, name), encoding="utf-8", errors="replace") as f:
                lines = f.read().splitlines()
            print("--- %s (last %d of %d lines)" % (name, min(40, len(lines)), len(lines)))
            for line in lines[-40:]:
                print(line)
    return 0 if failure is None else 1


if __name__ == "__main__":
    sys.exit(main())
