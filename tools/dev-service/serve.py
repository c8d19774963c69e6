#!/usr/bin/env python3
"""HTTPS stand-in for the Brumewell update service, serving a tree written by brumewell-publish.

Usage: serve.py --root TREE --port N --cert PEM --key PEM [--scenario FILE] [--host ADDR] [--plain]

Prints "listening on N" once it accepts connections (N is the real port, also for --port 0),
one line per request ("GET /path?query 200"), and stops cleanly on SIGTERM or SIGINT.
Faults come from the scenario file and from JSON lines on standard input; see README.md.
"""

import argparse
import gzip
import json
import os
import re
import signal
import socket
import ssl
import sys
import threading
import time
import urllib.parse
import zlib
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

SERVER_LIST_PATH = "/api/v1/update_servers_list.json"
CHECK_UPDATE_PATH = "/updater/check_update.json"
SIGNATURE_SUFFIX = ".sig"  # the list's detached signature, beside it under the same query
FILES_PREFIX = "/files/"
# The current keys document, its signatures, and every version of it under keys/.
KEYS_PATH = re.compile(r"/updater/keys(/[0-9]+)?\.json(\.sig)?")
# A staged rollout's candidate lists, stored by their SHA-256, and their signatures.
ROLLOUT_PATH = re.compile(r"/updater/rollout/[0-9a-f]{64}\.json(\.sig)?")
CHUNK = 64 * 1024
GZIP_LIMIT = 8 * 1024 * 1024  # larger bodies are streamed as they are
HANDSHAKE_TIMEOUT = 10

print_lock = threading.Lock()
stopping = threading.Event()


def say(text):
    with print_lock:
        print(text, flush=True)


def escape(value):
    """The client's percent-encoding: all but letters, digits and -._~ as upper-case %XX."""
    return urllib.parse.quote(value, safe="-._~")


class Faults:
    """Fault entries by path prefix; the longest matching prefix applies. Thread-safe."""

    KEYS = {"prefix", "skip", "status", "count", "delay", "throttle", "truncate", "corrupt", "hang",
            "endless", "gzip_bomb", "ignore_range", "range_from_start", "stall"}

    def __init__(self):
        self.lock = threading.Lock()
        self.entries = []

    def replace(self, entries):
        checked = []
        for entry in entries:
            unknown = set(entry) - self.KEYS
            if unknown or not isinstance(entry.get("prefix"), str):
                raise ValueError(f"bad fault entry {entry!r}")
            checked.append(dict(entry))
        with self.lock:
            self.entries = checked

    def take(self, path):
        """The fault for one request to path, counting it down; None when there is none."""
        with self.lock:
            matching = [e for e in self.entries if path.startswith(e["prefix"])]
            if not matching:
                return None
            entry = max(matching, key=lambda e: len(e["prefix"]))
            if entry.get("skip", 0) > 0:
                entry["skip"] -= 1  # let through untouched
                return None
            if "count" in entry:
                entry["count"] -= 1
                if entry["count"] <= 0:
                    self.entries.remove(entry)
            return dict(entry)


faults = Faults()


