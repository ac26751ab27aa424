"""A web server for the update tests: serves a folder on 127.0.0.1 at a free
port. Prints "PORT <n>" once it listens, appends every request path to the
log file, and ends when its standard input closes, so it never outlives the
test that started it.

Paths starting with /stall answer nothing for a minute; /moved answers with
a redirect to /updates4/updates4.txt.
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
        super().do_GET()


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
