#!/usr/bin/env python3
"""Drives headless Chromium through its DevTools pipe, for the browser tests.

usage: browse.py --profile DIR [--serve ROOT] [--device desktop|phone] STEPS_FILE

Each line of STEPS_FILE is one step, a verb and its argument:
  open URL          load a page and wait for it (with --serve, a path below ROOT)
  eval JS           evaluate an expression; its value is printed as a result
  click SELECTOR    a real mouse click at the middle of the first matching element
  click_at X Y      a real mouse click at a point of the viewport
  key NAME          a key press: ArrowRight, ArrowLeft, Escape
  swipe X1 Y1 X2 Y2 a one-finger swipe on the touch screen
  wait MS           let the page run for a while
  wait_for JS       wait (up to 10 s) until the expression is true
  screenshot FILE   a PNG of the viewport
  scripts off       turn JavaScript off for the pages opened after it

Every result is printed followed by a line "@@end". Uncaught exceptions of
the page are printed at the end as results beginning with "EXCEPTION".
--serve serves ROOT with Python's own HTTP server on a free local port.
"""

import argparse
import base64
import fcntl
import functools
import http.server
import json
import os
import subprocess
import sys
import threading
import time

DEVICES = {
    # width, height, device scale factor, mobile (honours the viewport tag, touch)
    "desktop": (1280, 800, 1, False),
    "phone": (390, 844, 3, True),
}

CHROMIUM_FLAGS = [
    "--headless", "--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run",
    "--disable-background-networking", "--disable-component-update", "--disable-sync",
    "--disable-dev-shm-usage", "--remote-debugging-pipe", "about:blank",
]

KEYS = {
    "ArrowRight": ("ArrowRight", 39),
    "ArrowLeft": ("ArrowLeft", 37),
    "Escape": ("Escape", 27),
}


def high_fd(fd):
    moved = fcntl.fcntl(fd, fcntl.F_DUPFD_CLOEXEC, 10)
    os.close(fd)
    return moved


