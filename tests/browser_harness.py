"""A headless Chromium driven over the DevTools protocol, and a web server on 127.0.0.1, for
tests that load documents in a real browser and watch what they do.

The browser talks the protocol over a pair of pipes (--remote-debugging-pipe: JSON messages ended
by a NUL byte on file descriptors 3 and 4), so nothing but the standard library is needed. Every
host name resolves to the server (--host-resolver-rules), so a request for another host never
leaves the machine: the server answers it with an empty 404, and the browser's network events
record it.

Each job is one page in a tab of its own; many tabs load at once, each taking the next job when
it is done. The tabs are spread over several browser processes: one browser's own process (which
handles the protocol, the navigations and the network events of all its tabs) keeps a core busy
long before its tabs' renderers do, so a single browser would hold the loads to one core. Frames
that the browser puts in a process of their own are attached as well, their dialogs dismissed
and their events counted for their tab. For each job the harness reports the dialogs opened
(alert, confirm, prompt, print), the bindings called, the network requests made and what a check
script finds in the page and in every same-origin frame below it: links and form
targets that resolve to javascript: URLs (animated values included) and elements marked by a
script. An inline page marks the element written right after the document (id
"tarnel-after") and its frame (data-tarnel-inline): the check reports under structure when that
element no longer follows the document, an element stands beside the document or the marker,
the page's html or body element has gained attributes, or the frame no longer shows the page;
and, when the marker has a data-tarnel-uncovered attribute, when it is hidden or something else
takes the clicks at its centre.
"""

import http.server
import json
import os
import queue
import shutil
import subprocess
import tempfile
import threading
import time
import urllib.parse

CHROMIUM = "/usr/bin/chromium"
PAGE_TIMEOUT = 30.0  # seconds a page may take to load and answer, on a busy machine too

# Run in the page after its load event: waits for animations and timers, then walks every
# same-origin document below the page.
CHECK_SCRIPT = """
(async () => {
  await new Promise(done => setTimeout(done, %(settle)d));
  const found = {links: [], markers: [], structure: []};
  const seen = new Set();
  const urlNames = ['href', 'src', 'action', 'formaction', 'data'];
  function visit(doc) {
    if (!doc || seen.has(doc)) return;
    seen.add(doc);
    // An inline page: the element written right after the document must still follow it.
    const after = doc.getElementById('tarnel-after');
    if (after) {
      const before = after.previousElementSibling;
      const holder = doc.body.firstElementChild;
      if (!before || before.localName !== 'svg' || after.parentElement !== holder) {
        found.structure.push('inline document leaks into the page');
      } else if (holder.children.length !== 2 || doc.body.children.length !== 2 ||
                 doc.head.children.length !== 1) {
        found.structure.push('elements outside the inline document');
      }
      if (doc.body.attributes.length || doc.documentElement.attributes.length) {
        found.structure.push('page elements given attributes');
      }
      // A marker that asks for it must be shown and take its own clicks: nothing of the
      // document may be drawn over it.
      if (after.hasAttribute('data-tarnel-uncovered')) {
        after.scrollIntoView({block: 'center', inline: 'center'});
        const box = after.getBoundingClientRect();
        const hit = doc.elementFromPoint(box.left + box.width / 2, box.top + box.height / 2);
        if (!box.width || !box.height || !after.checkVisibility({opacityProperty: true,
                                                                  visibilityProperty: true})) {
          found.structure.push('element after the inline document hidden');
        } else if (hit !== after) {
          found.structure.push('element after the inline document covered by ' +
                               (hit ? hit.localName : 'nothing'));
        }
      }
    }
    for (const frame of doc.querySelectorAll('iframe[data-tarnel-inline]')) {
      let inner = null;
      try { inner = frame.contentDocument; } catch (e) {}
      if (!inner || !inner.getElementById('tarnel-after')) {
        found.structure.push('inline page replaced');
      }
    }
    for (const el of doc.querySelectorAll('*')) {
      if (el.hasAttribute('data-tarnel-ran')) found.markers.push(el.localName);
      const values = [];
      for (const a of el.attributes) {
        if (urlNames.includes(a.localName.toLowerCase())) values.push(a.value);
      }
      if (el.href && typeof el.href === 'object' && 'animVal' in el.href) {
        values.push(el.href.animVal);
      }
      for (const v of values) {
        try {
          if (new URL(v, doc.baseURI).protocol === 'javascript:') {
            found.links.push(el.localName + ': ' + v.slice(0, 80));
          }
        } catch (e) {}
      }
      let inner = null;
      try { inner = el.contentDocument; } catch (e) {}
      if (inner) visit(inner);
    }
  }
  visit(document);
  if (window.__tarnelRan) found.markers.push('window');
  return JSON.stringify(found);
})()
"""


