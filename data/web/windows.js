// The windows of a check run drawn in the page. Each window arrives as the
// record the run publishes (the headless transcript's record) and is drawn
// with the system's own captions (texts.json, the constants the desktop
// windows use); each button posts the answer the window takes.

function el(tag, attrs = {}, ...children) {
  const e = document.createElement(tag);
  for (const [k, v] of Object.entries(attrs)) {
    if (k === "class") e.className = v;
    else if (k === "text") e.textContent = v;
    else if (k.startsWith("on")) e.addEventListener(k.slice(2), v);
    else e.setAttribute(k, v);
  }
  for (const c of children) if (c !== null && c !== undefined) e.append(c);
  return e;
}

// The system's texts break lines with carriage returns.
const lines = (s) => (s || "").replace(/\r\n?/g, "\n");
const rgb = (c) => `rgb(${c[0]}, ${c[1]}, ${c[2]})`;

function frame(caption, id, extraClass = "") {
  const box = el("div", { class: `window ${extraClass}`, id });
  box.append(el("div", { class: "caption", text: caption }));
  return box;
}

function buttons(...list) {
  return el("div", { class: "buttons" }, ...list);
}

function button(text, answer, act, id) {
  return el("button", { type: "button", text, id, "data-answer": answer, onclick: () => act(answer) });
}

function message(w, t, act) {
  const box = frame(w.title || t.default_title, "w-message", `icon-${w.icon}`);
  box.append(el("p", { class: "text", id: "message-text", text: lines(w.text) }));
  const b = [button("OK", "ok", act, "message-ok")];
  if (w.buttons === "okcancel") b.push(button("キャンセル", "cancel", act, "message-cancel"));
  box.append(buttons(...b));
  return box;
}

function prompt(w, t, act) {
  if (w.window === "Form7") {
    const f = t.form7;
    const box = frame(f.caption, "w-form7");
    box.append(el("p", { text: f.label1 }), el("p", { class: "file", text: w.file }), el("p", { text: f.label2 }),
               el("p", { text: f.label3 }));
    box.append(buttons(button(f.all, "1", act, "form7-all"), button(f.one, "0", act, "form7-one")));
    return box;
  }
  const f = t.form8;
  const box = frame(f.caption, "w-form8");
  box.append(el("p", { class: "file", text: w.file }), el("p", { text: f.label1 }), el("p", { text: f.label2 }));
  box.append(buttons(button(f.on, "ON", act, "form8-on"), button(f.off, "OFF", act, "form8-off"),
                     button(f.end, "END", act, "form8-end")));
  return box;
}

