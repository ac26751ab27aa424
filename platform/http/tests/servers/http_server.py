"""A web server for the update tests: serves a folder on 127.0.0.1 at a free
port. Prints "PORT <n>" once it listens, appends every request path to the
log file, and ends when its standard input closes, so it never outlives the
test that started it.

Paths starting with /stall answer nothing for a minute; /moved answers with
a redirect to /updates4/updates4.txt. A file with a sibling "<name>.drip" is
sent two bytes every quarter second; one with a sibling "<name>.endless" is
followed by zero bytes until the client hangs up.
"""
import argparse
import functools
import http.server
import os
import sys
import threading
import time


class Handler(http.server.SimpleHTTPRequestHandler):
    log_file = None

    def log_message(self, *args):
        pass

    def do_GET(self):
        with open(self.log_file, "a") as log:
            log.write(self.path + "\n")
        if self.path.startswith("/stall"):
            time.sleep(60)
            return
        if self.path.startswith("/moved"):
            self.send_response(302)
            self.send_header("Location", "/updates4/updates4.txt")
            self.end_headers()
            return
        path = self.translate_path(self.path)
        if os.path.isfile(path + ".drip"):
            self.send_body(path, drip=True)
            return
        if os.path.isfile(path + ".endless"):
            self.send_body(path, endless=True)
            return
        super().do_GET()

    def send_body(self, path, drip=False, endless=False):
        with open(path, "rb") as f:
            body = f.read()
        self.send_response(200)
        if not endless:
            self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        try:
            if drip:
                for at in range(0, len(body), 2):
                    self.wfile.write(body[at:at + 2])
                    self.wfile.flush()
                    time.sleep(0.25)
                return
            self.wfile.write(body)
            while endless:
                self.wfile.write(bytes(64 * 1024))
        except (BrokenPipeError, ConnectionResetError):
            pass
        self.close_connection = True


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--root", required=True)
    parser.add_argument("--log", required=True)
    args = parser.parse_args()
    Handler.log_file = args.log
    handler = functools.partial(Handler, directory=args.root)
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
    server.daemon_threads = True
    threading.Thread(target=server.serve_forever, daemon=True).start()
    print("PORT %d" % server.server_address[1], flush=True)
    sys.stdin.read()
    os._exit(0)


if __name__ == "__main__":
    main()
