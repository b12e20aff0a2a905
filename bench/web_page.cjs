// The page's figures, measured in headless Chromium on the built folder
// (bash tools/web.sh --build-only first):
//
//   node bench/web_page.cjs
//
// Prints the built folder's sizes, the time from the start of the page's
// load to the full title (the title row complete with the menu prompt
// below it), the time from a key's keydown to its echo drawn on the page,
// and the CPU an idle page takes over BENCH_IDLE_SECONDS (default 10; the
// main thread's task time and layouts, and the CPU time of all of
// Chromium's processes, the worker's included) in every state: the menu,
// the line editor (while the cursor still blinks, after, and with the focus
// out), the closing question and after the end.
//
// With BENCH_SEARCH_DATA (a folder holding 1m/AC.DAT and 10m/AC.DAT, as
// bench/make_synthetic_data.py --records makes them) it also times searches
// on the page beside the native program (ZONEDEX_BINARY, default
// build/release/zonedex) in a tmux pane of 80 x 25: from the Enter that
// starts the search to the first character of the closing rule drawn
// (so without the rule's paced steps), for a rare, a common and a
// one-letter pattern; the median of BENCH_SEARCH_ROUNDS (default 3) runs,
// and the longest the page's thread went without running a timer's task
// meanwhile (an upper bound of its longest task); for each rare search,
// when the page's thread took the program's last bytes before the rule
// was drawn (the rest is the wait for the widget's next frame) and how
// many windows' verdicts from the judge workers the reader used (the
// others it judged itself); and the memory all of
// Chromium's processes take with each file held and searched; and, from
// traces of more rare searches of 1,000,000 records, where the page's time
// goes between the Enter and the drawing of the found records.
// BENCH_PAGE_QUERY is added to the page's address for the searches (e.g.
// "?judges=0": no judge workers). BENCH_SEARCH_ONLY=1 leaves out the other figures; BENCH_TMUX_SOCKET names
// the tmux socket of the native program's pane (default wb-web-bench);
// BENCH_CHROMIUM_ARGS are added to Chromium's command line (e.g.
// "--disable-features=DeferRendererTasksAfterInput": Chromium holds the
// tasks of a page, the worker's messages among them, back until the first
// frame after a key is drawn).
"use strict";

const { execFileSync } = require("node:child_process");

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

// The processes of a process's tree: their pids, parents and CPU ticks
// (user + system) so far.
function processTree(rootPid) {
  const children = new Map();
  const ticks = new Map();
  for (const name of fs.readdirSync("/proc")) {
    if (!/^\d+$/.test(name)) continue;
    try {
      const stat = fs.readFileSync(`/proc/${name}/stat`, "utf8");
      const fields = stat.slice(stat.lastIndexOf(")") + 2).split(" ");
      const parent = Number(fields[1]);
      ticks.set(Number(name), Number(fields[11]) + Number(fields[12]));
      if (!children.has(parent)) children.set(parent, []);
      children.get(parent).push(Number(name));
    } catch {
      // The process ended meanwhile.
    }
  }
  const tree = new Map();
  const pending = [rootPid];
  while (pending.length > 0) {
    const pid = pending.pop();
    if (ticks.has(pid)) tree.set(pid, ticks.get(pid));
    pending.push(...(children.get(pid) || []));
  }
  return tree;
}

// The CPU seconds the tree of `before` (processTree) has taken since: each
// process's own, those started meanwhile whole. A process that ended
// meanwhile counts nothing (its last figures are gone): taking the two
// trees' totals instead would subtract the whole life of a page closed
// just before, and give less than nothing.
function cpuSecondsSince(before, rootPid) {
  const ticksPerSecond = 100;
  let ticks = 0;
  for (const [pid, now] of processTree(rootPid)) ticks += now - (before.get(pid) || 0);
  return ticks / ticksPerSecond;
}

// The memory of a process's tree: the sum of its processes' proportional
// set sizes (shared pages split between those that share them), in bytes.
function treeMemory(rootPid) {
  let kib = 0;
  for (const pid of processTree(rootPid).keys()) {
    try {
      const rollup = fs.readFileSync(`/proc/${pid}/smaps_rollup`, "utf8");
      const pss = /^Pss:\s+(\d+) kB/m.exec(rollup);
      if (pss) kib += Number(pss[1]);
    } catch {
      // The process ended meanwhile.
    }
  }
  return kib * 1024;
}