// The error list: the grid coloured by level with its legend, the detail
// walk of the cell last asked for, and the correction box. Cells are named
// in answers by their workbook addresses, which the run publishes beside the
// grid ("addresses", row by row).
function errorList(w, t, act, state) {
  const f = t.form2;
  const box = frame(`${f.caption}　${w.sheet}　Area ${w.area}`, "w-form2");
  const levelOf = new Map();
  for (const [r, c, level] of w.levels) levelOf.set(`${r},${c}`, level);
  const colours = new Map(f.levels.map((l) => [l.level, l]));
  const grid = el("table", { class: "grid", id: "error-grid", title: f.grid_tip });
  const head = el("tr");
  w.headings.forEach((h) => head.append(el("th", { text: h })));
  grid.append(head);
  let selected = state.selected || null;
  const box1 = el("input", { id: "text1", title: f.text1_tip, size: "16" });
  const pick = (td, r, c) => {
    grid.querySelectorAll("td.selected").forEach((x) => x.classList.remove("selected"));
    td.classList.add("selected");
    selected = { r, c, address: w.addresses[r - 1][c - 1] };
    state.selected = selected;
    box1.value = (w.cells[r - 1][c - 1] || "").replace(/,/g, "");
    cellLabel.textContent = selected.address;
  };
  const cellLabel = el("span", { id: "selected-cell" });
  w.items.forEach((item, i) => {
    const r = i + 1;
    const tr = el("tr");
    tr.append(el("td", { class: "item", text: item }));
    w.cells[i].forEach((text, j) => {
      const c = j + 1;
      const td = el("td", { class: "value", text, "data-row": r, "data-col": c });
      td.setAttribute("data-cell", w.addresses[i][j]);
      const level = levelOf.get(`${r},${c}`);
      if (level) {
        td.style.backgroundColor = rgb(colours.get(Math.min(level, 5)).cell);
        td.setAttribute("data-level", level);
      }
      td.addEventListener("click", () => pick(td, r, c));
      td.addEventListener("dblclick", () => {
        pick(td, r, c);
        act(`detail ${selected.address}`);
      });
      tr.append(td);
    });
    grid.append(tr);
  });
  box.append(grid);

  const legend = el("div", { class: "legend", id: "legend" }, el("span", { text: f.label3 }));
  for (const l of f.levels) {
    const sw = el("span", { class: "swatch" });
    sw.style.backgroundColor = rgb(l.legend);
    legend.append(el("span", {}, sw, l.caption));
  }
  legend.append(el("span", { text: f.label2 }));
  box.append(legend);

  if (w.details) {
    const d = t.form3;
    const walk = el("div", { class: "detail", id: "detail" });
    walk.append(el("strong", { text: `${d.caption}　${w.detail_cell}` }));
    w.details.forEach((step, k) => {
      const part = el("div", { class: "detail-step", "data-step": k });
      part.append(el("p", { text: `${step.rule_kind} ${step.rule}` }), el("p", { class: "reason", text: step.reason }));
      if (step.note) part.append(el("p", { class: "note", text: step.note }));
      part.append(el("p", { class: "formula", text: step.formula }));
      if (step.reference) part.append(el("p", { class: "reference", text: step.reference }));
      if (step.advice) part.append(el("p", { class: "advice", text: `${d.advice}: ${lines(step.advice)}` }));
      walk.append(part);
    });
    box.append(walk);
  }

  const correction = el("fieldset", { class: "correction" }, el("legend", { text: f.frame2 }));
  const need = (verb) => {
    if (!selected) return;
    const value = box1.value.trim();
    act(value === "" || verb === "Syoukyo" ? `${verb} ${selected.address}` : `${verb} ${selected.address} ${value}`);
  };
  correction.append(el("label", {}, `${f.label4} `, cellLabel, " ", box1));
  correction.append(buttons(
      el("button", { type: "button", id: "command1", text: f.command1, title: f.command1_tip,
                     onclick: () => need("HENKOU") }),
      el("button", { type: "button", id: "command2", text: f.command2, title: f.command2_tip,
                     onclick: () => selected && act(`detail ${selected.address}`) })));
  box.append(correction);
  box.append(buttons(button(f.command4, "Owari", act, "command4"),
                     button(t.formq.end, "Final_End", act, "final-end"),
                     button(f.command9, "tips", act, "command9")));
  if (selected) {
    const td = grid.querySelector(`td[data-row="${selected.r}"][data-col="${selected.c}"]`);
    if (td) pick(td, selected.r, selected.c);
  }
  return box;
}

// Column letters of a column number from 1 (1 → A, 27 → AA).
function columnLetters(n) {
  let out = "";
  for (let c = n; c > 0; c = Math.floor((c - 1) / 26)) out = String.fromCharCode(65 + ((c - 1) % 26)) + out;
  return out;
}

// One sheet of the related workbook, read-only: column letters and row
// numbers as headings, each cell as the spreadsheet displays it.
function sheetGrid(sheet) {
  const numbers = new Set(sheet.numbers.map(([r, c]) => `${r},${c}`));
  const table = el("table", { class: "grid sheet", id: "forms-sheet" });
  const head = el("tr", {}, el("th"));
  for (let c = 1; c <= sheet.cols; c += 1) head.append(el("th", { text: columnLetters(c) }));
  table.append(head);
  sheet.cells.forEach((row, i) => {
    const tr = el("tr", {}, el("th", { text: String(i + 1) }));
    row.forEach((text, j) => {
      const address = `${columnLetters(j + 1)}${i + 1}`;
      tr.append(el("td", { class: numbers.has(`${i + 1},${j + 1}`) ? "number" : "", text, "data-cell": address }));
    });
    table.append(tr);
  });
  return table;
}

// The related-information window: the table's name, the messages the
// desktop shows (each dismissed on its own), and the table's last checked
// workbook with a tab per sheet, or the reason there is none to show.
function relatedWindow(info, t, close) {
  const f = t.forms;
  const box = frame(f.caption, "w-forms", "related");
  const name = el("input", { id: "forms-text1", readonly: "readonly", size: "40" });
  name.value = info.table_name;
  box.append(el("div", { class: "related-top" }, el("span", { id: "forms-label1", text: f.label1 }), name,
                el("button", { type: "button", id: "forms-close", text: f.close, onclick: close })));
  for (const m of info.messages) {
    const note = el("div", { class: `window related-message icon-${m.icon}` },
                    el("div", { class: "caption", text: m.title || t.default_title }),
                    el("p", { class: "text", text: lines(m.text) }));
    note.append(buttons(el("button", { type: "button", text: "OK", onclick: () => note.remove() })));
    box.append(note);
  }
  const view = el("div", { class: "related-view", id: "forms-view" });
  if (info.workbook) {
    const book = info.workbook;
    const sheetBox = el("div", { class: "sheet-box" });
    const tabs = el("div", { class: "tabs", id: "forms-tabs" });
    const choose = (n) => {
      const sheet = book.sheets[n];
      sheetBox.replaceChildren(sheetGrid(sheet));
      if (sheet.clipped) {
        sheetBox.append(el("p", { class: "working", text: `（先頭の ${sheet.rows} 行、${sheet.cols} 列までを表示しています）` }));
      }
      tabs.querySelectorAll("button").forEach((b, k) => b.classList.toggle("active", k === n));
    };
    book.sheets.forEach((sheet, n) => {
      tabs.append(el("button", { type: "button", text: sheet.name, "data-sheet": n, onclick: () => choose(n) }));
    });
    view.append(el("p", { class: "file", id: "forms-file", text: book.file }), sheetBox, tabs);
    choose(book.active);
  } else if (info.view_message) {
    view.append(el("p", { class: "text", id: "forms-message", text: lines(info.view_message) }));
  }
  box.append(view);
  return box;
}

