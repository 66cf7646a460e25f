"""Serves a folder on 127.0.0.1 only, with the type browsers want for .wasm.

    python3 tools/web_serve.py FOLDER [PORT]   (PORT 0: any free one)

Prints one line, "open http://127.0.0.1:PORT/", then serves until stopped.
Also used by the browser test and the web measurements (Server below).
"""
import functools
import http.server
import sys
import threading


class _Handler(http.server.SimpleHTTPRequestHandler):
    extensions_map = {**http.server.SimpleHTTPRequestHandler.extensions_map,
                      ".wasm": "application/wasm", ".js": "text/javascript",
                      ".html": "text/html; charset=utf-8"}

    def end_headers(self):
        # A rebuilt page must never be mixed with a cached half of the old one.
        self.send_header("Cache-Control", "no-store")
        super().end_headers()

    def log_message(self, *args):
        pass


class Server:
    """The folder served from a thread, for as long as the with-block runs."""

    def __init__(self, folder, port=0):
        handler = functools.partial(_Handler, directory=folder)
        self.httpd = http.server.ThreadingHTTPServer(("127.0.0.1", port), handler)
        self.url = "http://127.0.0.1:%d/" % self.httpd.server_address[1]

    def __enter__(self):
        threading.Thread(target=self.httpd.serve_forever, daemon=True).start()
        return self

    def __exit__(self, *exc):
        self.httpd.shutdown()
        self.httpd.server_close()


def main():
    folder = sys.argv[1]
    port = int(sys.argv[2]) if len(sys.argv) > 2 else 0
    try:
        server = Server(folder, port)
    except OSError:
        server = Server(folder, 0)  # the port asked for is taken: any free one
    print("open " + server.url, flush=True)
    try:
        server.httpd.serve_forever()
    except KeyboardInterrupt:
        pass


if __name__ == "__main__":
    main()
