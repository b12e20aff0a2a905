// The page as an application: a long search never freezes it and the break
// keys end it; the screen fits the window; the keys and the focus go where
// a keyboard user needs them; a screen reader finds the lines; an idle page
// costs nothing; the clipboard, Pause and Escape act as in a browser
// terminal; a file opened while a search waits is the one searched; and a
// page opened from disk says how to serve it.
"use strict";

const assert = require("node:assert/strict");
const fs = require("node:fs");
const os = require("node:os");
const path = require("node:path");
const { after, before, test } = require("node:test");
const h = require("./page_harness.cjs");

const texts = h.programTexts();

let site;
let browser;
let page;
let folder;

before(async () => {
  folder = fs.mkdtempSync(path.join(os.tmpdir(), "zonedex-application-"));
  site = await h.serveSite();
  browser = await h.launchBrowser();
  page = await h.openPage(browser, site);
  await atTheMenu();
});

after(async () => {
  if (browser) await browser.close();
  if (site) await site.close();
  if (folder) fs.rmSync(folder, { recursive: true, force: true });
});

function rowOf(screen, text) {
  for (let row = 1; row <= 25; ++row) if (h.rowText(screen, row).includes(text)) return row;
  return 0;
}

async function atTheMenu() {
  await h.waitForScreen(
    page,
    (s) => h.rowText(s, 2).startsWith(texts.kMenuPrompt) && h.rowText(s, 3).trim() === "",
    "the menu",
  );
}

async function atTheLocationPrompt() {
  await page.keyboard.type("l");
  await h.waitForScreen(page, (s) => h.rowText(s, 3).startsWith(texts.kLocationPrompt), "the location prompt");
}

// The text typed after the location prompt, as shown.
async function typedLine() {
  const screen = await h.readScreen(page);
  return h.rowText(screen, 3).slice(texts.kLocationPrompt.length).trimEnd();
}

async function waitForTypedLine(expected) {
  await h.waitForScreen(
    page,
    (s) => h.rowText(s, 3).slice(texts.kLocationPrompt.length).trimEnd() === expected,
    JSON.stringify(expected),
  );
}

async function chord(...keys) {
  for (const key of keys) await page.keyboard.down(key);
  for (const key of [...keys].reverse()) await page.keyboard.up(key);
}

// Ends the run with a break in the line editor and starts a new one.
async function breakAndStartAgain() {
  await chord("Control", "c");
  await h.waitForScreen(page, (s) => rowOf(s, texts.kReturnPrompt) > 0, "the return prompt");
  await h.typeUntilEnded(page);
  await page.click("#start-again");
  await atTheMenu();
}

const activeIsScreen = () => page.evaluate(() => document.activeElement === window.zonedexPage.terminal.textarea);
const unfocusedShown = () =>
  page.evaluate(() => {
    const screen = document.getElementById("screen");
    return (
      screen.classList.contains("zonedex-unfocused") &&
      getComputedStyle(document.getElementById("unfocused-sign")).display !== "none"
    );
  });