async function idleCpu(browser, page, seconds) {
  const before = await page.metrics();
  const treeBefore = processTree(browser.process().pid);
  await new Promise((resolve) => setTimeout(resolve, seconds * 1000));
  const after = await page.metrics();
  return {
    seconds,
    task: after.TaskDuration - before.TaskDuration,
    layouts: after.LayoutCount - before.LayoutCount,
    tree: cpuSecondsSince(treeBefore, browser.process().pid),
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

const kSearchPatterns = [
  ["rare", "elm park"],
  ["common", "new"],
  ["one letter", "e"],
];

// True when a row below the first starts with the rule's line: the search
// has ended and the closing rule has begun (the made-up locations never
// start with it).
function ruleBegunIn(rows) {
  return rows.slice(1).some((row) => row.startsWith("\u2500"));
}

// One search on the page: from the Enter's keydown to the render that shows
// the closing rule's first character.
async function pageSearch(page, pattern) {
  await page.keyboard.type("l");
  await page.waitForFunction(() =>
    window.zonedexPage.terminal.buffer.active.getLine(2).translateToString().startsWith("Enter a full"),
  );
  await page.keyboard.type(pattern);
  await page.evaluate(() => {
    const terminal = window.zonedexPage.terminal;
    // The longest the page's thread went without running a timer's task:
    // an upper bound of its longest task meanwhile.
    window.zonedexLongestGap = 0;
    window.zonedexWatching = true;
    let last = performance.now();
    const tick = () => {
      const now = performance.now();
      window.zonedexLongestGap = Math.max(window.zonedexLongestGap, now - last);
      last = now;
      if (window.zonedexWatching) setTimeout(tick, 0);
    };
    setTimeout(tick, 0);
    window.zonedexFirstMessage = null;
    window.zonedexSearchTime = new Promise((resolve) => {
      let downAt = null;
      window.addEventListener("keydown", () => (downAt = performance.now()), { capture: true, once: true });
      // When the first message from the program's worker after the Enter
      // (the echo, sent at once) was handled.
      const worker = window.zonedexPage.worker;
      const heard = () => {
        if (downAt === null) return;
        window.zonedexFirstMessage = performance.now() - downAt;
        worker.removeEventListener("message", heard);
      };
      worker.addEventListener("message", heard);
      // When the page's thread took the last of the program's bytes before
      // the rule was drawn: the rest is the wait for the widget's frame.
      window.zonedexLastBytes = null;
      const bytes = (event) => {
        if (downAt !== null && event.data.type === "screen") window.zonedexLastBytes = performance.now() - downAt;
      };
      worker.addEventListener("message", bytes);
      const listener = terminal.onRender(() => {
        const rows = [];
        for (let row = 0; row < terminal.rows; ++row) rows.push(terminal.buffer.active.getLine(row).translateToString());
        if (downAt !== null && rows.slice(1).some((row) => row.startsWith("\u2500"))) {
          listener.dispose();
          worker.removeEventListener("message", bytes);
          resolve(performance.now() - downAt);
        }
      });
    });
  });
  const usedBefore = await verdictsUsed(page);
  await page.keyboard.press("Enter");
  const ms = await page.evaluate(() => window.zonedexSearchTime);
  const firstMessage = await page.evaluate(() => window.zonedexFirstMessage);
  const lastBytes = await page.evaluate(() => window.zonedexLastBytes);
  const gap = await page.evaluate(() => {
    window.zonedexWatching = false;
    return window.zonedexLongestGap;
  });
  await page.waitForFunction(
    () => {
      const buffer = window.zonedexPage.terminal.buffer.active;
      for (let row = 0; row < 25; ++row) if (buffer.getLine(row).translateToString().startsWith("Find another?")) return true;
      return false;
    },
    { timeout: 120000 },
  );
  await page.keyboard.type("y");
  await page.waitForFunction(() => {
    const buffer = window.zonedexPage.terminal.buffer.active;
    return buffer.getLine(1).translateToString().startsWith("Enter the") && buffer.getLine(2).translateToString().trim() === "";
  });
  const usedAfter = await verdictsUsed(page);
  return { ms, gap, firstMessage, lastBytes, used: usedAfter === null ? null : usedAfter - usedBefore };
}

// The judges' counts in the program's worker (zonedex-worker.js): how many
// of their verdicts its reader has used so far, and the file's windows;
// null where it has no judges object.
async function judgesCounts(page) {
  for (const worker of page.workers()) {
    const counts = await worker
      .evaluate(() => (typeof judges === "object" ? { used: judges.used, windows: judges.windows } : null))
      .catch(() => null);
    if (counts !== null) return counts;
  }
  return null;
}

async function verdictsUsed(page) {
  const counts = await judgesCounts(page);
  return counts === null ? null : counts.used;
}

// During a one-letter search on the page: the time from Ctrl-C's keydown
// to the render that shows *Break*; the run then ends, and starts again.
async function pageBreak(page) {
  await page.keyboard.type("l");
  await page.waitForFunction(() =>
    window.zonedexPage.terminal.buffer.active.getLine(2).translateToString().startsWith("Enter a full"),
  );
  await page.keyboard.type("e");
  await page.keyboard.press("Enter");
  // Once the first found records are shown: the search is under way (it
  // takes a few tenths of a second).
  await page.waitForFunction(
    () => {
      const buffer = window.zonedexPage.terminal.buffer.active;
      for (let row = 0; row < 25; ++row) if (buffer.getLine(row).translateToString().startsWith("Location Found:")) return true;
      return false;
    },
    { polling: "raf" },
  );
  await page.evaluate(() => {
    const terminal = window.zonedexPage.terminal;
    window.zonedexBreakTime = new Promise((resolve) => {
      let downAt = null;
      window.addEventListener("keydown", () => (downAt = performance.now()), { capture: true, once: true });
      const listener = terminal.onRender(() => {
        const buffer = terminal.buffer.active;
        for (let row = 0; row < 25; ++row) {
          if (downAt !== null && buffer.getLine(row).translateToString().includes("*Break*")) {
            listener.dispose();
            resolve(performance.now() - downAt);
            return;
          }
        }
      });
    });
  });
  await page.keyboard.down("Control");
  await page.keyboard.press("c");
  await page.keyboard.up("Control");
  const ms = await page.evaluate(() => window.zonedexBreakTime);
  for (let tries = 0; tries < 100; ++tries) {
    await page.keyboard.type("x");
    if (await page.evaluate(() => window.zonedexPage.exitStatus !== null)) break;
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
  await page.click("#start-again");
  await page.waitForFunction(() =>
    window.zonedexPage.terminal.buffer.active.getLine(1).translateToString().startsWith("Enter the"),
  );
  return ms;
}

// What the drawing of a search's found records costs the page's thread,
// from a trace of it (DevTools protocol): the frame that drew them, in ms,
// and its parts: the animation frame's callbacks (the widget's render
// among them), style, layout, paint, the rest. (The trace slows the
// worker: the times of the frames are not those of an untraced page.)
function drawingOf(trace) {
  const events = JSON.parse(Buffer.from(trace).toString("utf8")).traceEvents;
  const names = new Map();
  for (const e of events) if (e.name === "thread_name") names.set(`${e.pid}:${e.tid}`, e.args.name);
  const main = events
    .filter((e) => names.get(`${e.pid}:${e.tid}`) === "CrRendererMain" && e.ph === "X")
    .sort((a, b) => a.ts - b.ts);
  const down = main.find((e) => e.name === "EventDispatch" && e.args?.data?.type === "keydown");
  if (down === undefined) return null;
  const after = main.filter((e) => e.ts > down.ts);
  // The frame of many new elements: the records' rows.
  for (const task of after.filter((e) => e.name === "RunTask")) {
    const inside = after.filter((e) => e.ts >= task.ts && e.ts + e.dur <= task.ts + task.dur);
    const style = inside.filter((e) => e.name === "UpdateLayoutTree");
    if (!inside.some((e) => e.name === "FireAnimationFrame") || !style.some((e) => (e.args?.elementCount ?? 0) > 40)) continue;
    const sum = (name) => inside.filter((e) => e.name === name).reduce((total, e) => total + e.dur, 0) / 1000;
    const parts = {
      callbacks: sum("FireAnimationFrame"),
      style: sum("UpdateLayoutTree"),
      layout: sum("Layout"),
      paint: sum("PrePaint") + sum("Paint"),
    };
    return {
      frame: task.dur / 1000,
      ...parts,
      rest: task.dur / 1000 - parts.callbacks - parts.style - parts.layout - parts.paint,
    };
  }
  return null;
}

function tmux(...args) {
  return execFileSync("tmux", ["-L", process.env.BENCH_TMUX_SOCKET || "wb-web-bench", ...args], { encoding: "utf8" });
}

// One search by the native program in a tmux pane: from sending Enter to
// the pane showing the closing rule's first character.
function nativeSearch(pattern) {
  tmux("send-keys", "-t", "bench", "l");
  tmux("send-keys", "-t", "bench", "-l", pattern);
  const deadline = Date.now() + 5000;
  while (!tmux("capture-pane", "-p", "-t", "bench").split("\n")[2]?.includes(pattern)) {
    if (Date.now() > deadline) throw new Error("the native program never showed the typed pattern");
  }
  const start = process.hrtime.bigint();
  tmux("send-keys", "-t", "bench", "Enter");
  for (;;) {
    const rows = tmux("capture-pane", "-p", "-t", "bench").split("\n");
    if (ruleBegunIn(rows)) break;
  }
  const ms = Number(process.hrtime.bigint() - start) / 1e6;
  while (!tmux("capture-pane", "-p", "-t", "bench").includes("Find another?"));
  tmux("send-keys", "-t", "bench", "y");
  while (!tmux("capture-pane", "-p", "-t", "bench").split("\n")[1].startsWith("Enter the"));
  return ms;
}

async function searchTimes(browser, site, folder) {
  const rounds = Number(process.env.BENCH_SEARCH_ROUNDS || 3);
  const binary = process.env.ZONEDEX_BINARY || path.join(__dirname, "../build/release/zonedex");
  const rows = [];
  let breakLine = "";
  const memoryLines = [];
  let drawingLine = "";
  let messageLine = "";
  const rareLines = [];
  for (const size of (process.env.BENCH_SEARCH_SIZES || "1m 10m").split(" ")) {
    const data = path.join(folder, size);
    const file = path.join(data, "AC.DAT");
    if (!fs.existsSync(file)) continue;
    execFileSync("cat", [file], { stdio: ["ignore", "ignore", "inherit"] });
    tmux("new-session", "-d", "-s", "bench", "-x", "80", "-y", "25", "-c", data, binary);
    const page = await browser.newPage();
    await page.goto(site.url + (process.env.BENCH_PAGE_QUERY || ""), { waitUntil: "load" });
    await page.waitForFunction(() => window.zonedexPage && window.zonedexPage.terminal !== null);
    await page.waitForFunction(() =>
      window.zonedexPage.terminal.buffer.active.getLine(1).translateToString().startsWith("Enter the"),
    );
    await (await page.$("#data-file")).uploadFile(file);
    await page.waitForFunction(() => /your AC\.DAT/.test(document.getElementById("data-name").textContent) && !/reading/i.test(document.getElementById("data-name").textContent), { timeout: 120000 });
    try {
      while (!tmux("capture-pane", "-p", "-t", "bench").split("\n")[1].startsWith("Enter the"));
      for (const [name, pattern] of kSearchPatterns) {
        const pageTimes = [];
        const nativeTimes = [];
        const firstMessages = [];
        const rareRounds = [];
        let gap = 0;
        for (let round = 0; round < rounds; ++round) {
          nativeTimes.push(nativeSearch(pattern));
          const searched = await pageSearch(page, pattern);
          pageTimes.push(searched.ms);
          firstMessages.push(searched.firstMessage);
          rareRounds.push(searched);
          gap = Math.max(gap, searched.gap);
        }
        if (name === "rare") {
          const counts = await judgesCounts(page);
          const windows = counts === null ? 0 : counts.windows;
          rareLines.push(
            `Rare searches of ${size === "1m" ? "1,000,000" : "10,000,000"} records on the page, round by round: ` +
              rareRounds
                .map(
                  (r) =>
                    `drawn ${r.ms.toFixed(1)} ms, last bytes taken ${r.lastBytes === null ? "-" : r.lastBytes.toFixed(1)} ms` +
                    (r.used === null ? "" : `, ${r.used} of ${windows} windows' verdicts used`),
                )
                .join("; "),
          );
        }
        rows.push([size, name, pattern, median(pageTimes), median(nativeTimes), gap]);
        if (size === "1m" && name === "rare") {
          messageLine =
            `Rare searches of 1,000,000 records on the page: the first message from the program's worker ` +
            `(the echo) handled by the page's thread at ${firstMessages.map((t) => t.toFixed(1)).join(", ")} ms ` +
            `from the Enter's keydown; the found records drawn at ${pageTimes.map((t) => t.toFixed(1)).join(", ")} ms`;
          // More rounds, traced (not timed: the trace slows the page).
          const drawings = [];
          for (let round = 0; round < rounds; ++round) {
            await page.tracing.start({ categories: ["devtools.timeline", "disabled-by-default-devtools.timeline"] });
            await pageSearch(page, pattern);
            const drawing = drawingOf(await page.tracing.stop());
            if (drawing !== null) drawings.push(drawing);
          }
          if (drawings.length > 0) {
            const parts = Object.keys(drawings[0]).map((key) => `${key} ${median(drawings.map((d) => d[key])).toFixed(1)}`);
            drawingLine =
              `Traced rare searches of 1,000,000 records on the page, medians of ${drawings.length}: the frame ` +
              `that drew the found records, ms: ${parts.join(", ")}`;
          }
        }
      }
      // The file held and searched: what all of Chromium's processes take,
      // once the last search has settled.
      await new Promise((resolve) => setTimeout(resolve, 2000));
      memoryLines.push(
        `Memory of all Chromium processes (sum of proportional set sizes), ${size === "1m" ? "1,000,000" : "10,000,000"} ` +
          `records held and searched (${(fs.statSync(file).size / 1e6).toFixed(0)} MB): ` +
          `${(treeMemory(browser.process().pid) / 1e6).toFixed(0)} MB`,
      );
      if (size === "1m") {
        const breaks = [];
        for (let round = 0; round < rounds; ++round) breaks.push(await pageBreak(page));
        breakLine = `Ctrl-C to *Break* drawn during the one-letter search of 1,000,000 records, median of ${rounds}: ${median(breaks).toFixed(0)} ms (longest ${Math.max(...breaks).toFixed(0)} ms)`;
      }
    } finally {
      tmux("kill-server");
      await page.close();
    }
  }
  console.log("| records | pattern | page | native (tmux) | page / native | longest main-thread gap |");
  console.log("|---|---|---|---|---|---|");
  for (const [size, name, pattern, pageMs, nativeMs, gap] of rows) {
    console.log(
      `| ${size === "1m" ? "1,000,000" : "10,000,000"} | ${name} (${JSON.stringify(pattern)}) | ` +
        `${pageMs.toFixed(0)} ms | ${nativeMs.toFixed(0)} ms | ${(pageMs / nativeMs).toFixed(2)} | ${gap.toFixed(0)} ms |`,
    );
  }
  if (breakLine !== "") console.log(`\n${breakLine}`);
  console.log(`\n${memoryLines.join("\n")}\n`);
  if (messageLine !== "") console.log(`${messageLine}\n`);
  if (rareLines.length > 0) console.log(`${rareLines.join("\n")}\n`);
  if (drawingLine !== "") console.log(`${drawingLine}\n`);
}

async function main() {
  const site = await h.serveSite();
  const browser = await h.launchBrowser((process.env.BENCH_CHROMIUM_ARGS || "").split(" ").filter((arg) => arg !== ""));
  if (process.env.BENCH_SEARCH_DATA) {
    try {
      await searchTimes(browser, site, process.env.BENCH_SEARCH_DATA);
    } catch (error) {
      await browser.close();
      await site.close();
      throw error;
    }
    if (process.env.BENCH_SEARCH_ONLY) {
      await browser.close();
      await site.close();
      return;
    }
  }
  const loads = [];
  const echoes = [];
  const idles = [];
  const seconds = Number(process.env.BENCH_IDLE_SECONDS || 10);
  const rowStarts = (page, row, text) =>
    page.waitForFunction(
      (r, t) => window.zonedexPage.terminal.buffer.active.getLine(r - 1).translateToString().startsWith(t),
      {},
      row,
      text,
    );
  try {
    // What Chromium itself takes with an empty page, for comparison.
    const blank = await browser.newPage();
    await blank.goto(`${site.origin}/fonts/LICENSE-DejaVu.txt`);
    idles.push(["on a plain text page (Chromium alone)", await idleCpu(browser, blank, seconds)]);
    await blank.close();
    for (let round = 0; round < kRounds; ++round) {
      const page = await browser.newPage();
      await page.evaluateOnNewDocument(watchForTitle);
      await page.goto(site.url, { waitUntil: "load" });
      await page.waitForFunction(() => window.zonedexTitleAt !== undefined, { timeout: 30000 });
      loads.push(await page.evaluate(() => window.zonedexTitleAt));
      if (round === 0) idles.push(["at the menu", await idleCpu(browser, page, seconds)]);
      await page.keyboard.type("l");
      await rowStarts(page, 3, "Enter a full");
      const word = "yorkshire";
      for (let i = 0; i < word.length; ++i) echoes.push(await keyToEcho(page, word[i], 3, 40 + i));
      if (round === 0) {
        // The cursor blinks for its first seconds, then stays still.
        idles.push(["in the line editor, first seconds (cursor blinking)", await idleCpu(browser, page, 4)]);
        idles.push(["in the line editor", await idleCpu(browser, page, seconds)]);
        await page.keyboard.down("Control");
        await page.keyboard.down("Shift");
        await page.keyboard.press("F");
        await page.keyboard.up("Shift");
        await page.keyboard.up("Control");
        idles.push(["in the line editor, focus out (dimmed screen)", await idleCpu(browser, page, seconds)]);
        await page.click("#screen");
        await page.keyboard.press("Enter");
        await page.waitForFunction(() => {
          const buffer = window.zonedexPage.terminal.buffer.active;
          for (let row = 0; row < 25; ++row) if (buffer.getLine(row).translateToString().startsWith("Find another")) return true;
          return false;
        });
        idles.push(["at the closing question", await idleCpu(browser, page, seconds)]);
        await page.keyboard.type("n");
        await page.waitForFunction(() => window.zonedexPage.exitStatus !== null);
        idles.push(["after the end", await idleCpu(browser, page, seconds)]);
      }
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
  console.log(`| zonedex-worker.js | ${kib(size("zonedex-worker.js"))} |`);
  console.log(`| xterm.js + xterm.css | ${kib(size("xterm/xterm.js") + size("xterm/xterm.css"))} |`);
  console.log(`| font (DejaVuSansMono.ttf) | ${kib(size("fonts/DejaVuSansMono.ttf"))} |`);
  console.log(`| page (html, js, css) | ${kib(size("index.html") + size("zonedex-page.js") + size("zonedex-page.css"))} |`);
  console.log(`| whole folder | ${kib(folderSize(site_))} |`);
  console.log(`| load to full title, median of ${loads.length} | ${median(loads).toFixed(0)} ms |`);
  console.log(`| keydown to echo drawn, median of ${echoes.length} | ${median(echoes).toFixed(1)} ms |`);
  for (const [where, idle] of idles) {
    console.log(
      `| idle ${idle.seconds} s ${where}: main-thread tasks / layouts / all Chromium processes | ` +
        `${(idle.task * 1000).toFixed(0)} ms / ${idle.layouts} / ${(idle.tree * 1000).toFixed(0)} ms CPU ` +
        `(${((100 * idle.tree) / idle.seconds).toFixed(2)}% of a core) |`,
    );
  }
}

main().catch((error) => {
  console.error(error);
  process.exit(1);
});