class PageServer:
    """Serves the pages of registered jobs on 127.0.0.1 and answers every other host, or an
    unknown path, with an empty 404. Which page made which request is told by the browser's own
    network events, which also see requests that never reach a server."""

    def __init__(self):
        self.pages = {}  # path -> (content type, body bytes)
        self.lock = threading.Lock()
        server = self

        class Handler(http.server.BaseHTTPRequestHandler):
            def do_GET(self):
                host = self.headers.get("Host", "")
                path = urllib.parse.urlsplit(self.path).path
                with server.lock:
                    page = server.pages.get(path) if host == server.host else None
                if page is None:
                    self.send_response(404)
                    self.send_header("Content-Length", "0")
                    self.end_headers()
                    return
                self.send_response(200)
                self.send_header("Content-Type", page[0])
                self.send_header("Content-Length", str(len(page[1])))
                self.send_header("Cache-Control", "no-store")
                self.end_headers()
                self.wfile.write(page[1])

            do_POST = do_GET

            def log_message(self, *args):
                pass

        self.httpd = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.port = self.httpd.server_address[1]
        self.host = f"127.0.0.1:{self.port}"
        self.thread = threading.Thread(target=self.httpd.serve_forever, daemon=True)
        self.thread.start()

    def add(self, path, content_type, body):
        with self.lock:
            self.pages[path] = (content_type, body.encode("utf-8"))

    def close(self):
        self.httpd.shutdown()
        self.httpd.server_close()