test("a search of 1,000,000 records: the screen is shown as it goes, the page never stalls, Ctrl-C breaks it", async () => {
  // 1,000,000 records, each with an e in its location.
  const file = path.join(folder, "million.dat");
  const towns = ["Greenfield", "Westbrook", "Lakeside", "Riverdale", "Pine Ridge"];
  const parts = [];
  for (let i = 0; i < 1000000; ++i) parts.push(`${200 + (i % 800)},${towns[i % towns.length]} ${i}\r\n`);
  fs.writeFileSync(file, parts.join(""));
  await h.openDataFile(page, file);
  await page.waitForFunction(() => /used from the next search/.test(document.getElementById("data-name").textContent), {
    timeout: 60000,
  });
  await atTheLocationPrompt();
  await page.keyboard.type("e");
  await waitForTypedLine("e");
  // The main thread's long tasks (50 ms and more), and the screens drawn.
  await page.evaluate(() => {
    window.zonedexLongTasks = [];
    new PerformanceObserver((list) => window.zonedexLongTasks.push(...list.getEntries().map((e) => e.duration))).observe({
      type: "longtask",
    });
    window.zonedexScreens = new Set();
    window.zonedexPage.terminal.onRender(() => {
      window.zonedexScreens.add(window.zonedexPage.terminal.buffer.active.getLine(22).translateToString());
    });
  });
  await page.keyboard.press("Enter");
  // Found records appear while the search goes on: different screens
  // within the first second, the second one about 100 ms in (the search of
  // this file takes about a quarter of a second when nothing else runs).
  await page.waitForFunction(() => window.zonedexScreens.size >= 2, { timeout: 1000, polling: "raf" });
  let screen = await h.readScreen(page);
  assert.equal(rowOf(screen, texts.kClosingQuestion), 0, "the search is still running");
  assert.ok(rowOf(screen, "Location Found:") > 0);
  const breakAt = Date.now();
  await chord("Control", "c");
  screen = await h.waitForScreen(page, (s) => rowOf(s, texts.kReturnPrompt) > 0, "the break's return prompt", 5000);
  const breakMs = Date.now() - breakAt;
  const breakRow = rowOf(screen, "*Break*");
  assert.ok(breakRow > 0, "*Break* shown");
  assert.equal(rowOf(screen, texts.kReturnPrompt), breakRow + 1);
  assert.equal(rowOf(screen, texts.kClosingQuestion), 0, "the search did not run to its end");
  // Generous: the break is seen within a tenth of a second.
  assert.ok(breakMs < 1000, `the break took ${breakMs} ms`);
  const longTasks = await page.evaluate(() => window.zonedexLongTasks);
  assert.deepEqual(longTasks, [], "no main-thread task of 50 ms or more during the search");
  assert.equal(await h.typeUntilEnded(page), 0);
  await page.click("#start-again");
  await atTheMenu();
});

test("keys typed during a long search wait in order: Y at the closing question, then A at the menu", async () => {
  await atTheLocationPrompt();
  await page.keyboard.type("e");
  await waitForTypedLine("e");
  await page.keyboard.press("Enter");
  await h.waitForScreen(page, (s) => rowOf(s, "Location Found:") > 0, "the first finds");
  let screen = await h.readScreen(page);
  assert.equal(rowOf(screen, texts.kClosingQuestion), 0, "typed while the search runs");
  await page.keyboard.type("ya");
  screen = await h.waitForScreen(page, (s) => h.rowText(s, 3).startsWith(texts.kAreaCodePrompt), "the area-code prompt", 60000);
  assert.equal(h.rowText(screen, 2).trimEnd(), `${texts.kMenuPrompt}Area Code`);
  await breakAndStartAgain();
});

test("the grid fits the window: whole, centred, and as large as the window allows", async () => {
  // First the window the page was opened in, never resized: the grid is
  // fitted from the start.
  for (const [width, height] of [
    [1000, 700],
    [390, 844],
    [844, 390],
    [1280, 800],
    [1920, 1080],
  ]) {
    await page.setViewport({ width, height });
    await page.evaluate(() => window.scrollTo(0, 0));
    await new Promise((resolve) => setTimeout(resolve, 300));
    const box = await page.evaluate(() => {
      const rect = window.zonedexPage.terminal.element.querySelector(".xterm-screen").getBoundingClientRect();
      const rows = window.zonedexPage.terminal.element.querySelectorAll(".xterm-rows > div");
      const last = rows[rows.length - 1].getBoundingClientRect();
      return {
        left: rect.left + window.scrollX,
        top: rect.top + window.scrollY,
        right: rect.right + window.scrollX,
        bottom: rect.bottom + window.scrollY,
        lastRowBottom: last.bottom + window.scrollY,
        viewWidth: document.documentElement.clientWidth,
        viewHeight: window.innerHeight,
      };
    });
    const where = `${width}x${height}`;
    assert.ok(box.left >= 0 && box.top >= 0, `${where}: the grid starts inside (${box.left}, ${box.top})`);
    assert.ok(box.right <= box.viewWidth && box.bottom <= box.viewHeight, `${where}: the grid ends inside (${box.right}, ${box.bottom})`);
    assert.ok(box.lastRowBottom <= box.viewHeight, `${where}: row 25 inside`);
    const gridWidth = box.right - box.left;
    const gridHeight = box.bottom - box.top;
    assert.ok(
      gridWidth >= 0.9 * box.viewWidth || gridHeight >= 0.9 * box.viewHeight,
      `${where}: the grid (${gridWidth} x ${gridHeight}) takes 90% of the window's width or height`,
    );
    // Centred on the side that does not bind.
    assert.ok(Math.abs(box.left - (box.viewWidth - box.right)) <= 2, `${where}: centred across`);
    assert.ok(Math.abs(box.top - (box.viewHeight - box.bottom)) <= 2, `${where}: centred down`);
    const file = await h.saveScreenshot(page, `fit-${where}.png`);
    console.log(`screenshot: ${file}`);
  }
  await page.setViewport({ width: 1000, height: 700 });
});

