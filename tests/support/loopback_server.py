#!/usr/bin/python3
"""Servers on 127.0.0.1 for the network tests; prints its port, then serves.

  loopback_server.py http ROOT [--tls DIR] [--log FILE]
                                             files of ROOT with the behaviours below;
                                             with --tls makes a test CA (DIR/ca.pem)
                                             and serves https with a certificate it signed;
                                             with --log adds the path of each request
                                             to FILE, a line each
  loopback_server.py ftp ROOT USER PASSWORD  read-only FTP of ROOT (pyftpdlib)

HTTP paths (NAME is a file in ROOT):
  /files/NAME             whole file with Content-Length; honours one Range
  /norange/NAME           as /files, but ignores Range
  /chunked/NAME           chunked, no Content-Length
  /close/NAME             the file as HTTP/1.0 answers: no Content-Length, closed
                          at its end
  /slow/NAME?rate=B[&norange=1]
                          as /files (or /norange), B bytes a second
  /live/NAME?rate=B&limit=N[&once=ID]
                          the file over and over, no length, until N bytes
                          (endless without limit), as fast as taken without rate;
                          with once, later requests naming the same ID get 404
  /icy/NAME?metaint=M&titles=H1,H2,..&every=S&rate=B&limit=N[&name=H][&once=ID]
                          as /live, with in-stream titles when the request asks
                          for them (Icy-MetaData: 1): a block every M bytes of
                          sound holding title K (hex-encoded bytes) from second
                          K*S on, empty blocks between changes; icy-name H
  /drop/NAME?rate=B&after=S&down=D&id=ID
                          as /live, closed after S seconds; requests naming ID
                          get 503 for D seconds after that (for ever with D<0),
                          then the stream again, endless
  /cut/NAME?at=N          announces the whole file, sends N bytes, closes
  /cutonce/NAME?at=N&id=ID
                          as /cut the first time ID is asked for, as /files after
  /stall                  headers only, then nothing
  /stallafter/NAME?at=N   announces the whole file, sends N bytes, then nothing
  /garbage?bytes=N        seeded random bytes (endless without bytes)
  /tail/NAME?fill=F&bytes=N
                          the file, then N bytes (endless without bytes) of F:
                          zeros or random (seeded); no length, as fast as taken
  /trickle/NAME?at=N&every=S
                          announces the whole file, sends N bytes (0), then one
                          byte every S seconds (1)
  /bigheaders/NAME?mb=M   M megabytes of header lines (100), then the file
  /lieshort/NAME          announces half the file's length, sends all of it
  /lielong/NAME           announces twice the file's length, sends it, closes
  /zip/NAME               a zip archive holding the file, whatever NAME says
  /hlslive/NAME.m3u8?window=W
                          the HLS playlist NAME.m3u8 as a live stream: its first W
                          (3) segments at the first request, then one more each
                          time the next one's length has passed, the last W listed,
                          no end; once all are out the playlist stays as it is
  /hlslive/NAME           as /files (the segments of such a playlist)
  /endlesshls/NAME?rate=B[&once=ID][&variant=1][&comments=1]
                          a live HLS playlist whose body never ends: its header,
                          then an #EXTINF line and a segment's name for ever, no
                          length, B bytes a second (as fast as taken without rate);
                          with once, the first request naming ID gets the file
                          NAME (as /files), later ones the endless playlist; with
                          variant, a master playlist whose one variant is that;
                          with comments, comment lines for ever instead
  /redirect/PATH          302 to /PATH
  /moved/NAME.m3u8        302 to /files/NAME.m3u8; nothing else is under /moved/, so
                          the names in the playlist are found only where it moved to
  /loop                   302 to itself
  /tofile                 302 to file:///etc/hostname
  /togopher               302 to gopher://127.0.0.1/
An /icy/ path may carry its query after the name instead, ending in '/'
(/icy/NAME/metaint=M&titles=.../), for an address whose last part is empty.
Anything else is 404.
"""

import http.server
import io
import logging
import os
import random
import socket
import socketserver
import ssl
import subprocess
import sys
import threading
import time
import urllib.parse
import zipfile

