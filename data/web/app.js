// The page of the web front end: sign-in, upload, the run's windows one after
// the other, the results and downloads. No inline script (the server's
// Content-Security-Policy forbids it); nothing is fetched from elsewhere.
import { ApiError, del, get, post, setToken, upload } from "./api.js";
import { drawWindow, el, statusTable } from "./windows.js";

const $ = (id) => document.getElementById(id);
let texts = null;
let me = null;
let current = null; // { id, seq }
const windowState = {};

function show(section) {
  for (const s of ["signin", "home", "run"]) $(s).hidden = s !== section;
  $("signout").hidden = !me;
  $("who").textContent = me ? `${me.user}（金融機関コード ${me.institution}）` : "";
}

function showError(e) {
  const box = $("error");
  if (!e) {
    box.hidden = true;
    box.textContent = "";
    return;
  }
  box.textContent = (e.message || String(e)).replace(/\r\n?/g, "\n");
  box.hidden = false;
  if (e instanceof ApiError && e.status === 401) {
    me = null;
    show("signin");
  }
}

async function signedIn(session) {
  me = session;
  setToken(session.csrf);
  show("home");
  await listRuns();
}

async function listRuns() {
  const { runs } = await get("/api/runs");
  const table = $("runs");
  table.replaceChildren(el("tr", {}, el("th", { text: "ワークブック" }), el("th", { text: "利用者" }),
                                el("th", { text: "結果" }), el("th", { text: "" })));
  for (const r of runs) {
    const result = r.finished ? r.outcomes.map((o) => `${o.file}: ${o.result}`).join("、") || "チェック終了" : "チェック中";
    const open = el("button", { type: "button", text: "開く", onclick: () => follow(r.id) });
    table.append(el("tr", {}, el("td", { text: r.workbooks.join("、") }), el("td", { text: r.user }),
                    el("td", { text: result }), el("td", {}, open)));
  }
}

// What the windows ask of the server besides answers: the related
// information of a table of the inter-table view on display.
const tools = {
  related: (i) => get(`/api/runs/${current.id}/related/${i}?seq=${current.seq}`),
};

// Posts the answer to the window on display. The window gives way to the
// working note at once (the next window may arrive before the post returns);
// a refused answer brings the same window back with the reason.
async function answer(text) {
  showError(null);
  const { id, seq, window } = current;
  $("window").replaceChildren(el("p", { class: "working", text: "処理中…" }));
  try {
    await post(`/api/runs/${id}/answer`, { seq, answer: text });
  } catch (e) {
    showError(e);
    if (current && current.id === id && current.seq === seq) {
      $("window").replaceChildren(drawWindow(window, texts, answer, windowState, tools));
    }
  }
}

function drawFinished(run) {
  const box = $("finished");
  box.replaceChildren();
  const list = el("table", { class: "list", id: "outcomes" },
                  el("tr", {}, ...["ファイル", "表の番号", "表内", "Warning", "部門間", "結果"].map((h) => el("th", { text: h }))));
  for (const o of run.outcomes) {
    list.append(el("tr", {}, ...[o.file, o.hyo_id, o.errors, o.warnings, o.bumon, o.result].map((v) => el("td", { text: String(v) }))));
  }
  box.append(el("h2", { text: "チェックの結果" }), list);
  if (run.stopped) box.append(el("p", { class: "error", text: run.stopped }));
  const links = el("ul", { id: "downloads" });
  for (const name of run.downloads) {
    links.append(el("li", {}, el("a", { href: `/api/runs/${run.id}/files/${encodeURIComponent(name)}`, download: name, text: name })));
  }
  box.append(el("h2", { text: "ダウンロード" }), links);
  box.append(el("button", { type: "button", text: "最初の画面へ", id: "back-home", onclick: leaveRun }));
  box.hidden = false;
}

// Back to the upload and the list of runs; the run's view is emptied.
function leaveRun() {
  current = null;
  $("finished").hidden = true;
  $("window").replaceChildren();
  delete document.body.dataset.seq;
  delete document.body.dataset.window;
  show("home");
  listRuns().catch(showError);
}

async function follow(id) {
  current = { id, seq: 0 };
  delete document.body.dataset.seq;
  delete document.body.dataset.window;
  for (const k of Object.keys(windowState)) delete windowState[k];
  show("run");
  $("finished").hidden = true;
  $("window").replaceChildren(el("p", { class: "working", text: "処理中…" }));
  let after = -1;
  while (current && current.id === id) {
    let run;
    try {
      run = await get(`/api/runs/${id}${after >= 0 ? `?after=${after}` : ""}`);
    } catch (e) {
      showError(e);
      return;
    }
    $("notice").hidden = !run.notice;
    $("notice").textContent = (run.notice || "").replace(/\r\n?/g, "\n");
    if (run.state === "finished") {
      $("window").replaceChildren();
      drawFinished(run);
      return;
    }
    if (run.window && run.seq !== current.seq) {
      current.seq = run.seq;
      current.window = run.window;
      $("window").replaceChildren(drawWindow(run.window, texts, answer, windowState, tools));
      document.body.dataset.window = run.window.kind;
      document.body.dataset.seq = run.seq;
    }
    after = run.seq;
  }
}

async function start() {
  texts = await (await fetch("/texts.json")).json();
  $("signin-form").addEventListener("submit", async (ev) => {
    ev.preventDefault();
    showError(null);
    try {
      await signedIn(await post("/api/session", { name: $("signin-name").value, password: $("signin-password").value }));
      $("signin-password").value = "";
    } catch (e) {
      showError(e);
    }
  });
  $("signout").addEventListener("click", async () => {
    try {
      await del("/api/session");
    } catch {
      // signed out either way
    }
    me = null;
    current = null;
    setToken("");
    show("signin");
  });
  $("upload-form").addEventListener("submit", async (ev) => {
    ev.preventDefault();
    showError(null);
    const form = new FormData();
    const files = [...$("upload-files").files, ...$("upload-folder").files].filter((f) => /\.xlsx?$/i.test(f.name));
    for (const f of files) form.append("workbook", f, f.name);
    try {
      const { id } = await upload("/api/runs", form);
      follow(id);
    } catch (e) {
      showError(e);
    }
  });
  $("status-button").addEventListener("click", async () => {
    try {
      const s = await get("/api/status");
      $("status").replaceChildren(statusTable(s.headings, s.rows));
    } catch (e) {
      showError(e);
    }
  });
  try {
    await signedIn(await get("/api/session"));
  } catch {
    show("signin");
  }
}

start();
