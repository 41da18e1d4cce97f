"""The clerks of bench/web_load.sh: each signs in, uploads the institution's
folder, answers every window with its default until the run ends, and records
how long each request took. Loopback only; bounded in runs and time."""
import argparse
import json
import os
import statistics
import sys
import threading
import time
import urllib.error
import urllib.request

DEADLINE_SECONDS = 600



def default_answer(w):
    kind = w.get("kind")
    if kind == "prompt":
        return "1" if w.get("window") == "Form7" else "ON"
    return {"error_list": "Owari", "inter_table": "Next", "status_list": "OWARI", "save": "no"}.get(kind, "ok")


class Clerk(threading.Thread):
    def __init__(self, port, name, password, code, folder, timings, results, deadline):
        super().__init__(daemon=True)
        self.base = f"http://127.0.0.1:{port}"
        self.name, self.password, self.code, self.folder = name, password, code, folder
        self.timings, self.results, self.deadline = timings, results, deadline
        self.cookie, self.csrf = "", ""
        self.error = None

    def request(self, kind, method, path, body=None, content_type="application/json"):
        headers = {}
        if self.cookie:
            headers["Cookie"] = self.cookie
        if method != "GET" and self.csrf:
            headers["X-CSRF-Token"] = self.csrf
        if body is not None:
            headers["Content-Type"] = content_type
        req = urllib.request.Request(self.base + path, data=body, method=method, headers=headers)
        start = time.monotonic()
        try:
            with urllib.request.urlopen(req, timeout=60) as res:
                status, raw, set_cookie = res.status, res.read(), res.headers.get("Set-Cookie")
        except urllib.error.HTTPError as e:
            status, raw, set_cookie = e.code, e.read(), None
        elapsed = time.monotonic() - start
        # Waiting for the next window is the run's own time, not the server's answer.
        if kind != "wait":
            self.timings.append((kind, elapsed))
        if set_cookie:
            self.cookie = set_cookie.split(";")[0]
        return status, json.loads(raw or b"{}")

    def upload(self):
        boundary = "----tallyscope-load-boundary"
        parts = []
        for name in sorted(os.listdir(self.folder)):
            with open(os.path.join(self.folder, name), "rb") as f:
                data = f.read()
            parts.append(
                f'--{boundary}\r\nContent-Disposition: form-data; name="workbook"; filename="{name}"\r\n'
                f"Content-Type: application/octet-stream\r\n\r\n".encode() + data + b"\r\n")
        body = b"".join(parts) + f"--{boundary}--\r\n".encode()
        return self.request("upload", "POST", "/api/runs", body, f"multipart/form-data; boundary={boundary}")

    def run(self):
        try:
            status, me = self.request("sign-in", "POST", "/api/session",
                                      json.dumps({"name": self.name, "password": self.password}).encode())
            if status != 200:
                raise RuntimeError(f"sign-in {status}: {me}")
            self.csrf = me["csrf"]
            refusals = 0
            while True:
                if time.monotonic() > self.deadline:
                    raise RuntimeError("out of time before the run started")
                status, started = self.upload()
                if status == 201:
                    break
                if status != 409 or refusals > 400:
                    raise RuntimeError(f"upload {status}: {started}")
                refusals += 1  # a colleague is checking these workbooks: try again shortly
                time.sleep(0.5)
            run = started["id"]
            seq = 0
            while time.monotonic() < self.deadline:
                status, state = self.request("wait", "GET", f"/api/runs/{run}?after={seq}")
                self.request("state", "GET", f"/api/runs/{run}")
                if state["finished"]:
                    self.results.append((self.code, state["outcomes"], refusals, state.get("stopped", "")))
                    return
                if state["window"] is None or state["seq"] == seq:
                    continue
                seq = state["seq"]
                status, reply = self.request("answer", "POST", f"/api/runs/{run}/answer",
                                             json.dumps({"seq": seq, "answer": default_answer(state["window"])}).encode())
                if status != 200:
                    raise RuntimeError(f"answer {status}: {reply}")
            raise RuntimeError("out of time during the run")
        except Exception as e:  # reported by the main thread
            self.error = f"{self.name}: {e}"


def expected(work, code):
    """file -> result from the headless command's summary lines."""
    out = {}
    with open(os.path.join(work, f"expect-{code}.txt"), encoding="utf-8") as f:
        for line in f:
            if ": " in line and "errors" in line:
                path, rest = line.split(": ", 1)
                out[os.path.basename(path)] = rest.split()[-1]
    return out


def percentile(values, p):
    values = sorted(values)
    return values[min(len(values) - 1, int(round(p / 100 * (len(values) - 1))))]


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--port", type=int, required=True)
    ap.add_argument("--users", type=int, required=True)
    ap.add_argument("--work", required=True)
    ap.add_argument("--codes", nargs="+", required=True)
    a = ap.parse_args()

    # Wait for the server.
    for _ in range(100):
        try:
            urllib.request.urlopen(f"http://127.0.0.1:{a.port}/", timeout=2)
            break
        except Exception:
            time.sleep(0.1)

    timings, results = [], []
    start = time.monotonic()
    deadline = start + DEADLINE_SECONDS
    clerks = []
    for u in range(a.users):
        code = a.codes[u % len(a.codes)]
        clerks.append(Clerk(a.port, f"clerk{u}", f"load-password-{u}", code,
                            os.path.join(a.work, f"books-{code}", "faults"), timings, results, deadline))
    for c in clerks:
        c.start()
    for c in clerks:
        c.join(max(1, deadline - time.monotonic()))
    elapsed = time.monotonic() - start

    failures = [c.error for c in clerks if c.error] + [f"{c.name}: still running" for c in clerks if c.is_alive()]
    for code, outcomes, _, stopped in results:
        want = expected(a.work, code)
        got = {o["file"]: o["result"] for o in outcomes}
        if got != want or stopped:
            failures.append(f"institution {code}: outcomes {got} (expected {want}) {stopped}")

    print(f"clerks {a.users}, institutions {len(a.codes)}, runs finished {len(results)} in {elapsed:.1f} s")
    print(f"runs per minute: {len(results) / elapsed * 60:.1f}")
    print(f"uploads refused while a colleague checked the same workbooks: {sum(r[2] for r in results)}")
    kinds = sorted({k for k, _ in timings})
    for kind in ["all"] + kinds:
        values = [t for k, t in timings if kind in ("all", k)]
        if values:
            print(f"{kind:8s} requests {len(values):6d}  median {statistics.median(values) * 1000:8.1f} ms"
                  f"  p95 {percentile(values, 95) * 1000:8.1f} ms")
    for f in failures:
        print("web_load: FAIL:", f, file=sys.stderr)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