HOLD_SECONDS = 120


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    root = "."
    tls = None
    seen = set()        # once IDs already served
    down_until = {}     # drop ID -> time until which it answers 503
    log = None
    lock = threading.Lock()
    live_since = {}   # playlist name: when it was first asked for

    def setup(self):
        if self.tls is not None:
            self.request = self.tls.wrap_socket(self.request, server_side=True)
        super().setup()

    def log_message(self, *args):
        pass

    def file_bytes(self, name):
        path = os.path.join(self.root, os.path.basename(name))
        if not os.path.isfile(path):
            return None
        with open(path, "rb") as f:
            return f.read()

    def head(self, code, length=None, extra=()):
        self.send_response(code)
        self.send_header("Content-Type", "application/octet-stream")
        if length is not None:
            self.send_header("Content-Length", str(length))
        for k, v in extra:
            self.send_header(k, v)
        self.send_header("Connection", "close")
        self.end_headers()
        self.close_connection = True

    def redirect(self, where):
        self.head(302, 0, [("Location", where)])

    def hold(self):
        self.wfile.flush()
        time.sleep(HOLD_SECONDS)

    def do_GET(self):
        url = urllib.parse.urlsplit(self.path)
        if self.log:
            with self.lock, open(self.log, "a") as f:
                f.write(url.path + "\n")
        query = dict(urllib.parse.parse_qsl(url.query))
        parts = url.path.split("/", 2)
        kind = parts[1] if len(parts) > 1 else ""
        name = parts[2] if len(parts) > 2 else ""
        if kind == "icy" and not url.query and "/" in name:
            name, _, extra = name.partition("/")
            query = dict(urllib.parse.parse_qsl(extra.strip("/")))
        try:
            self.serve(kind, name, query)
        except (BrokenPipeError, ConnectionResetError, ssl.SSLError, OSError):
            pass

    def serve(self, kind, name, query):
        if kind == "redirect":
            return self.redirect("/" + name)
        if kind == "moved" and name.endswith(".m3u8"):
            return self.redirect("/files/" + name)
        if kind == "loop":
            return self.redirect("/loop")
        if kind == "tofile":
            return self.redirect("file:///etc/hostname")
        if kind == "togopher":
            return self.redirect("gopher://127.0.0.1/")
        if kind == "stall":
            self.head(200, 100000)
            return self.hold()
        if kind == "garbage":
            rng = random.Random(7)
            limit = int(query["bytes"]) if "bytes" in query else None
            self.head(200, limit)
            sent = 0
            while limit is None or sent < limit:
                n = 16384 if limit is None else min(16384, limit - sent)
                self.wfile.write(rng.randbytes(n))
                sent += n
            return

        if kind == "endlesshls" and "variant" in query:
            variant = "/endlesshls/%s?rate=%s" % (name, query.get("rate", ""))
            text = ("#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=64000\n%s\n" % variant).encode()
            self.head(200, len(text))
            return self.wfile.write(text)
        if kind == "endlesshls" and not ("once" in query and query["once"] not in Handler.seen):
            return self.serve_endless_playlist(query)
        if kind == "endlesshls":
            Handler.seen.add(query["once"])
            kind = "files"

        body = self.file_bytes(name) if name else None
        if body is None:
            return self.head(404, 0)
        if kind == "files" or (kind == "hlslive" and not name.endswith(".m3u8")):
            return self.serve_ranged(body, True, None)
        if kind == "hlslive":
            return self.serve_live_playlist(name, body.decode(), int(query.get("window", "3")))
        if kind == "norange":
            return self.serve_ranged(body, False, None)
        if kind == "close":
            self.protocol_version = "HTTP/1.0"
            self.head(200, None)
            return self.wfile.write(body)
        if kind == "chunked":
            self.head(200, None, [("Transfer-Encoding", "chunked")])
            for i in range(0, len(body), 4096):
                piece = body[i:i + 4096]
                self.wfile.write(b"%x\r\n%s\r\n" % (len(piece), piece))
            return self.wfile.write(b"0\r\n\r\n")
        if kind == "slow":
            rate = int(query.get("rate", "8000"))
            return self.serve_ranged(body, "norange" not in query, rate)
        if kind == "live":
            if "once" in query:
                if query["once"] in Handler.seen:
                    return self.head(404, 0)
                Handler.seen.add(query["once"])
            rate = int(query["rate"]) if "rate" in query else None
            limit = int(query["limit"]) if "limit" in query else None
            self.head(200, None, [("Cache-Control", "no-cache")])
            sent = 0
            while limit is None or sent < limit:
                piece = body if limit is None else body[:limit - sent]
                self.send(piece, rate)
                sent += len(piece)
            return
        if kind == "icy":
            return self.serve_icy(body, query)
        if kind == "drop":
            return self.serve_drop(body, query)
        if kind == "tail":
            rng = random.Random(11)
            limit = int(query["bytes"]) if "bytes" in query else None
            self.head(200, None, [("Cache-Control", "no-cache")])
            self.wfile.write(body)
            sent = 0
            while limit is None or sent < limit:
                n = 65536 if limit is None else min(65536, limit - sent)
                self.wfile.write(rng.randbytes(n) if query.get("fill") == "random" else bytes(n))
                sent += n
            return
        if kind == "cutonce":
            if query.get("id") in Handler.seen:
                return self.serve_ranged(body, True, None)
            Handler.seen.add(query.get("id"))
            kind = "cut"
        if kind == "cut":
            self.head(200, len(body))
            return self.wfile.write(body[:int(query.get("at", len(body) // 2))])
        if kind == "trickle":
            at = int(query.get("at", "0"))
            every = float(query.get("every", "1"))
            self.head(200, len(body))
            self.wfile.write(body[:at])
            for i in range(at, len(body)):
                self.wfile.flush()
                time.sleep(every)
                self.wfile.write(body[i:i + 1])
            return
        if kind == "bigheaders":
            megabytes = int(query.get("mb", "100"))
            self.send_response(200)
            self.send_header("Content-Length", str(len(body)))
            self.flush_headers()
            line = b"X-Filler: " + b"q" * 1000 + b"\r\n"
            for _ in range(megabytes * 1024 * 1024 // len(line)):
                self.wfile.write(line)
            self.end_headers()
            self.close_connection = True
            return self.wfile.write(body)
        if kind == "lieshort":
            self.head(200, len(body) // 2)
            return self.wfile.write(body)
        if kind == "lielong":
            self.head(200, len(body) * 2)
            return self.wfile.write(body)
        if kind == "zip":
            archive = io.BytesIO()
            with zipfile.ZipFile(archive, "w", zipfile.ZIP_DEFLATED) as z:
                z.writestr(os.path.basename(name), body)
            return self.serve_ranged(archive.getvalue(), True, None)
        if kind == "stallafter":
            self.head(200, len(body))
            self.wfile.write(body[:int(query.get("at", len(body) // 2))])
            return self.hold()
        return self.head(404, 0)

    def serve_live_playlist(self, name, vod, window):
        header, segments, extinf = [], [], None
        for line in vod.splitlines():
            if line.startswith("#EXTINF:"):
                extinf = line
            elif line and not line.startswith("#") and extinf:
                segments.append((extinf, line, float(extinf[8:].split(",")[0])))
                extinf = None
            elif line.startswith(("#EXT-X-VERSION", "#EXT-X-TARGETDURATION")):
                header.append(line)
        with self.lock:
            since = self.live_since.setdefault(name, time.monotonic())
        elapsed = time.monotonic() - since
        out = min(window, len(segments))
        while out < len(segments) and elapsed >= sum(s[2] for s in segments[window:out + 1]):
            out += 1
        first = max(0, out - window)
        lines = ["#EXTM3U", *header, "#EXT-X-MEDIA-SEQUENCE:%d" % first]
        for extinf, uri, _ in segments[first:out]:
            lines += [extinf, uri]
        text = ("\n".join(lines) + "\n").encode()
        self.head(200, len(text), [("Cache-Control", "no-cache")])
        self.wfile.write(text)

    def serve_endless_playlist(self, query):
        rate = int(query["rate"]) if query.get("rate") else None
        self.head(200, None, [("Cache-Control", "no-cache")])
        self.wfile.write(b"#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:1\n#EXT-X-MEDIA-SEQUENCE:0\n")
        if "comments" in query:
            piece = b"# no segment here\n" * 4096
        else:
            piece = b"".join(b"#EXTINF:1.0,\nsegment%d.ts\n" % i for i in range(4096))
        while True:
            self.send(piece, rate)

    def send(self, body, rate):
        if rate:
            self.pace(body, rate)
        else:
            self.wfile.write(body)

    def serve_icy(self, body, query):
        if "once" in query:
            if query["once"] in Handler.seen:
                return self.head(404, 0)
            Handler.seen.add(query["once"])
        metaint = int(query.get("metaint", "8192"))
        titles = [bytes.fromhex(t) for t in query["titles"].split(",")] if "titles" in query else []
        every = float(query.get("every", "2"))
        rate = int(query["rate"]) if "rate" in query else None
        limit = int(query["limit"]) if "limit" in query else None
        wanted = self.headers.get("Icy-MetaData", "") == "1"
        extra = [("Cache-Control", "no-cache")]
        if "name" in query:
            extra.append(("icy-name", bytes.fromhex(query["name"]).decode("latin-1")))
        if wanted:
            extra.append(("icy-metaint", str(metaint)))
        self.head(200, None, extra)
        start = time.monotonic()
        sent, shown, pos = 0, None, 0
        step = max(1, rate // 20) if rate else 65536
        out = bytearray()
        while limit is None or sent < limit:
            n = step if limit is None else min(step, limit - sent)
            piece = (body * (n // len(body) + 2))[pos % len(body):pos % len(body) + n]
            pos += n
            # Split the piece at block boundaries of the sound bytes.
            i = 0
            while i < len(piece):
                upto = min(len(piece), i + metaint - sent % metaint) if wanted else len(piece)
                out += piece[i:upto]
                sent += upto - i
                i = upto
                if wanted and sent % metaint == 0:
                    k = min(int((time.monotonic() - start) / every), len(titles) - 1)
                    if k >= 0 and k != shown:
                        shown = k
                        meta = b"StreamTitle='" + titles[k] + b"';"
                        meta += bytes(-len(meta) % 16)
                        out += bytes([len(meta) // 16]) + meta
                    else:
                        out += b"\0"
            self.wfile.write(bytes(out))
            out.clear()
            if rate:
                self.wfile.flush()
                time.sleep(0.05)

    def serve_drop(self, body, query):
        key = query.get("id", "")
        until = Handler.down_until.get(key)
        if until is not None and (until < 0 or time.monotonic() < until):
            return self.head(503, 0)
        rate = int(query.get("rate", "16000"))
        self.head(200, None, [("Cache-Control", "no-cache")])
        start = time.monotonic()
        after = float(query.get("after", "3"))
        step = max(1, rate // 20)
        pos = 0
        while until is not None or time.monotonic() - start < after:
            self.wfile.write((body * 2)[pos:pos + step])
            pos = (pos + step) % len(body)
            self.wfile.flush()
            time.sleep(0.05)
        down = float(query.get("down", "2"))
        Handler.down_until[key] = -1 if down < 0 else time.monotonic() + down
        self.close_connection = True
        self.connection.shutdown(socket.SHUT_RDWR)

    def serve_ranged(self, body, ranges, rate):
        wanted = self.headers.get("Range", "") if ranges else ""
        if wanted.startswith("bytes=") and "," not in wanted:
            first, _, last = wanted[6:].partition("-")
            try:
                if first:
                    start, end = int(first), int(last) if last else len(body) - 1
                else:
                    start, end = len(body) - int(last), len(body) - 1
            except ValueError:
                start, end = -1, -1
            if 0 <= start <= end < len(body):
                self.head(206, end - start + 1,
                          [("Content-Range", "bytes %d-%d/%d" % (start, end, len(body)))])
                return self.send(body[start:end + 1], rate)
        self.head(200, len(body), [("Accept-Ranges", "bytes")] if ranges else [])
        self.send(body, rate)

    def pace(self, body, rate):
        step = max(1, rate // 20)
        for i in range(0, len(body), step):
            self.wfile.write(body[i:i + step])
            self.wfile.flush()
            time.sleep(0.05)


class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True
    allow_reuse_address = True

    def handle_error(self, request, client_address):
        pass


def make_certificates(folder):
    def run(*args):
        subprocess.run(["openssl", *args], check=True, capture_output=True)

    ca_key, ca = os.path.join(folder, "ca.key"), os.path.join(folder, "ca.pem")
    key, csr = os.path.join(folder, "server.key"), os.path.join(folder, "server.csr")
    cert, ext = os.path.join(folder, "server.pem"), os.path.join(folder, "server.ext")
    ec = ["-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes"]
    run("req", "-x509", *ec, "-keyout", ca_key, "-out", ca, "-days", "2",
        "-subj", "/CN=Quavix Test CA")
    run("req", *ec, "-keyout", key, "-out", csr, "-subj", "/CN=localhost")
    with open(ext, "w") as f:
        f.write("subjectAltName=IP:127.0.0.1,DNS:localhost\n")
    run("x509", "-req", "-in", csr, "-CA", ca, "-CAkey", ca_key, "-CAcreateserial",
        "-out", cert, "-days", "2", "-extfile", ext)
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(cert, key)
    return context


def serve_http(root, args):
    Handler.root = root
    for option, value in zip(args[::2], args[1::2]):
        if option == "--tls":
            Handler.tls = make_certificates(value)
        elif option == "--log":
            Handler.log = value
    server = Server(("127.0.0.1", 0), Handler)
    print(server.server_address[1], flush=True)
    server.serve_forever()


def serve_ftp(root, user, password):
    from pyftpdlib.authorizers import DummyAuthorizer
    from pyftpdlib.handlers import FTPHandler
    from pyftpdlib.servers import ThreadedFTPServer

    logging.getLogger("pyftpdlib").setLevel(logging.CRITICAL)
    authorizer = DummyAuthorizer()
    authorizer.add_user(user, password, root, perm="elr")
    FTPHandler.authorizer = authorizer
    FTPHandler.banner = "test server"
    server = ThreadedFTPServer(("127.0.0.1", 0), FTPHandler)
    print(server.socket.getsockname()[1], flush=True)
    server.serve_forever()


def main():
    if len(sys.argv) >= 3 and sys.argv[1] == "http":
        serve_http(sys.argv[2], sys.argv[3:])
    elif len(sys.argv) == 5 and sys.argv[1] == "ftp":
        serve_ftp(sys.argv[2], sys.argv[3], sys.argv[4])
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main()