test("the keys: on the screen from the start, Tab is the program's, Ctrl+Shift+F leads out and Shift+Tab back", async () => {
  assert.equal(await activeIsScreen(), true, "the screen has the keys");
  assert.equal(await unfocusedShown(), false);
  await atTheLocationPrompt();
  await page.keyboard.type("ab");
  // Tab moves the cursor to the next tab stop: the program took it.
  await page.keyboard.press("Tab");
  await page.keyboard.type("c");
  await waitForTypedLine("ab      c");
  assert.equal(await activeIsScreen(), true, "Tab stays on the screen");
  await chord("Shift", "Tab");
  assert.equal(await activeIsScreen(), true, "Shift+Tab stays on the screen");
  await page.keyboard.press("Escape");
  await waitForTypedLine("");
  assert.equal(await activeIsScreen(), true, "Escape stays on the screen");

  // Out to the page's first button, which then works by keyboard alone.
  await chord("Control", "Shift", "F");
  assert.equal(await page.evaluate(() => document.activeElement.id), "open-data");
  assert.equal(await unfocusedShown(), true, "the screen shows that it has no keys");
  // Keys typed now do not reach the program.
  await page.keyboard.type("q");
  assert.equal(await typedLine(), "");
  // Tab goes on through the page's links.
  await page.keyboard.press("Tab");
  assert.equal(await page.evaluate(() => document.activeElement.tagName), "A");
  await chord("Shift", "Tab");
  assert.equal(await page.evaluate(() => document.activeElement.id), "open-data");
  // Shift+Tab from the first control is back on the screen.
  await chord("Shift", "Tab");
  assert.equal(await activeIsScreen(), true);
  assert.equal(await unfocusedShown(), false);
  await page.keyboard.type("z");
  await waitForTypedLine("z");

  // Focus on nothing (as after a click on the page's notes is taken away):
  // a key gives the keys back, and so does a click on the screen.
  await page.evaluate(() => document.activeElement.blur());
  assert.equal(await unfocusedShown(), true);
  await page.keyboard.press("Shift");
  assert.equal(await activeIsScreen(), true);
  await page.evaluate(() => document.activeElement.blur());
  await page.click("#screen");
  assert.equal(await activeIsScreen(), true);
  await page.keyboard.press("Backspace");
  await waitForTypedLine("");
});

test("an Escape key and a letter typed right behind it are two keys", async () => {
  await page.keyboard.type("ab");
  await waitForTypedLine("ab");
  // Within a few milliseconds: on a byte stream, Alt+x.
  await page.keyboard.press("Escape");
  await page.keyboard.press("x");
  await waitForTypedLine("x");
});

