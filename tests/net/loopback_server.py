#!/usr/bin/env python3
"""Loopback servers for the download tests.

usage: loopback_server.py http|https|ftp ROOT
       loopback_server.py proxy LOG

https uses a fresh self-signed certificate made with openssl, which no
client trusts: downloads from it must fail.

Binds 127.0.0.1 on a free port, prints "PORT <n>" and serves until killed,
until its parent goes away, or after ten minutes at most.
"""
import http.server
import os
import sys
import threading
import time
import urllib.parse

MAX_LIFETIME = 600
SLOW_SECONDS = 30
ENDLESS_BYTES = 64 << 20
ENDLESS_SECONDS = 30
HOLD_SECONDS = 120
TRICKLE_GAP_SECONDS = 2


def watch_parent():
    parent = os.getppid()
    started = time.monotonic()
    while os.getppid() == parent and time.monotonic() - started < MAX_LIFETIME:
        time.sleep(0.2)
    os._exit(0)


def make_handler(root):
    class Handler(http.server.SimpleHTTPRequestHandler):
        def __init__(self, *args, **kwargs):
            super().__init__(*args, directory=root, **kwargs)

        def log_message(self, *args):
            pass

        def drip(self, piece, gap, seconds):
            """A 1000-byte answer of which `piece` comes every `gap` seconds."""
            self.send_response(200)
            self.send_header("Content-Length", "1000")
            self.end_headers()
            started = time.monotonic()
            try:
                while time.monotonic() - started < seconds:
                    self.wfile.write(piece)
                    self.wfile.flush()
                    time.sleep(gap)
            except OSError:
                pass
            self.close_connection = True

        def raw(self, answer, gap):
            """`answer` as it stands, no HTTP around it, a byte every `gap`
            seconds when `gap` is not 0, then the connection closes."""
            try:
                pieces = [answer[i:i + 1] for i in range(len(answer))] if gap else [answer]
                for piece in pieces:
                    self.wfile.write(piece)
                    self.wfile.flush()
                    if gap:
                        time.sleep(gap)
            except OSError:
                pass
            self.close_connection = True

        def do_GET(self):
            url = urllib.parse.urlsplit(self.path)
            query = urllib.parse.parse_qs(url.query)
            path = url.path
            if path.startswith("/raw/"):
                # /raw/HEX[/GAP]/name[?pad=N]: the bytes HEX stands for, each
                # "{pad}" in them N letters long.
                fields = path.split("/")
                gap = float(fields[3]) if len(fields) > 4 else 0
                pad = b"a" * int(query.get("pad", ["0"])[0])
                self.raw(bytes.fromhex(fields[2]).replace(b"{pad}", pad), gap)
            elif path.startswith("/status/"):
                code = int(path.rsplit("/", 1)[1])
                body = b"<html><body>error page</body></html>"
                self.send_response(code)
                self.send_header("Content-Type", "text/html")
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                self.wfile.write(body)
            elif path == "/redirect":
                self.send_response(302)
                self.send_header("Location", query["to"][0])
                self.send_header("Content-Length", "0")
                self.end_headers()
            elif path == "/loop":
                self.send_response(302)
                self.send_header("Location", "/loop")
                self.send_header("Content-Length", "0")
                self.end_headers()
            elif path == "/slow":
                self.drip(b"x", 0.5, SLOW_SECONDS)
            elif path == "/endless":
                self.send_response(200)
                self.send_header("Content-Type", "application/octet-stream")
                self.end_headers()
                chunk = b"y" * 65536
                sent = 0
                started = time.monotonic()
                try:
                    while sent < ENDLESS_BYTES and time.monotonic() - started < ENDLESS_SECONDS:
                        self.wfile.write(chunk)
                        sent += len(chunk)
                except OSError:
                    pass
                self.close_connection = True
            elif path == "/stall":
                # A few bytes, then nothing more while the connection stays open.
                self.drip(b"[HEADER]\r\n", HOLD_SECONDS, HOLD_SECONDS)
            elif path == "/trickle":
                # Less than a byte a second, for ever.
                self.drip(b"x", TRICKLE_GAP_SECONDS, HOLD_SECONDS)
            elif path == "/silent":
                # The request is taken and never answered.
                time.sleep(HOLD_SECONDS)
                self.close_connection = True
            elif path == "/announced-huge":
                self.send_response(200)
                self.send_header("Content-Length", str(10 ** 12))
                self.end_headers()
                try:
                    self.wfile.write(b"z" * 1000)
                except OSError:
                    pass
                self.close_connection = True
            else:
                super().do_GET()

    return Handler


def serve_http(root):
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), make_handler(root))
    server.daemon_threads = True
    print("PORT", server.server_address[1], flush=True)
    server.serve_forever()


def serve_https(root):
    import ssl
    import subprocess
    import tempfile

    folder = tempfile.mkdtemp(prefix="kex-tls-")
    key, cert = os.path.join(folder, "key.pem"), os.path.join(folder, "cert.pem")
    subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "1",
                    "-subj", "/CN=127.0.0.1", "-keyout", key, "-out", cert],
                   check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(cert, key)
    for name in (key, cert):
        os.unlink(name)
    os.rmdir(folder)
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), make_handler(root))
    server.daemon_threads = True
    server.socket = context.wrap_socket(server.socket, server_side=True)
    print("PORT", server.server_address[1], flush=True)
    server.serve_forever()


def serve_ftp(root):
    from pyftpdlib.authorizers import DummyAuthorizer
    from pyftpdlib.handlers import FTPHandler
    from pyftpdlib.servers import FTPServer
    import logging

    logging.disable(logging.CRITICAL)
    authorizer = DummyAuthorizer()
    authorizer.add_anonymous(root, perm="elr")
    authorizer.add_user("kex", "s3cret", root, perm="elr")
    handler = FTPHandler
    handler.authorizer = authorizer
    handler.auth_failed_timeout = 0.01
    server = FTPServer(("127.0.0.1", 0), handler)
    print("PORT", server.address[1], flush=True)
    server.serve_forever()


PROXIED_REPORT = b"[HEADER]\r\n[DATA]\r\nFROM THE PROXY{\\N}\r\n"


def serve_proxy(log):
    """A proxy that fetches nothing: each request line goes into LOG, every
    GET is answered with a report of its own, a tunnel is refused."""
    lock = threading.Lock()

    class Handler(http.server.BaseHTTPRequestHandler):
        def log_message(self, *args):
            pass

        def record(self):
            with lock, open(log, "a") as out:
                out.write(self.command + " " + self.path + "\n")

        def do_GET(self):
            self.record()
            self.send_response(200)
            self.send_header("Content-Length", str(len(PROXIED_REPORT)))
            self.end_headers()
            self.wfile.write(PROXIED_REPORT)

        def do_HEAD(self):
            self.record()
            self.send_response(200)
            self.send_header("Content-Length", str(len(PROXIED_REPORT)))
            self.end_headers()

        def do_CONNECT(self):
            self.record()
            self.send_error(403)

        do_POST = do_PUT = do_GET

    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    print("PORT", server.server_address[1], flush=True)
    server.serve_forever()


def main():
    mode, root = sys.argv[1], sys.argv[2]
    threading.Thread(target=watch_parent, daemon=True).start()
    if mode == "http":
        serve_http(root)
    elif mode == "https":
        serve_https(root)
    elif mode == "ftp":
        serve_ftp(root)
    elif mode == "proxy":
        serve_proxy(root)
    else:
        sys.exit("unknown mode " + mode)


if __name__ == "__main__":
    main()
