// The web front end in a real browser: Debian's Chromium, driven by
// puppeteer-core over the DevTools protocol (no browser is downloaded).
//
// A clerk signs in, uploads the sample's planted-fault workbook QTRV002001,
// walks the error list and the detail of the flagged cell, corrects it,
// sees the area checked again come out clean, reaches the checked-status
// list and the totals, saves, and downloads the workbook, the findings
// report and the transcript. Then, outside the browser: the downloaded
// workbook holds the correction and the stamp (openpyxl), the results
// database has the row (the sqlcipher shell), and the same answers given to
// `tallyscope check` give the same transcript.
//
//   node end_to_end.mjs [--screenshots DIR]
// Environment: TALLYSCOPE_BINARY_DIR (the build), CHROMIUM (the browser).
// Then a second run of two workbooks reaches an inter-table finding, whose
// table button opens the related table's workbook as it was last checked.
// With --screenshots, the error list, the detail and the inter-table view
// with its related information are saved as PNG files.
import { execFileSync, spawn } from "node:child_process";
import fs from "node:fs";
import net from "node:net";
import os from "node:os";
import path from "node:path";
import puppeteer from "puppeteer-core";

const build = process.env.TALLYSCOPE_BINARY_DIR || path.resolve("../../../build");
const chromium = process.env.CHROMIUM || "/usr/bin/chromium";
const program = path.join(build, "bin", "tallyscope");
const shotsAt = process.argv.indexOf("--screenshots");
const shots = shotsAt > 0 ? path.resolve(process.argv[shotsAt + 1]) : null;
const password = "clerk-browser-pass";

let failures = 0;
function check(ok, what, detail = "") {
  if (ok) {
    console.log(`ok: ${what}`);
  } else {
    failures += 1;
    console.error(`FAIL: ${what}${detail ? `\n  ${detail}` : ""}`);
  }
}

function freePort() {
  return new Promise((resolve, reject) => {
    const s = net.createServer();
    s.listen(0, "127.0.0.1", () => {
      const { port } = s.address();
      s.close(() => resolve(port));
    });
    s.on("error", reject);
  });
}

async function waitForServer(port) {
  for (let i = 0; i < 100; i += 1) {
    try {
      const res = await fetch(`http://127.0.0.1:${port}/`);
      if (res.ok) return;
    } catch {
      // not listening yet
    }
    await new Promise((r) => setTimeout(r, 100));
  }
  throw new Error("the server did not start");
}

// The next window the page draws (after the one numbered seq): its kind.
async function nextWindow(page, seq) {
  await page.waitForFunction(
    (s) => Number(document.body.dataset.seq || 0) > s || !document.getElementById("finished").hidden,
    { timeout: 60000 }, seq);
  return page.evaluate(() => ({
    kind: document.getElementById("finished").hidden ? document.body.dataset.window : "finished",
    seq: Number(document.body.dataset.seq || 0),
  }));
}

async function download(page, href) {
  const b64 = await page.evaluate(async (url) => {
    const res = await fetch(url, { credentials: "same-origin" });
    const bytes = new Uint8Array(await res.arrayBuffer());
    let s = "";
    for (const b of bytes) s += String.fromCharCode(b);
    return btoa(s);
  }, href);
  return Buffer.from(b64, "base64");
}

// The transcript lines with what differs between two runs in two folders
// blanked (the save question's folder, the status list's time and path).
function comparable(text) {
  // The headless command ends with its outcome record, which the page shows
  // in its own way (checked above).
  return text.split("\n").filter((l) => l.trim() && JSON.parse(l).kind !== "outcome").map((line) => {
    const r = JSON.parse(line);
    if (r.kind === "save") r.file = path.basename(r.file);
    if (r.kind === "status_list") {
      for (const row of r.rows) {
        r.headings.forEach((h, c) => {
          if (h === "チェック日時" || h === "ファイル名") row[c] = "";
        });
      }
    }
    return JSON.stringify(r);
  });
}