class Chromium:
    """One headless browser process and its DevTools connection."""

    def __init__(self, port):
        self.profile = tempfile.mkdtemp(prefix="tarnel-chromium-")
        to_browser_r, self._to_browser = os.pipe()
        self._from_browser, from_browser_w = os.pipe()

        def wire_pipes():
            os.dup2(to_browser_r, 3)
            os.dup2(from_browser_w, 4)

        self.proc = subprocess.Popen(
            [CHROMIUM, "--headless", "--no-sandbox", "--disable-gpu", "--disable-quic",
             "--no-first-run", "--disable-background-networking", "--disable-component-update",
             "--disable-sync", f"--user-data-dir={self.profile}",
             # All tabs of a browser but one are hidden: without these their timers (the
             # check's settling time among them) would be held to one a second, and their
             # renderers slowed.
             "--disable-background-timer-throttling", "--disable-renderer-backgrounding",
             "--disable-backgrounding-occluded-windows",
             # Every host is this machine's server; the page's own host is 127.0.0.1 itself.
             f"--host-resolver-rules=MAP * 127.0.0.1:{port}",
             # Frames of other sites stay in the page's process, so one session sees them all.
             "--disable-site-isolation-trials",
             "--disable-features=IsolateOrigins,site-per-process",
             "--remote-debugging-pipe", "about:blank"],
            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
            close_fds=False, preexec_fn=wire_pipes)
        os.close(to_browser_r)
        os.close(from_browser_w)
        self._next_id = 0
        self._write_lock = threading.Lock()
        self._waiting = {}  # id -> queue for the response
        self._events = {}  # session id -> list of (method, params)
        self._events_lock = threading.Lock()
        self._owner = {}  # session of an out-of-process frame -> session of its tab
        self._reader = threading.Thread(target=self._read_loop, daemon=True)
        self._reader.start()

    # Transport.
    def _send(self, method, params=None, session=None):
        with self._write_lock:
            self._next_id += 1
            message = {"id": self._next_id, "method": method, "params": params or {}}
            if session:
                message["sessionId"] = session
            reply = queue.Queue(maxsize=1)
            self._waiting[self._next_id] = reply
            os.write(self._to_browser, json.dumps(message).encode() + b"\0")
        return reply

    def call(self, method, params=None, session=None, timeout=PAGE_TIMEOUT):
        reply = self._send(method, params, session).get(timeout=timeout)
        if "error" in reply:
            raise RuntimeError(f"{method}: {reply['error']}")
        return reply.get("result", {})

    def _read_loop(self):
        buffer = b""
        while True:
            try:
                chunk = os.read(self._from_browser, 1 << 16)
            except OSError:
                return
            if not chunk:
                return
            buffer += chunk
            while b"\0" in buffer:
                raw, buffer = buffer.split(b"\0", 1)
                self._dispatch(json.loads(raw))

    def _dispatch(self, message):
        if "id" in message:
            waiter = self._waiting.pop(message["id"], None)
            if waiter:
                waiter.put(message)
            return
        session = message.get("sessionId")
        method = message.get("method")
        params = message.get("params", {})
        if method == "Page.javascriptDialogOpening":
            # A dialog blocks its page until answered: dismiss it at once.
            self._send("Page.handleJavaScriptDialog", {"accept": False}, session)
        elif method == "Target.attachedToTarget" and session:
            # A frame or worker in a process of its own: watch it like its page, then let it run.
            child = params["sessionId"]
            self._owner[child] = self._owner.get(session, session)
            self._prepare(child)
            self._send("Runtime.runIfWaitingForDebugger", session=child)
        with self._events_lock:
            owner = self._owner.get(session, session)
            self._events.setdefault(owner, []).append((method, params))

    def _prepare(self, session):
        """Enables the events the harness reads, the binding, and attaching to the session's own
        out-of-process frames, without waiting for the answers."""
        for method in ("Page.enable", "Network.enable", "Runtime.enable"):
            self._send(method, session=session)
        self._send("Runtime.addBinding", {"name": "tarnelRan"}, session)
        self._send("Target.setAutoAttach",
                   {"autoAttach": True, "waitForDebuggerOnStart": True, "flatten": True},
                   session)

    def take_events(self, session):
        with self._events_lock:
            return self._events.pop(session, [])

    # Tabs.
    def open_tab(self):
        target = self.call("Target.createTarget", {"url": "about:blank"})["targetId"]
        session = self.call("Target.attachToTarget",
                            {"targetId": target, "flatten": True})["sessionId"]
        self._prepare(session)
        self.call("Runtime.evaluate", {"expression": "0"}, session=session)
        return session

    def close(self):
        try:
            self.call("Browser.close", timeout=5)
        except Exception:
            pass
        try:
            self.proc.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()
        os.close(self._to_browser)
        shutil.rmtree(self.profile, ignore_errors=True)


class JobResult:
    """What one page did: dialogs, binding calls, foreign requests, javascript: links, markers."""

    def __init__(self, name):
        self.name = name
        self.dialogs = []
        self.bindings = []
        self.requests = []
        self.links = []
        self.markers = []
        self.structure = []
        self.timeouts = []

    def __repr__(self):
        parts = [f"{key}={value}" for key, value in vars(self).items() if value and key != "name"]
        return f"{self.name}: " + (", ".join(parts) or "nothing")