// The inter-table view. Each table button shown ("左表表示") opens that
// table's related information below the view, in place of any opened
// before; answering the view closes it.
function interTable(w, t, act, state, tools) {
  const f = t.formq;
  const box = frame(w.title || f.caption, "w-formq", "inter");
  box.append(el("p", { class: "label1", text: f.label1 }));
  box.append(el("p", { class: "text", text: lines(w.message) }));
  const table = el("table", { class: "grid", id: "inter-values" });
  w.captions.forEach((c, i) => {
    if (!c && !w.values[i]) return;
    table.append(el("tr", {}, el("td", { class: "caption-cell", text: c }), el("td", { class: "value", text: w.values[i] })));
  });
  box.append(table);
  box.append(el("p", { class: "note", text: w.note }), el("p", { class: "formula", text: w.formula }));
  if (w.advice_text) box.append(el("p", { class: "advice", text: `${f.advice}: ${lines(w.advice_text)}` }));
  const related = el("div", { id: "related" });
  const open = async (i) => {
    related.replaceChildren(el("p", { class: "working", text: "処理中…" }));
    try {
      const info = await tools.related(i);
      related.replaceChildren(relatedWindow(info, t, () => related.replaceChildren()));
    } catch (e) {
      related.replaceChildren(el("p", { class: "error", text: lines(e.message || String(e)) }));
    }
  };
  const tableButtons = el("div", { class: "table-buttons" });
  (w.buttons || []).forEach((shown, i) => {
    if (!shown) return;
    tableButtons.append(el("div", {},
                           el("button", { type: "button", id: `formq-table-${i}`, text: f.tables, onclick: () => open(i) }),
                           el("span", { class: "table-id", text: (w.tables || [])[i] || "" })));
  });
  if (tableButtons.childElementCount) box.append(tableButtons);
  box.append(buttons(button(f.next, "Next", act, "formq-next"), button(f.end, "Final_End", act, "formq-end")));
  box.append(related);
  return box;
}

export function statusTable(headings, rows) {
  const table = el("table", { class: "list", id: "status-list" });
  const head = el("tr");
  headings.forEach((h) => head.append(el("th", { text: h })));
  table.append(head);
  for (const row of rows) {
    const tr = el("tr");
    row.forEach((v) => tr.append(el("td", { text: v })));
    table.append(tr);
  }
  return table;
}

function statusList(w, t, act) {
  const f = t.form6;
  const box = frame(f.caption, "w-form6");
  box.append(el("p", { text: f.label1 }), el("p", { text: w.institution }));
  box.append(statusTable(w.headings, w.rows));
  box.append(buttons(button(f.close, "OWARI", act, "form6-close")));
  return box;
}

function tips(w, t, act) {
  const box = frame(t.tips.caption, "w-tips");
  box.append(el("p", { class: "heading", text: w.heading }), el("p", { class: "text", text: lines(w.text) }));
  box.append(buttons(button("OK", "ok", act, "tips-ok")));
  return box;
}

function save(w, t, act) {
  const f = t.save;
  const box = frame(t.default_title, "w-save", "icon-exclamation");
  box.append(el("p", { text: f.question.replace("%1", w.file) }));
  box.append(buttons(button(f.yes, "yes", act, "save-yes"), button(f.no, "no", act, "save-no")));
  return box;
}

const drawers = {
  message,
  prompt,
  error_list: errorList,
  inter_table: interTable,
  status_list: statusList,
  tips,
  save,
};

//! The window as an element; act(answer) posts the answer; tools.related(i)
//! fetches the related information of the inter-table view's table button i.
export function drawWindow(w, texts, act, state, tools) {
  const draw = drawers[w.kind];
  if (!draw) return el("p", { text: `(${w.kind})` });
  return draw(w, texts, act, state, tools);
}

export { el };