class Browser:
    def __init__(self, profile):
        to_browser_r, self.to_browser = os.pipe()
        self.from_browser, from_browser_w = os.pipe()
        # Chromium talks on its fds 3 and 4; the pipe ends move out of their way first.
        to_browser_r = high_fd(to_browser_r)
        from_browser_w = high_fd(from_browser_w)

        def arrange_fds():
            os.dup2(to_browser_r, 3)
            os.dup2(from_browser_w, 4)

        self.process = subprocess.Popen(
            ["chromium", *CHROMIUM_FLAGS[:-1], "--user-data-dir=" + profile, CHROMIUM_FLAGS[-1]],
            preexec_fn=arrange_fds, close_fds=False, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(to_browser_r)
        os.close(from_browser_w)
        self.buffer = b""
        self.next_id = 0
        self.events = []
        self.session = None

    def close(self):
        try:
            self.send("Browser.close", session=False)
        except Exception:
            pass
        try:
            self.process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.process.kill()

    def read_message(self, deadline):
        while b"\0" not in self.buffer:
            if time.time() > deadline:
                raise TimeoutError("Chromium did not answer in time")
            chunk = os.read(self.from_browser, 1 << 16)
            if not chunk:
                raise EOFError("Chromium closed its pipe")
            self.buffer += chunk
        message, self.buffer = self.buffer.split(b"\0", 1)
        return json.loads(message)

    def send(self, method, params=None, session=True, timeout=30):
        self.next_id += 1
        message = {"id": self.next_id, "method": method, "params": params or {}}
        if session and self.session:
            message["sessionId"] = self.session
        os.write(self.to_browser, json.dumps(message).encode() + b"\0")
        deadline = time.time() + timeout
        while True:
            answer = self.read_message(deadline)
            if answer.get("id") == self.next_id:
                if "error" in answer:
                    raise RuntimeError(method + ": " + answer["error"].get("message", ""))
                return answer.get("result", {})
            self.events.append(answer)

    def wait_event(self, method, timeout=30):
        deadline = time.time() + timeout
        while True:
            for i, event in enumerate(self.events):
                if event.get("method") == method:
                    del self.events[i]
                    return event
            self.events.append(self.read_message(deadline))

    def attach(self):
        targets = self.send("Target.getTargets", session=False)["targetInfos"]
        page = next(t for t in targets if t["type"] == "page")
        self.session = self.send("Target.attachToTarget", {"targetId": page["targetId"], "flatten": True},
                                 session=False)["sessionId"]
        self.send("Page.enable")
        self.send("Runtime.enable")

    def evaluate(self, expression):
        result = self.send("Runtime.evaluate", {"expression": expression, "returnByValue": True,
                                                "awaitPromise": True})
        if "exceptionDetails" in result:
            details = result["exceptionDetails"]
            return "EXCEPTION " + details.get("exception", {}).get("description", details.get("text", ""))
        value = result.get("result", {}).get("value")
        return value if isinstance(value, str) else json.dumps(value)

    def mouse_click(self, x, y):
        for kind in ("mouseMoved", "mousePressed", "mouseReleased"):
            params = {"type": kind, "x": x, "y": y}
            if kind != "mouseMoved":
                params.update({"button": "left", "clickCount": 1})
            self.send("Input.dispatchMouseEvent", params)


def serve(root):
    handler = functools.partial(QuietHandler, directory=root)
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return "http://127.0.0.1:%d/" % server.server_address[1]


class QuietHandler(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--profile", required=True)
    parser.add_argument("--serve")
    parser.add_argument("--device", default="desktop", choices=sorted(DEVICES))
    parser.add_argument("steps")
    args = parser.parse_args()
    with open(args.steps, encoding="utf-8") as f:
        steps = [line.rstrip("\n") for line in f if line.strip()]

    base = None
    browser = Browser(args.profile)
    try:
        browser.attach()
        if args.serve:
            base = serve(args.serve)
        width, height, scale, mobile = DEVICES[args.device]
        browser.send("Emulation.setDeviceMetricsOverride",
                     {"width": width, "height": height, "deviceScaleFactor": scale, "mobile": mobile})
        if mobile:
            browser.send("Emulation.setTouchEmulationEnabled", {"enabled": True, "maxTouchPoints": 5})
        for step in steps:
            verb, _, argument = step.partition(" ")
            if verb == "open":
                url = base + argument if base else argument
                browser.events = [e for e in browser.events if e.get("method") != "Page.loadEventFired"]
                browser.send("Page.navigate", {"url": url})
                browser.wait_event("Page.loadEventFired")
            elif verb == "eval":
                print(browser.evaluate(argument))
                print("@@end")
            elif verb == "click":
                where = json.loads(browser.evaluate(
                    "(function(){var e=document.querySelector(%s);e.scrollIntoView({block:'center'});"
                    "var r=e.getBoundingClientRect();return JSON.stringify([r.left+r.width/2,r.top+r.height/2]);})()"
                    % json.dumps(argument)))
                browser.mouse_click(*where)
            elif verb == "click_at":
                x, y = (float(v) for v in argument.split())
                browser.mouse_click(x, y)
            elif verb == "key":
                key, code = KEYS[argument]
                for kind in ("rawKeyDown", "keyUp"):
                    browser.send("Input.dispatchKeyEvent", {"type": kind, "key": key, "code": key,
                                                            "windowsVirtualKeyCode": code})
            elif verb == "swipe":
                x1, y1, x2, y2 = (float(v) for v in argument.split())
                browser.send("Input.dispatchTouchEvent", {"type": "touchStart", "touchPoints": [{"x": x1, "y": y1}]})
                for i in range(1, 6):
                    f = i / 5
                    browser.send("Input.dispatchTouchEvent", {"type": "touchMove", "touchPoints": [
                        {"x": x1 + (x2 - x1) * f, "y": y1 + (y2 - y1) * f}]})
                browser.send("Input.dispatchTouchEvent", {"type": "touchEnd", "touchPoints": []})
            elif verb == "wait":
                time.sleep(int(argument) / 1000)
            elif verb == "wait_for":
                deadline = time.time() + 10
                while browser.evaluate("!!(" + argument + ")") != "true" and time.time() < deadline:
                    time.sleep(0.05)
            elif verb == "screenshot":
                shot = browser.send("Page.captureScreenshot", {"format": "png"})
                with open(argument, "wb") as f:
                    f.write(base64.b64decode(shot["data"]))
            elif verb == "scripts" and argument == "off":
                browser.send("Emulation.setScriptExecutionDisabled", {"value": True})
            else:
                raise ValueError("unknown step: " + step)
        for event in browser.events:
            if event.get("method") == "Runtime.exceptionThrown":
                details = event["params"]["exceptionDetails"]
                print("EXCEPTION " + details.get("exception", {}).get("description", details.get("text", "")))
                print("@@end")
    finally:
        browser.close()


if __name__ == "__main__":
    sys.exit(main())