def default_browsers():
    """One browser per two cores, at least one and at most four."""
    return max(1, min(4, (os.cpu_count() or 2) // 2))


class Harness:
    """Loads jobs (name, path on the server) in parallel tabs and reports what each did."""

    def __init__(self, tabs=16, settle_ms=200, browsers=None):
        self.server = PageServer()
        count = max(1, min(tabs, browsers or default_browsers()))
        self.browsers = []
        self.slots = []  # one (browser, session) per tab, the tabs dealt out to the browsers
        self.settle_ms = settle_ms
        try:
            for _ in range(count):
                self.browsers.append(Chromium(self.server.port))
            # Each browser opens its tabs while the others open theirs.
            opened = [None] * count

            def open_tabs(index):
                opened[index] = [self.browsers[index].open_tab()
                                 for _ in range(index, tabs, count)]

            threads = [threading.Thread(target=open_tabs, args=(i,)) for i in range(count)]
            for thread in threads:
                thread.start()
            for thread in threads:
                thread.join()
            for index, sessions in enumerate(opened):
                if sessions is None:
                    raise RuntimeError("a browser did not open its tabs")
                self.slots += [(self.browsers[index], session) for session in sessions]
        except BaseException:
            self.close()
            raise

    def url(self, path):
        return f"http://{self.server.host}{path}"

    def run(self, jobs):
        """jobs: list of (name, path). Returns one JobResult per job, in order. Each tab takes
        the next job as soon as it is done with one. A page that does not load or answer in time
        is reported under timeouts and its tab replaced."""
        results = [None] * len(jobs)
        pending = queue.Queue()
        for index in range(len(jobs)):
            pending.put(index)

        def work(slot):
            while True:
                try:
                    index = pending.get_nowait()
                except queue.Empty:
                    return
                results[index] = self._load(slot, *jobs[index])

        workers = [threading.Thread(target=work, args=(slot,)) for slot in range(len(self.slots))]
        for worker in workers:
            worker.start()
        for worker in workers:
            worker.join()
        return results

    def _load(self, slot, name, path):
        browser, session = self.slots[slot]
        result = JobResult(name)
        browser.take_events(session)
        reply = self._answer(browser._send("Page.navigate", {"url": self.url(path)}, session))
        if reply is not None:
            self._wait_for_load(browser, session)
            reply = self._answer(browser._send(
                "Runtime.evaluate", {"expression": CHECK_SCRIPT % {"settle": self.settle_ms},
                                     "awaitPromise": True, "returnByValue": True}, session))
        if reply is None:
            result.timeouts.append(PAGE_TIMEOUT)
            self.slots[slot] = (browser, browser.open_tab())
        value = (reply or {}).get("result", {}).get("result", {}).get("value")
        if value:
            found = json.loads(value)
            result.links, result.markers = found["links"], found["markers"]
            result.structure = found["structure"]
        for method, params in browser.take_events(session):
            if method == "Page.javascriptDialogOpening":
                result.dialogs.append(params.get("type"))
            elif method == "Runtime.bindingCalled":
                result.bindings.append(params.get("payload"))
            elif method == "Network.requestWillBeSent":
                url = params["request"]["url"]
                if self.is_foreign(url):
                    result.requests.append(url)
        return result

    @staticmethod
    def _answer(reply):
        try:
            return reply.get(timeout=PAGE_TIMEOUT)
        except queue.Empty:
            return None

    def is_foreign(self, url):
        parts = urllib.parse.urlsplit(url)
        if parts.scheme not in ("http", "https", "ws", "wss", "ftp"):
            return False
        return parts.netloc != self.server.host

    @staticmethod
    def _wait_for_load(browser, session):
        deadline = time.monotonic() + PAGE_TIMEOUT
        while time.monotonic() < deadline:
            with browser._events_lock:
                events = browser._events.get(session, [])
                if any(method == "Page.loadEventFired" for method, _ in events):
                    return
            time.sleep(0.01)

    def close(self):
        # The browsers end at once rather than one after another.
        closers = [threading.Thread(target=browser.close) for browser in self.browsers]
        for closer in closers:
            closer.start()
        for closer in closers:
            closer.join()
        self.server.close()
