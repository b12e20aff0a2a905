// The page's figures, measured in headless Chromium on the built folder
// (bash tools/web.sh --build-only first):
//
//   node bench/web_page.cjs
//
// Prints the built folder's sizes, the time from the start of the page's
// load to the full title (the title row complete with the menu prompt
// below it), the time from a key's keydown to its echo drawn on the page,
// and the CPU an idle page takes over 5 s (main-thread task time, and the
// CPU time of all of Chromium's processes), waiting at the menu and in the
// line editor (where the cursor blinks).
"use strict";

const fs = require("node:fs");
const path = require("node:path");
const h = require("../tests/web/page_harness.cjs");

const kRounds = Number(process.env.BENCH_ROUNDS || 5);

function kib(bytes) {
  return `${(bytes / 1024).toFixed(1)} KiB`;
}

function folderSize(folder) {
  let total = 0;
  for (const entry of fs.readdirSync(folder, { withFileTypes: true })) {
    const file = path.join(folder, entry.name);
    total += entry.isDirectory() ? folderSize(file) : fs.statSync(file).size;
  }
  return total;
}

function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
}

// CPU seconds (user + system) of a process and all its descendants.
function cpuSecondsOfTree(rootPid) {
  const ticksPerSecond = 100;
  const children = new Map();
  const times = new Map();
  for (const name of fs.readdirSync("/proc")) {
    if (!/^\d+$/.test(name)) continue;
    try {
      const stat = fs.readFileSync(`/proc/${name}/stat`, "utf8");
      const fields = stat.slice(stat.lastIndexOf(")") + 2).split(" ");
      const parent = Number(fields[1]);
      times.set(Number(name), Number(fields[11]) + Number(fields[12]));
      if (!children.has(parent)) children.set(parent, []);
      children.get(parent).push(Number(name));
    } catch {
      // The process ended meanwhile.
    }
  }
  let ticks = 0;
  const pending = [rootPid];
  while (pending.length > 0) {
    const pid = pending.pop();
    ticks += times.get(pid) || 0;
    pending.push(...(children.get(pid) || []));
  }
  return ticks / ticksPerSecond;
}

async function idleCpu(browser, page, seconds) {
  const before = await page.metrics();
  const treeBefore = cpuSecondsOfTree(browser.process().pid);
  await new Promise((resolve) => setTimeout(resolve, seconds * 1000));
  const after = await page.metrics();
  const treeAfter = cpuSecondsOfTree(browser.process().pid);
  return {
    task: after.TaskDuration - before.TaskDuration,
    script: after.ScriptDuration - before.ScriptDuration,
    tree: treeAfter - treeBefore,
  };
}

// Records, in the page, when the title row is complete (ms since the start
// of navigation).
function watchForTitle() {
  const title = " Zonedex v2.0 by Qelvor!";
  const look = () => {
    const page = window.zonedexPage;
    const buffer = page && page.terminal && page.terminal.buffer.active;
    const row1 = buffer && buffer.getLine(0) && buffer.getLine(0).translateToString();
    const row2 = buffer && buffer.getLine(1) && buffer.getLine(1).translateToString();
    if (row1 && row1.includes(title) && row2 && row2.startsWith("Enter the")) {
      window.zonedexTitleAt = performance.now();
      return;
    }
    requestAnimationFrame(look);
  };
  requestAnimationFrame(look);
}

// The time from the keydown of one typed letter to the render of its echo
// in the widget's DOM.
async function keyToEcho(page, letter, row, column) {
  await page.evaluate(
    (wanted, wantedRow, wantedColumn) => {
      const terminal = window.zonedexPage.terminal;
      window.zonedexEcho = new Promise((resolve) => {
        let downAt = null;
        window.addEventListener("keydown", () => (downAt = performance.now()), { capture: true, once: true });
        const listener = terminal.onRender(() => {
          const line = terminal.buffer.active.getLine(wantedRow - 1);
          const cell = line && line.getCell(wantedColumn - 1);
          if (downAt !== null && cell && cell.getChars() === wanted) {
            listener.dispose();
            resolve(performance.now() - downAt);
          }
        });
      });
    },
    letter,
    row,
    column,
  );
  await page.keyboard.type(letter);
  return page.evaluate(() => window.zonedexEcho);
}

async function main() {
  const site = await h.serveSite();
  const browser = await h.launchBrowser();
  const loads = [];
  const echoes = [];
  let idleMenu;
  let idleEditor;
  let idleBlank;
  try {
    // What Chromium itself takes with an empty page, for comparison.
    const blank = await browser.newPage();
    await blank.goto(`${site.origin}/fonts/LICENSE-DejaVu.txt`);
    idleBlank = await idleCpu(browser, blank, 5);
    await blank.close();
    for (let round = 0; round < kRounds; ++round) {
      const page = await browser.newPage();
      await page.evaluateOnNewDocument(watchForTitle);
      await page.goto(site.url, { waitUntil: "load" });
      await page.waitForFunction(() => window.zonedexTitleAt !== undefined, { timeout: 30000 });
      loads.push(await page.evaluate(() => window.zonedexTitleAt));
      if (round === 0) idleMenu = await idleCpu(browser, page, 5);
      await page.keyboard.type("l");
      await page.waitForFunction(() =>
        window.zonedexPage.terminal.buffer.active.getLine(2).translateToString().startsWith("Enter a full"),
      );
      const word = "yorkshire";
      for (let i = 0; i < word.length; ++i) echoes.push(await keyToEcho(page, word[i], 3, 40 + i));
      if (round === 0) idleEditor = await idleCpu(browser, page, 5);
      await page.close();
    }
  } finally {
    await browser.close();
    await site.close();
  }
  const site_ = h.kSiteDir;
  const size = (name) => fs.statSync(path.join(site_, name)).size;
  console.log("| figure | value |");
  console.log("|---|---|");
  console.log(`| zonedex.wasm | ${kib(size("zonedex.wasm"))} |`);
  console.log(`| zonedex.js (with AC.DAT) | ${kib(size("zonedex.js"))} |`);
  console.log(`| xterm.js + xterm.css | ${kib(size("xterm/xterm.js") + size("xterm/xterm.css"))} |`);
  console.log(`| font (DejaVuSansMono.ttf) | ${kib(size("fonts/DejaVuSansMono.ttf"))} |`);
  console.log(`| page (html, js, css) | ${kib(size("index.html") + size("zonedex-page.js") + size("zonedex-page.css"))} |`);
  console.log(`| whole folder | ${kib(folderSize(site_))} |`);
  console.log(`| load to full title, median of ${loads.length} | ${median(loads).toFixed(0)} ms |`);
  console.log(`| keydown to echo drawn, median of ${echoes.length} | ${median(echoes).toFixed(1)} ms |`);
  const idles = [
    ["on a plain text page (Chromium alone)", idleBlank],
    ["at the menu", idleMenu],
    ["in the line editor", idleEditor],
  ];
  for (const [where, idle] of idles) {
    console.log(
      `| idle 5 s ${where}: main-thread tasks / script / all Chromium processes | ` +
        `${(idle.task * 1000).toFixed(0)} ms / ${(idle.script * 1000).toFixed(0)} ms / ${(idle.tree * 1000).toFixed(0)} ms CPU |`,
    );
  }
}

main().catch((error) => {
  console.error(error);
  process.exit(1);
});