test("paste types the clipboard's text; Ctrl+C with a selection copies and does not break", async () => {
  const context = browser.defaultBrowserContext();
  await context.overridePermissions(site.origin, ["clipboard-read", "clipboard-write", "clipboard-sanitized-write"]);
  await page.keyboard.press("Backspace");
  await waitForTypedLine("");
  // é is a glyph of the screen's code page; the emoji is not, and is dropped.
  await page.evaluate(() => navigator.clipboard.writeText("Yorké\u{1F600}"));
  await chord("Control", "v");
  await waitForTypedLine("Yorké");
  await chord("Shift", "Insert");
  await waitForTypedLine("YorkéYorké");

  // Row 3 from column 1: the prompt's first word.
  await page.evaluate(() => window.zonedexPage.terminal.select(0, 2, 5));
  await page.evaluate(() => navigator.clipboard.writeText(""));
  await chord("Control", "c");
  await page.waitForFunction(async () => (await navigator.clipboard.readText()) === "Enter", { timeout: 5000 });
  await new Promise((resolve) => setTimeout(resolve, 200));
  let screen = await h.readScreen(page);
  assert.equal(rowOf(screen, "*Break*"), 0, "Ctrl+C over a selection copies only");
  assert.equal(await typedLine(), "YorkéYorké");

  await page.evaluate(() => window.zonedexPage.terminal.select(6, 2, 4));
  await chord("Control", "Shift", "C");
  await page.waitForFunction(async () => (await navigator.clipboard.readText()) === "a fu", { timeout: 5000 });
  screen = await h.readScreen(page);
  assert.equal(rowOf(screen, "*Break*"), 0);
  await page.evaluate(() => window.zonedexPage.terminal.clearSelection());
});

test("Pause is the break key", async () => {
  await page.keyboard.press("Pause");
  const screen = await h.waitForScreen(page, (s) => rowOf(s, texts.kReturnPrompt) > 0, "the return prompt");
  assert.equal(h.rowText(screen, 3).trimEnd(), `${texts.kLocationPrompt}YorkéYorké*Break*`);
  assert.equal(await h.typeUntilEnded(page), 0);
  await page.click("#start-again");
  await atTheMenu();
});

test("a screen reader finds each new line in the one live region and the whole screen as text", async () => {
  await h.openDataFile(page, path.join(__dirname, "data/york.dat"));
  await atTheLocationPrompt();
  // A moment for the prompt to be read out before typing.
  await new Promise((resolve) => setTimeout(resolve, 500));
  await page.keyboard.type("manhattan");
  await page.keyboard.press("Enter");
  await h.waitForScreen(page, (s) => rowOf(s, texts.kClosingQuestion) > 0, "the closing question");
  await new Promise((resolve) => setTimeout(resolve, 400));
  const regions = await page.evaluate(() =>
    Array.from(document.querySelectorAll("[aria-live]"), (element) => element.getAttribute("aria-live")),
  );
  assert.deepEqual(regions, ["polite"], "one polite live region");
  const announced = await page.evaluate(() =>
    Array.from(document.getElementById("screen-lines").children, (line) => line.textContent),
  );
  const expectedOrder = [
    `${texts.kLocationPrompt.trimEnd()}`,
    // The search rewrites the typed text in upper case.
    `${texts.kLocationPrompt}MANHATTAN`,
    "Location Found:",
    "New York: Manhattan (212)",
    "Location Found:",
    "New York: Manhattan (646)",
    texts.kClosingQuestion.trimEnd(),
  ];
  // In this order, each once, among what was announced.
  let at = announced.indexOf(expectedOrder[0]);
  assert.ok(at >= 0, `announced: ${JSON.stringify(announced)}`);
  for (const line of expectedOrder.slice(1)) {
    const next = announced.indexOf(line, at + 1);
    assert.ok(next > at, `${JSON.stringify(line)} after ${JSON.stringify(announced[at])} in ${JSON.stringify(announced)}`);
    at = next;
  }
  assert.equal(announced.filter((line) => line === "New York: Manhattan (212)").length, 1);
  // Typing was not announced key by key.
  assert.equal(announced.filter((line) => line.startsWith(`${texts.kLocationPrompt}m`)).length, 0);
  assert.deepEqual(announced.filter((line) => /^\u2500+$/.test(line)), ["\u2500".repeat(79)], "the closing rule once, whole");

  // Chromium's accessibility tree: the result line is there as text, and
  // the live region is polite.
  const client = await page.createCDPSession();
  const { nodes } = await client.send("Accessibility.getFullAXTree");
  const names = nodes.filter((node) => !node.ignored).map((node) => (node.name && node.name.value) || "");
  assert.ok(
    names.some((name) => name.includes("New York: Manhattan (646)")),
    "a result line in the accessibility tree",
  );
  const live = nodes.filter((node) =>
    (node.properties || []).some((property) => property.name === "live" && property.value.value === "polite"),
  );
  assert.ok(live.length >= 1, "the live region in the accessibility tree");
  await client.detach();
  await page.keyboard.type("y");
  await atTheMenu();
});

