"""Headless Chromium driven over the DevTools protocol: for the browser test
and the web measurements. Uses Debian's chromium and python3-websocket."""
import base64
import json
import os
import shutil
import signal
import subprocess
import tempfile
import time
import urllib.request

import websocket

FLAGS = [
    "--headless", "--no-sandbox", "--disable-gpu",
    "--autoplay-policy=no-user-gesture-required",
    "--disable-features=AudioServiceOutOfProcess",
    "--disable-background-networking", "--disable-component-update", "--disable-sync",
    "--no-first-run", "--remote-debugging-port=0",
]


def find_chromium():
    for name in ("chromium", "chromium-browser"):
        path = shutil.which(name)
        if path:
            return path
    return None


class BrowserError(Exception):
    pass


class Browser:
    """One headless Chromium with a fresh profile and one page."""

    def __init__(self, width=1024, height=768, start_timeout=30):
        self.profile = tempfile.mkdtemp(prefix="zabro-chromium-")
        self.process = subprocess.Popen(
            [find_chromium(), *FLAGS, "--user-data-dir=" + self.profile,
             "--window-size=%d,%d" % (width, height), "about:blank"],
            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
            start_new_session=True)
        self.events = []
        self.next_id = 0
        self.ws = None
        try:
            port = self._devtools_port(start_timeout)
            with urllib.request.urlopen("http://127.0.0.1:%d/json/list" % port, timeout=10) as answer:
                pages = [t for t in json.load(answer) if t.get("type") == "page"]
            if not pages:
                raise BrowserError("chromium opened no page")
            self.ws = websocket.create_connection(pages[0]["webSocketDebuggerUrl"], timeout=30,
                                                  suppress_origin=True)
        except Exception:
            self.close()
            raise

    def _devtools_port(self, timeout):
        port_file = os.path.join(self.profile, "DevToolsActivePort")
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if self.process.poll() is not None:
                raise BrowserError("chromium ended at once (status %d)" % self.process.returncode)
            try:
                with open(port_file) as f:
                    return int(f.readline())
            except (OSError, ValueError):
                time.sleep(0.05)
        raise BrowserError("chromium did not open its DevTools port within %d s" % timeout)

    def call(self, method, **params):
        self.next_id += 1
        wanted = self.next_id
        self.ws.send(json.dumps({"id": wanted, "method": method, "params": params}))
        while True:
            message = json.loads(self.ws.recv())
            if message.get("id") == wanted:
                if "error" in message:
                    raise BrowserError("%s: %s" % (method, message["error"]))
                return message.get("result", {})
            if "method" in message:
                self.events.append(message)

    def evaluate(self, expression):
        result = self.call("Runtime.evaluate", expression=expression, returnByValue=True,
                           awaitPromise=True)
        if "exceptionDetails" in result:
            raise BrowserError("%s: %s" % (expression, result["exceptionDetails"].get("text")))
        return result["result"].get("value")

    def wait_for(self, expression, timeout, what):
        deadline = time.monotonic() + timeout
        # Until the page has loaded, what the expression reads may not exist.
        guarded = "(() => { try { return (%s); } catch (e) { return null; } })()" % expression
        while time.monotonic() < deadline:
            value = self.evaluate(guarded)
            if value:
                return value
            time.sleep(0.02)
        raise BrowserError("timed out after %g s waiting for %s" % (timeout, what))

    def open(self, url):
        self.call("Page.navigate", url=url)

    ALT, CTRL = 1, 2

    def key(self, name, modifiers=0):
        """Presses and releases one key: a character, Enter or Pause."""
        if name in ("Enter", "Pause"):
            down = {"key": name, "code": name, "windowsVirtualKeyCode": 13 if name == "Enter" else 19}
            if name == "Enter" and not modifiers:
                down["text"] = "\r"
        else:
            code = ("Key" + name.upper()) if name.isalpha() else ""
            down = {"key": name, "code": code, "text": name, "unmodifiedText": name,
                    "windowsVirtualKeyCode": ord(name.upper())}
        kind = "keyDown" if "text" in down else "rawKeyDown"
        self.call("Input.dispatchKeyEvent", type=kind, modifiers=modifiers, **down)
        up = {k: v for k, v in down.items() if k not in ("text", "unmodifiedText")}
        self.call("Input.dispatchKeyEvent", type="keyUp", modifiers=modifiers, **up)

    def screenshot(self, path, clip):
        data = self.call("Page.captureScreenshot", format="png",
                         clip={**clip, "scale": 1})["data"]
        with open(path, "wb") as f:
            f.write(base64.b64decode(data))

    def errors(self):
        """What reached the console as an error, so far."""
        found = []
        for event in self.events:
            method, params = event["method"], event.get("params", {})
            if method == "Runtime.exceptionThrown":
                details = params.get("exceptionDetails", {})
                found.append(details.get("exception", {}).get("description") or details.get("text"))
            elif method == "Runtime.consoleAPICalled" and params.get("type") in ("error", "assert"):
                found.append(" ".join(str(a.get("value", a.get("description"))) for a in params.get("args", [])))
            elif method == "Log.entryAdded" and params.get("entry", {}).get("level") == "error":
                found.append(params["entry"].get("text"))
        return found

    def close(self):
        if self.ws:
            try:
                self.ws.close()
            except Exception:
                pass
        if self.process.poll() is None:
            os.killpg(self.process.pid, signal.SIGTERM)
            try:
                self.process.wait(10)
            except subprocess.TimeoutExpired:
                os.killpg(self.process.pid, signal.SIGKILL)
                self.process.wait()
        shutil.rmtree(self.profile, ignore_errors=True)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()