const work = fs.mkdtempSync(path.join(os.tmpdir(), "tallyscope-browser-"));
const home = path.join(work, "home");
fs.cpSync(path.join(build, "sample-home"), home, { recursive: true });
execFileSync(program, ["users", "add", "--home", home, "--institution", "0123", "--password-stdin", "clerk"],
             { input: `${password}\n` });
const port = await freePort();
const server = spawn(program, ["serve", "--home", home, "--listen", `127.0.0.1:${port}`],
                     { stdio: ["ignore", "ignore", "pipe"] });
let serverLog = "";
server.stderr.on("data", (d) => { serverLog += d; });
const profile = fs.mkdtempSync(path.join(work, "profile-"));
let browser;
try {
  await waitForServer(port);
  browser = await puppeteer.launch({
    executablePath: chromium,
    headless: true,
    userDataDir: profile,
    args: ["--headless", "--no-sandbox", "--disable-gpu", "--no-first-run", "--disable-background-networking",
           "--disable-component-update", "--disable-sync", "--lang=ja"],
  });
  const page = await browser.newPage();
  await page.setViewport({ width: 1280, height: 900 });
  const pageErrors = [];
  page.on("pageerror", (e) => pageErrors.push(String(e)));
  // A script error, or anything the Content-Security-Policy refused.
  page.on("console", (m) => {
    if (m.type() === "error" && /Content Security Policy|Refused to/.test(m.text())) pageErrors.push(m.text());
  });
  // Nothing but the server on the loopback is ever asked for.
  const elsewhere = [];
  page.on("request", (r) => {
    if (!r.url().startsWith(`http://127.0.0.1:${port}/`)) elsewhere.push(r.url());
  });

  await page.goto(`http://127.0.0.1:${port}/`);
  await page.waitForSelector("#signin-form", { visible: true });
  await page.type("#signin-name", "clerk");
  await page.type("#signin-password", password);
  await page.click("#signin-button");
  await page.waitForSelector("#upload-form", { visible: true });
  check(await page.$eval("#who", (e) => e.textContent.includes("0123")), "signed in as the clerk of 0123");

  const input = await page.$("#upload-files");
  await input.uploadFile(path.join(build, "samples", "faults", "QTRV002001.xlsx"));
  await page.click("#upload-button");

  // The walk: each answer as the page posts it, for the headless command,
  // which passes the windows that only inform (OK alone) without an answer.
  const answers = [];
  const informed = new Set();
  let w = await nextWindow(page, 0);
  check(w.kind === "prompt", "the one-or-all prompt comes first", w.kind);
  await page.click("#form7-one");
  answers.push("0");
  w = await nextWindow(page, w.seq);
  check(w.kind === "message" && (await page.$eval("#message-text", (e) => e.textContent)).includes("エラー数"),
        "the error question");
  await page.click("#message-ok");
  answers.push("ok");

  w = await nextWindow(page, w.seq);
  check(w.kind === "error_list", "the error list", w.kind);
  const flagged = await page.$$eval("#error-grid td[data-level]", (tds) => tds.map((td) => td.dataset.cell));
  check(flagged.includes("D18"), "D18 is coloured by its level", flagged.join(","));
  const colour = await page.$eval('#error-grid td[data-cell="D18"]', (td) => getComputedStyle(td).backgroundColor);
  check(colour === "rgb(128, 255, 255)", "a level-1 cell has the level-1 colour", colour);
  check((await page.$$("#legend .swatch")).length === 5, "the legend shows the five levels");
  if (shots) await page.screenshot({ path: path.join(shots, "web-error-list.png"), fullPage: true });

  await page.click('#error-grid td[data-cell="D18"]');
  await page.click("#command2");
  answers.push("detail D18");
  w = await nextWindow(page, w.seq);
  await page.waitForSelector("#detail");
  const reason = await page.$eval("#detail .reason", (e) => e.textContent);
  const reference = await page.$eval("#detail .reference", (e) => e.textContent);
  check(reason.includes("当期と前期の差が増減額と一致しません"), "the detail gives the reason", reason);
  check(reference.includes("6,080"), "the detail gives the reference value", reference);
  if (shots) await page.screenshot({ path: path.join(shots, "web-detail.png"), fullPage: true });

  await page.click('#error-grid td[data-cell="D18"]');
  await page.$eval("#text1", (e) => { e.value = ""; });
  await page.type("#text1", "6080");
  await page.click("#command1");
  answers.push("HENKOU D18 6080");
  // The area is checked again and comes out clean: the totals follow.
  w = await nextWindow(page, w.seq);
  const totals = w.kind === "message" ? await page.$eval("#message-text", (e) => e.textContent) : "";
  check(totals.includes("エラー、警告(Warning)はありません"), "the area checked again is clean; the totals", totals);
  check((await page.$("#message-cancel")) === null, "the totals only inform (OK alone)");
  await page.click("#message-ok");
  informed.add(answers.length);
  answers.push("ok");
  w = await nextWindow(page, w.seq);
  check(w.kind === "status_list", "the checked-status list", w.kind);
  const statusRow = await page.$$eval("#status-list tr", (trs) =>
    trs.map((tr) => tr.textContent).find((t) => t.includes("QTRV002001")) || "");
  check(statusRow.includes("Verified"), "the status list shows the table verified", statusRow);
  await page.click("#form6-close");
  answers.push("OWARI");
  w = await nextWindow(page, w.seq);
  check(w.kind === "save", "the save question", w.kind);
  await page.click("#save-yes");
  answers.push("yes");
  w = await nextWindow(page, w.seq);
  check(w.kind === "finished", "the run finished", w.kind);
  const outcome = await page.$eval("#outcomes", (e) => e.textContent);
  check(outcome.includes("Verified"), "the outcome is Verified", outcome);
  const links = await page.$$eval("#downloads a", (as) => as.map((a) => a.getAttribute("href")));
  check(links.length === 3, "three downloads are offered", links.join(" "));

  const book = path.join(work, "downloaded.xlsx");
  fs.writeFileSync(book, await download(page, links.find((l) => l.endsWith(".xlsx"))));
  const cells = execFileSync("/usr/bin/python3", ["-c",
    `import openpyxl\nws = openpyxl.load_workbook(${JSON.stringify(book)}).worksheets[0]\nprint(ws['D18'].value, ws['A15'].value)`])
    .toString().trim();
  check(cells === "6080 Verified001", "the downloaded workbook holds the correction and the stamp", cells);
  const report = (await download(page, links.find((l) => l.endsWith("report.html")))).toString();
  check(report.includes("QTRV002001") && report.includes("提出可能"), "the findings report downloads");
  const row = execFileSync("sqlcipher", [path.join(home, "UWYI5551340123.mdb"),
    "PRAGMA key='VORNA3158'; SELECT チェック結果, 表内, Warning FROM Hyo_Kanri WHERE 表の番号='QTRV002001';"])
    .toString().trim();
  check(row === "Verified|0|0", "the results database row matches", row);

  // The same answers to the headless command (which passes the windows that
  // only inform without an answer) give the same transcript.
  const webTranscript = (await download(page, links.find((l) => l.endsWith("transcript.jsonl")))).toString();
  const again = path.join(work, "again");
  fs.cpSync(path.join(build, "sample-home"), path.join(again, "home"), { recursive: true });
  fs.mkdirSync(path.join(again, "books"));
  fs.copyFileSync(path.join(build, "samples", "faults", "QTRV002001.xlsx"), path.join(again, "books", "QTRV002001.xlsx"));
  const headlessAnswers = answers.filter((a, i) => !informed.has(i));
  fs.writeFileSync(path.join(again, "answers.txt"), headlessAnswers.join("\n") + "\n");
  try {
    execFileSync(program, ["check", "--home", path.join(again, "home"), "--institution", "0123",
      "--answers", path.join(again, "answers.txt"), "--transcript", path.join(again, "transcript.jsonl"),
      path.join(again, "books", "QTRV002001.xlsx")]);
  } catch (e) {
    check(false, "the headless check ran", String(e.stdout || e));
  }
  const want = comparable(fs.readFileSync(path.join(again, "transcript.jsonl"), "utf8"));
  const got = comparable(webTranscript);
  check(JSON.stringify(got) === JSON.stringify(want), "the browser run's transcript equals the headless check's",
        `browser:\n${got.join("\n")}\nheadless:\n${want.join("\n")}`);

  check(pageErrors.length === 0, "the page raised no script error (the CSP refused nothing)", pageErrors.join("\n"));
  check(elsewhere.length === 0, "the page asked nothing of any other address", elsewhere.join(" "));

  // The inter-table view and its related information: QTRV011000 and then
  // QTRV013000 as one folder, each window taking its default, until the
  // finding whose table button opens QTRV011000 as it was last checked.
  await page.click("#back-home");
  await page.waitForSelector("#upload-form", { visible: true });
  const folder = path.join(build, "samples", "faults");
  await page.$eval("#upload-files", (e) => { e.value = ""; });
  await (await page.$("#upload-files")).uploadFile(path.join(folder, "QTRV011000.xlsx"),
                                                   path.join(folder, "QTRV013000.xlsx"));
  await page.click("#upload-button");
  let seq = 0;
  for (let i = 0; i < 400; i += 1) {
    const n = await nextWindow(page, seq);
    seq = n.seq;
    if (n.kind === "finished" || (n.kind === "inter_table" && (await page.$("#formq-table-1")))) break;
    let button = { message: "#message-ok", error_list: "#command4", status_list: "#form6-close",
                   tips: "#tips-ok", save: "#save-no", inter_table: "#formq-next" }[n.kind];
    if (n.kind === "prompt") button = (await page.$("#form7-all")) ? "#form7-all" : "#form8-on";
    await page.click(button);
  }
  check(await page.$("#w-formq") !== null, "the inter-table view shows in the folder run");
  check((await page.$$eval(".table-buttons button", (bs) => bs.map((b) => b.textContent))).join() === "左表表示",
        "the view shows the button of its one related table");
  await page.click("#formq-table-1");
  await page.waitForSelector("#w-forms #forms-tabs", { timeout: 30000 });
  const related = await page.evaluate(() => ({
    caption: document.querySelector("#w-forms .caption").textContent,
    name: document.getElementById("forms-text1").value,
    tabs: [...document.querySelectorAll("#forms-tabs button")].map((b) => b.textContent),
    a1: document.querySelector('#forms-sheet td[data-cell="A1"]').textContent,
  }));
  check(related.caption === "関連情報表示" && related.name === "11.単体自己資本比率",
        "the related information names the table", JSON.stringify(related));
  const sheetNames = execFileSync("/usr/bin/python3", ["-c",
    `import openpyxl\nwb = openpyxl.load_workbook(${JSON.stringify(path.join(folder, "QTRV011000.xlsx"))})\n` +
    "print('|'.join(wb.sheetnames))\nprint(wb.worksheets[0]['A1'].value)"]).toString().trim();
  check(sheetNames === `${related.tabs.join("|")}\n${related.a1}`,
        "the related table's workbook shows its sheets and cells", `${sheetNames} / ${JSON.stringify(related)}`);
  await page.click('#forms-tabs button[data-sheet="1"]');
  const second = await page.$eval("#forms-sheet", (t) => t.textContent);
  check(second.includes("自己資本額"), "another sheet of the related workbook opens from its tab");
  if (shots) await page.screenshot({ path: path.join(shots, "web-inter-table.png"), fullPage: true });
  await page.click("#forms-close");
  check(await page.$("#w-forms") === null, "表示終了 closes the related information");
  check(pageErrors.length === 0, "the related information raised no script error", pageErrors.join("\n"));
} catch (e) {
  check(false, "the browser walk", e.stack || String(e));
} finally {
  if (browser) await browser.close();
  server.kill("SIGTERM");
  await new Promise((r) => server.on("exit", r));
  check(!/secret|clerk-browser-pass/.test(serverLog), "the server log holds no password");
  fs.rmSync(work, { recursive: true, force: true });
}
if (failures > 0) {
  console.error(`${failures} check(s) failed`);
  process.exit(1);
}
console.log("all browser checks passed");