test("an idle page costs nothing: no task or layout worth counting over 10 s in the line editor", async () => {
  await atTheLocationPrompt();
  await page.keyboard.type("ab");
  await waitForTypedLine("ab");
  // The cursor blinks a few seconds after the last key, then stays still.
  await new Promise((resolve) => setTimeout(resolve, 6000));
  const before = await page.metrics();
  await new Promise((resolve) => setTimeout(resolve, 10000));
  const after = await page.metrics();
  const taskMs = (after.TaskDuration - before.TaskDuration) * 1000;
  assert.ok(taskMs < 100, `main-thread tasks took ${taskMs.toFixed(1)} ms in 10 s (1% is 100 ms)`);
  assert.ok(after.LayoutCount - before.LayoutCount <= 2, `${after.LayoutCount - before.LayoutCount} layouts`);
  const cursor = await h.readCursor(page);
  assert.equal(cursor.shown, true, "the cursor stays shown");
  await page.keyboard.press("Escape");
  await waitForTypedLine("");
  await breakAndStartAgain();
});

test("a file opened while a search waits for it is the one searched, and the data label says so", async () => {
  // The test holds the page's reading of the file until it lets it go.
  await page.evaluate(() => {
    const stream = Blob.prototype.stream;
    window.zonedexLetRead = null;
    const held = new Promise((resolve) => (window.zonedexLetRead = resolve));
    Blob.prototype.stream = function () {
      const reader = stream.call(this).getReader();
      return new ReadableStream({
        async pull(controller) {
          await held;
          const { done, value } = await reader.read();
          if (done) controller.close();
          else controller.enqueue(value);
        },
      });
    };
  });
  const file = path.join(folder, "later.dat");
  fs.writeFileSync(file, '907,"Yorkton, Saskatchewan"\r\n201,Jersey City\r\n');
  await atTheLocationPrompt();
  await page.keyboard.type("york");
  const input = await page.$("#data-file");
  await input.uploadFile(file);
  await page.waitForFunction(() => /reading your later\.dat, 0% .*waits/.test(document.getElementById("data-name").textContent));
  await page.keyboard.press("Enter");
  await new Promise((resolve) => setTimeout(resolve, 500));
  let screen = await h.readScreen(page);
  assert.equal(rowOf(screen, "Location Found:"), 0, "nothing found in the old file");
  assert.equal(rowOf(screen, texts.kClosingQuestion), 0, "the search waits");
  await page.evaluate(() => window.zonedexLetRead());
  screen = await h.waitForScreen(page, (s) => rowOf(s, texts.kClosingQuestion) > 0, "the closing question");
  assert.equal(h.rowText(screen, 5).trimEnd(), "Yorkton, Saskatchewan (907)");
  assert.equal(rowOf(screen, "Manhattan"), 0, "nothing of the shipped file");
  assert.match(await page.$eval("#data-name", (e) => e.textContent), /your later\.dat \(46 bytes\), used from the next search/);
  await page.keyboard.type("y");
  await atTheMenu();
});

test("nothing was loaded from elsewhere, and the page raised no error", () => {
  assert.deepEqual(page.foreignRequests, []);
  assert.deepEqual(page.pageErrors, []);
});

test("opened from disk, the page says that it must be served, and how", async () => {
  const local = await browser.newPage();
  await local.goto(`file://${path.join(h.kSiteDir, "index.html")}`, { waitUntil: "load" });
  await local.waitForFunction(() => /served/.test(document.getElementById("status").textContent));
  const status = await local.$eval("#status", (element) => element.textContent);
  assert.match(status, /must be served by a web server/);
  assert.match(status, /bash tools\/web\.sh/);
  const file = await h.saveScreenshot(local, "opened-from-disk.png");
  console.log(`screenshot: ${file}`);
  await local.close();
});
