#!/usr/bin/env python3
"""Opens one HTML report in headless Chromium and saves what a reader sees.

    render-report.py CHROMIUM REPORT.html OUT_PREFIX [WIDTH HEIGHT]

Talks to the browser over its DevTools pipe (--remote-debugging-pipe: JSON
messages separated by NUL bytes on file descriptors 3 and 4), so that it
needs nothing beyond Python's standard library. It writes
OUT_PREFIX-first-screen.png (the first WIDTH x HEIGHT pixels, 1280 x 800 by
default) and OUT_PREFIX-full.png (the whole page at that width), and exits
with 1 when the page logs anything to its console, throws, or loads any
resource besides itself: a self-contained report does none of these.
"""
import base64
import json
import os
import subprocess
import sys
import tempfile


class Browser:
    """One headless Chromium and the commands sent to it, one at a time."""

    def __init__(self, chromium, profile):
        to_browser_r, self.to_browser = os.pipe()
        self.from_browser, from_browser_w = os.pipe()
        # The child reads commands on fd 3 and writes replies on fd 4.
        def wire_pipes():
            os.dup2(to_browser_r, 3)
            os.dup2(from_browser_w, 4)
        self.process = subprocess.Popen(
            [chromium, "--headless", "--disable-gpu", "--no-sandbox", "--hide-scrollbars",
             "--remote-debugging-pipe", f"--user-data-dir={profile}", "--no-first-run",
             "--disable-extensions", "--disable-background-networking", "--disable-sync",
             "about:blank"],
            pass_fds=(3, 4), preexec_fn=wire_pipes,
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(to_browser_r)
        os.close(from_browser_w)
        self.buffer = b""
        self.next_id = 0
        self.events = []

    def _read_message(self):
        while b"\0" not in self.buffer:
            chunk = os.read(self.from_browser, 1 << 20)
            if not chunk:
                raise RuntimeError("the browser closed its DevTools pipe")
            self.buffer += chunk
        message, self.buffer = self.buffer.split(b"\0", 1)
        return json.loads(message)

    def send(self, method, session=None, **params):
        """Sends one command and returns its result; events seen meanwhile are kept."""
        self.next_id += 1
        message = {"id": self.next_id, "method": method, "params": params}
        if session:
            message["sessionId"] = session
        os.write(self.to_browser, json.dumps(message).encode() + b"\0")
        while True:
            reply = self._read_message()
            if reply.get("id") == self.next_id:
                if "error" in reply:
                    raise RuntimeError(f"{method}: {reply['error']}")
                return reply.get("result", {})
            self.events.append(reply)

    def wait_for(self, method):
        """Waits for an event of that kind, keeping every other event."""
        for index, event in enumerate(self.events):
            if event.get("method") == method:
                del self.events[index]
                return event
        while True:
            event = self._read_message()
            if event.get("method") == method:
                return event
            self.events.append(event)

    def close(self):
        try:
            self.send("Browser.close")
        except RuntimeError:
            pass
        self.process.wait(timeout=30)


def complaints_in(events, page_url):
    """What the page did that a self-contained report must not do."""
    found = []
    for event in events:
        method, params = event.get("method"), event.get("params", {})
        if method == "Runtime.consoleAPICalled":
            text = " ".join(str(a.get("value", a.get("description", ""))) for a in params["args"])
            found.append(f"console.{params['type']}: {text}")
        elif method == "Runtime.exceptionThrown":
            found.append(f"exception: {params['exceptionDetails'].get('text')}")
        elif method == "Log.entryAdded":
            entry = params["entry"]
            found.append(f"log ({entry['source']}, {entry['level']}): {entry['text']}")
        elif method == "Network.requestWillBeSent" and params["request"]["url"] != page_url:
            found.append(f"resource load: {params['request']['url']}")
        elif method == "Network.loadingFailed":
            found.append(f"load failed: {params.get('errorText')}")
    return found


def save_png(result, path):
    with open(path, "wb") as out:
        out.write(base64.b64decode(result["data"]))


def render(chromium, report, prefix, width, height):
    page_url = "file://" + os.path.abspath(report)
    with tempfile.TemporaryDirectory() as profile:
        browser = Browser(chromium, profile)
        try:
            target = browser.send("Target.createTarget", url="about:blank")["targetId"]
            session = browser.send("Target.attachToTarget", targetId=target,
                                   flatten=True)["sessionId"]
            for domain in ("Page", "Runtime", "Log", "Network"):
                browser.send(f"{domain}.enable", session)
            browser.send("Emulation.setDeviceMetricsOverride", session, width=width,
                         height=height, deviceScaleFactor=1, mobile=False)
            browser.events.clear()
            browser.send("Page.navigate", session, url=page_url)
            browser.wait_for("Page.loadEventFired")
            save_png(browser.send("Page.captureScreenshot", session, format="png"),
                     f"{prefix}-first-screen.png")
            content = browser.send("Page.getLayoutMetrics", session)["cssContentSize"]
            full_height = int(content["height"] + 0.999)
            save_png(browser.send("Page.captureScreenshot", session, format="png",
                                  captureBeyondViewport=True,
                                  clip={"x": 0, "y": 0, "width": width, "height": full_height,
                                        "scale": 1}),
                     f"{prefix}-full.png")
            # A last round trip so that events raised while drawing arrive.
            browser.send("Runtime.evaluate", session, expression="0")
            complaints = complaints_in(browser.events, page_url)
        finally:
            browser.close()
    print(f"{report}: {width} x {full_height} px")
    for complaint in complaints:
        print(f"  {complaint}")
    return not complaints


def main():
    if len(sys.argv) not in (4, 6):
        sys.exit(__doc__)
    chromium, report, prefix = sys.argv[1:4]
    width, height = (int(sys.argv[4]), int(sys.argv[5])) if len(sys.argv) == 6 else (1280, 800)
    sys.exit(0 if render(chromium, report, prefix, width, height) else 1)


if __name__ == "__main__":
    main()
