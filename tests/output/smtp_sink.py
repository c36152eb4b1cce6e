#!/usr/bin/env python3
"""A mail sink for the tests: a small SMTP server on the loopback address.

usage: smtp_sink.py FOLDER [reject]

Binds 127.0.0.1 on a free port, prints "PORT <n>", and stores every message
it is given as FOLDER/msg-N.eml, with its envelope (sender, then one
recipient a line) in FOLDER/msg-N.env. With "reject" it refuses every
recipient. Offers no STARTTLS. Ends when its parent goes away, or after ten
minutes at most.
"""
import os
import socket
import sys
import threading
import time

MAX_LIFETIME = 600


def watch_parent():
    parent = os.getppid()
    started = time.monotonic()
    while os.getppid() == parent and time.monotonic() - started < MAX_LIFETIME:
        time.sleep(0.2)
    os._exit(0)


class Counter:
    def __init__(self):
        self.lock = threading.Lock()
        self.n = 0

    def next(self):
        with self.lock:
            self.n += 1
            return self.n


def serve(conn, folder, reject, counter):
    reader = conn.makefile("rb")

    def send(line):
        conn.sendall((line + "\r\n").encode("ascii"))

    send("220 sink ESMTP")
    sender, recipients = None, []
    while True:
        raw = reader.readline()
        if not raw:
            break
        command = raw.decode("latin-1").rstrip("\r\n")
        upper = command.upper()
        if upper.startswith("EHLO"):
            send("250-sink")
            send("250 8BITMIME")
        elif upper.startswith("HELO"):
            send("250 sink")
        elif upper.startswith("MAIL FROM:"):
            sender, recipients = command[10:].strip(), []
            send("250 OK")
        elif upper.startswith("RCPT TO:"):
            if reject:
                send("550 no such user")
            else:
                recipients.append(command[8:].strip())
                send("250 OK")
        elif upper == "DATA":
            send("354 go on")
            data = b""
            while True:
                line = reader.readline()
                if not line or line in (b".\r\n", b".\n"):
                    break
                if line.startswith(b".."):
                    line = line[1:]
                data += line
            n = counter.next()
            with open(os.path.join(folder, "msg-%d.eml" % n), "wb") as f:
                f.write(data)
            with open(os.path.join(folder, "msg-%d.env" % n), "w") as f:
                f.write("\n".join([sender] + recipients) + "\n")
            send("250 queued")
        elif upper == "QUIT":
            send("221 bye")
            break
        elif upper in ("RSET", "NOOP"):
            send("250 OK")
        else:
            send("502 not here")
    conn.close()


def main():
    folder = sys.argv[1]
    reject = len(sys.argv) > 2 and sys.argv[2] == "reject"
    threading.Thread(target=watch_parent, daemon=True).start()
    server = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    server.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    server.bind(("127.0.0.1", 0))
    server.listen(8)
    print("PORT %d" % server.getsockname()[1], flush=True)
    counter = Counter()
    while True:
        conn, _ = server.accept()
        threading.Thread(target=serve, args=(conn, folder, reject, counter), daemon=True).start()


if __name__ == "__main__":
    main()