def load_faults(text, origin):
    data = json.loads(text)
    entries = data.get("faults", []) if isinstance(data, dict) else data
    faults.replace(entries)
    say(f"faults set {len(entries)} from {origin}")


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    server_version = "BrumewellDevService/1"
    sys_version = ""

    def setup(self):
        self.tls_failed = False
        if self.server.tls is None:
            return super().setup()
        # The TLS handshake runs here, on the connection's own thread, so a client that
        # never completes it cannot hold up the others.
        self.request.settimeout(HANDSHAKE_TIMEOUT)
        try:
            self.request = self.server.tls.wrap_socket(self.request, server_side=True)
        except (ssl.SSLError, OSError) as error:
            say(f"TLS handshake failed: {error.__class__.__name__}")
            self.tls_failed = True
        else:
            self.tls_failed = False
        self.request.settimeout(None)
        super().setup()

    def handle(self):
        if not self.tls_failed:
            try:
                super().handle()
            except (ConnectionError, ssl.SSLError, TimeoutError):
                pass

    def log_message(self, format, *args):  # noqa: A002 - the base class's name
        pass

    def log_request(self, code="-", size="-"):
        encoding = getattr(self, "encoding", None)
        say(f"{self.command} {self.path} {code}" + (f" {encoding}" if encoding else ""))

    def do_GET(self):
        self.encoding = None
        url = urllib.parse.urlsplit(self.path)
        fault = faults.take(url.path)
        if fault and fault.get("hang"):
            self.log_request("hang")
            stopping.wait()
            self.close_connection = True
            return
        if fault and fault.get("delay"):
            stopping.wait(float(fault["delay"]))
        if fault and "status" in fault:
            # A 416 comes as servers send it: no body.
            body = b"" if int(fault["status"]) == 416 else b"fault\n"
            return self.send_body(int(fault["status"]), body, "text/plain", fault)
        if fault and fault.get("endless"):
            return self.send_endless(fault)
        if fault and fault.get("gzip_bomb"):
            return self.send_gzip_bomb(int(fault["gzip_bomb"]), fault)

        if url.path == "/":
            # The root answers, so a mirror can be timed with a probe of its base URL.
            return self.send_body(200, b"brumewell dev service\n", "text/plain", fault)
        target = self.resolve(url)
        if target is None:
            return self.send_body(404, b"not found\n", "text/plain", fault)
        kind = "application/json" if target.endswith(".json") else "application/octet-stream"
        size = os.path.getsize(target)
        asked = byte_range(self.headers.get("Range"))
        if asked is not None and not (fault and fault.get("ignore_range")):
            start, end = asked
            if fault and fault.get("range_from_start"):
                start, end = 0, None
            return self.send_range(target, size, start, end, kind, fault)
        if size <= GZIP_LIMIT:
            with open(target, "rb") as f:
                return self.send_body(200, f.read(), kind, fault)
        self.send_file(target, size, kind, fault)

    def resolve(self, url):
        """The file that answers a request, inside the tree; None when there is none."""
        root = base = self.server.root
        if url.path == SERVER_LIST_PATH:
            relative = SERVER_LIST_PATH.lstrip("/")
        elif url.path in (CHECK_UPDATE_PATH, CHECK_UPDATE_PATH + SIGNATURE_SUFFIX):
            query = urllib.parse.parse_qs(url.query)
            product = query.get("product", [""])[0]
            branch = query.get("branch", [""])[0]
            if not product or not branch:
                return None
            suffix = url.path[len(CHECK_UPDATE_PATH):]
            relative = f"updater/check_update/{escape(product)}/{escape(branch)}.json{suffix}"
        elif KEYS_PATH.fullmatch(url.path) or ROLLOUT_PATH.fullmatch(url.path):
            relative = url.path.lstrip("/")
        elif url.path.startswith(FILES_PREFIX):
            relative = urllib.parse.unquote(url.path).lstrip("/")
            base = os.path.join(root, FILES_PREFIX.strip("/"))
        else:
            return None
        full = os.path.realpath(os.path.join(root, relative))
        if os.path.commonpath([full, base]) != base or not os.path.isfile(full):
            return None
        return full

    def send_body(self, status, body, kind, fault):
        if "gzip" in self.headers.get("Accept-Encoding", "") and status == 200:
            body = corrupt(body, fault)
            body = gzip.compress(body)
            self.encoding = "gzip"
        else:
            body = corrupt(body, fault)
        self.send_response(status)
        self.send_header("Content-Type", kind)
        self.send_header("Content-Length", str(len(body)))
        if self.encoding:
            self.send_header("Content-Encoding", self.encoding)
        self.end_headers()
        self.write_chunks([body], fault)

    def send_range(self, path, size, start, end, kind, fault):
        """206 with bytes start..end (to the file's end when end is None or past it), or 416
        when start is at or past the file's end."""
        if start >= size:
            self.send_response(416)
            self.send_header("Content-Range", f"bytes */{size}")
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        last = size - 1 if end is None else min(end, size - 1)
        self.send_file(path, size, kind, fault, start, last)

    def send_file(self, path, size, kind, fault, start=None, last=None):
        """The file as it is, streamed; bytes start..last as a 206 when start is given."""
        first_byte = start or 0
        last = size - 1 if last is None else last
        self.send_response(200 if start is None else 206)
        self.send_header("Content-Type", kind)
        self.send_header("Content-Length", str(last + 1 - first_byte))
        if start is not None:
            self.send_header("Content-Range", f"bytes {start}-{last}/{size}")
        self.end_headers()

        def chunks():
            with open(path, "rb") as f:
                f.seek(first_byte)
                left = last + 1 - first_byte
                first = True
                while left > 0 and (block := f.read(min(CHUNK, left))):
                    left -= len(block)
                    yield corrupt(block, fault) if first else block
                    first = False

        self.write_chunks(chunks(), fault)

    def send_endless(self, fault):
        """A body without a length that never ends (until the client gives up)."""
        self.send_response(200)
        self.send_header("Content-Type", "application/octet-stream")
        self.send_header("Connection", "close")
        self.end_headers()
        self.close_connection = True

        def chunks():
            block = bytes(CHUNK)
            while True:
                yield block

        self.write_chunks(chunks(), fault)

    def send_gzip_bomb(self, size, fault):
        """size zero bytes, gzip-encoded whether the client asked for it or not: a small
        body that grows a thousandfold when decoded. Compressed as it is sent."""
        self.encoding = "gzip"
        self.send_response(200)
        self.send_header("Content-Type", "application/octet-stream")
        self.send_header("Content-Encoding", "gzip")
        self.send_header("Connection", "close")
        self.end_headers()
        self.close_connection = True

        def chunks():
            compressor = zlib.compressobj(9, zlib.DEFLATED, 31)
            block = bytes(1 << 20)
            left = size
            while left > 0:
                piece = compressor.compress(block[:min(left, len(block))])
                left -= min(left, len(block))
                if piece:
                    yield piece
            yield compressor.flush()

        self.write_chunks(chunks(), fault)

    def write_chunks(self, chunks, fault):
        """Writes the body, throttled or cut short as the fault says."""
        throttle = int(fault.get("throttle", 0)) if fault else 0
        remaining = int(fault["truncate"]) if fault and "truncate" in fault else None
        stall = int(fault["stall"]) if fault and "stall" in fault else None
        piece = max(1, min(CHUNK, throttle // 10)) if throttle else CHUNK
        sent = 0
        try:
            for chunk in chunks:
                for start in range(0, len(chunk), piece):
                    if stopping.is_set():
                        raise ConnectionAbortedError
                    part = chunk[start:start + piece]
                    if stall is not None and sent + len(part) >= stall:
                        part = part[:stall - sent]
                    if remaining is not None:
                        part = part[:remaining]
                        remaining -= len(part)
                    self.wfile.write(part)
                    sent += len(part)
                    if throttle:
                        self.wfile.flush()
                        time.sleep(len(part) / throttle)
                    if remaining == 0:
                        raise ConnectionAbortedError
                    if stall is not None and sent >= stall:
                        # The connection stays open and silent, as a stuck server's does.
                        self.wfile.flush()
                        say(f"stalled after {sent} bytes for {self.path}")
                        stopping.wait()
                        raise ConnectionAbortedError
        except (ConnectionError, ssl.SSLError, TimeoutError):
            self.close_connection = True
        finally:
            say(f"sent {sent} bytes for {self.path}")


def byte_range(header):
    """(first, last) of a "bytes=N-" (last None) or "bytes=N-M" range header; None for no
    header, any other form, or M below N (the whole file is then sent, as for no range)."""
    if not header or not header.startswith("bytes="):
        return None
    first, dash, last = header[len("bytes="):].partition("-")
    if not dash or not first.isdigit() or not first.isascii():
        return None
    if not last:
        return int(first), None
    if not last.isdigit() or not last.isascii() or int(last) < int(first):
        return None
    return int(first), int(last)


def corrupt(body, fault):
    """Same length, different bytes at the start: content that fails its checksum."""
    if not fault or not fault.get("corrupt") or not body:
        return body
    head = bytes(b ^ 0x5A for b in body[:16])
    return head + body[16:]


class Server(ThreadingHTTPServer):
    daemon_threads = True
    allow_reuse_address = True

    def handle_error(self, request, client_address):
        say(f"connection error from {client_address[0]}: {sys.exc_info()[1]!r}")


def read_commands():
    """Fault updates as JSON lines on standard input, answered with "faults set N"."""
    for line in sys.stdin:
        line = line.strip()
        if not line:
            continue
        try:
            load_faults(line, "stdin")
        except (ValueError, TypeError, AttributeError) as error:
            say(f"bad fault command: {error}")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--root", required=True, help="published tree to serve")
    parser.add_argument("--port", type=int, required=True, help="port, 0 for any free one")
    parser.add_argument("--cert", required=True, help="server certificate chain (PEM)")
    parser.add_argument("--key", required=True, help="server private key (PEM)")
    parser.add_argument("--scenario", help="JSON file with the faults to start with")
    parser.add_argument("--host", default="127.0.0.1", help="address to listen on")
    parser.add_argument("--plain", action="store_true",
                        help="cleartext HTTP instead of HTTPS (a mirror that must be refused)")
    args = parser.parse_args()

    if args.scenario:
        with open(args.scenario, encoding="utf-8") as f:
            load_faults(f.read(), args.scenario)

    tls = None
    if not args.plain:
        tls = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        tls.load_cert_chain(args.cert, args.key)
    server = Server((args.host, args.port), Handler)
    server.tls = tls
    server.root = os.path.realpath(args.root)

    def stop(signum, frame):
        stopping.set()
        threading.Thread(target=server.shutdown, daemon=True).start()

    signal.signal(signal.SIGTERM, stop)
    signal.signal(signal.SIGINT, stop)
    threading.Thread(target=read_commands, daemon=True).start()

    say(f"listening on {server.server_address[1]}")
    server.serve_forever(poll_interval=0.2)
    server.server_close()
    say("stopped")


if __name__ == "__main__":
    main()
