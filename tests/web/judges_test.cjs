// The judge workers of the page (web/page/zonedex-judge-worker.js): a
// search whose windows they judge shows exactly the screens of one whose
// reader judges every window itself. Two pages side by side, one with
// three judges and one with none (the "judges" parameter), go through the
// same searches of files of several MB built here: records that the reader
// cannot pass over placed across the windows' edges (64 KiB from the
// file's start), matches cut by an edge, quoted texts across edges, a NUL,
// a byte 26 with matches behind it, an error record late in a file; both
// searches, a second search with another pattern on the same file, and a
// new file opened between two searches.
"use strict";

const assert = require("node:assert/strict");
const fs = require("node:fs");
const os = require("node:os");
const path = require("node:path");
const { after, before, test } = require("node:test");
const h = require("./page_harness.cjs");

const texts = h.programTexts();
const kWindow = 64 * 1024;

let site;
let browser;
let folder;
// The page with judges and the one without.
const pages = {};

// A common record: a code (never 747) and a town's name that holds neither
// pattern searched for.
function common(i) {
  const code = 200 + (i % 500);
  return i % 3 === 0 ? `${code},"Quoted Town ${i}"\r\n` : `${code},Town ${i}\r\n`;
}

// A file of `windows` windows of common records with special records:
// those of `specials[k]` start `lead` bytes before the edge of window k,
// those of `inside[k]` 30,000 bytes into window k.
function buildFile(windows, specials, inside = {}) {
  const placed = [];
  for (const [k, special] of Object.entries(specials)) placed.push({ at: k * kWindow - special.lead, record: special.record });
  for (const [k, record] of Object.entries(inside)) placed.push({ at: k * kWindow + 30000, record });
  placed.sort((a, b) => a.at - b.at);
  const parts = [];
  let size = 0;
  let i = 0;
  const add = (text) => {
    parts.push(Buffer.from(text, "latin1"));
    size += parts[parts.length - 1].length;
  };
  for (const { at, record } of placed) {
    while (at - size >= 56) add(common(i++));
    // A filler of the exact length left: "555,F", x's, CR LF.
    add(`555,F${"x".repeat(at - size - 7)}\r\n`);
    assert.equal(size, at);
    add(record);
  }
  while (size < windows * kWindow) add(common(i++));
  return Buffer.concat(parts);
}

// Common records that hold a match, inside windows: only a verdict's
// places and runs tell the reader of them there.
function insideMatches(windows) {
  const inside = {};
  for (const k of windows.edgewater) inside[k] = `212,Mid Edgewater ${k}\r\n`;
  for (const k of windows.harbor) inside[k] = `323,Safe Harbor ${k}\r\n`;
  for (const k of windows.code) inside[k] = `747,Plain code ${k}\r\n`;
  return inside;
}

// Specials every file has: all but the matches are records the reader
// cannot pass over (a number with a point, a blank or a tab before a text,
// a line ended by a line feed alone, an edge between CR and LF, a quoted
// comma or line feed, a NUL in a quoted text).
function uncommonSpecials(windows) {
  const kinds = [
    (k) => ({ lead: 3, record: `747.5,Point ${k}\r\n` }),
    (k) => ({ lead: 5, record: `414, Blank led ${k}\r\n` }),
    (k) => ({ lead: 6, record: `515,\tTabbed ${k}\r\n` }),
    (k) => ({ lead: 12, record: `616,Only line feed ${k}\n` }),
    (k) => ({ lead: 1, record: `717,Split line end ${k}\r\n` }),
    (k) => ({ lead: 8, record: `313,"Far, far away ${k}"\r\n` }),
    (k) => ({ lead: 9, record: `818,"Line\nfeed inside ${k}"\r\n` }),
  ];
  const specials = {};
  // Not the last window's edge: the file ends there.
  for (let k = 1; k < windows; ++k) specials[k] = kinds[k % kinds.length](k);
  specials[30] = { lead: 4, record: `919,"Nul\0inside 30"\r\n` };
  return specials;
}

// The matches of "edgewater" (cut by an edge, or right behind one) and of
// area code 747, in the windows given.
function matchSpecials(specials, windows) {
  for (const k of windows.edgewater) specials[k] = { lead: 10, record: `212,"Old Edgewater Landing ${k}"\r\n` };
  for (const k of windows.atEdge) specials[k] = { lead: 0, record: `747,Edgewater ${k}\r\n` };
  for (const k of windows.code) specials[k] = { lead: 2, record: `747.0,Seven Forty Seven ${k}\r\n` };
  for (const k of windows.harbor) specials[k] = { lead: 7, record: `323,"Harbor, Point ${k}"\r\n` };
  return specials;
}

// File B: no error; a byte 26 in window 70, matches of both searches
// behind it.
function fileB() {
  const specials = matchSpecials(uncommonSpecials(80), {
    edgewater: [5, 33, 75],
    atEdge: [17, 61, 77],
    code: [9, 40, 78],
    harbor: [12, 50, 79],
  });
  const inside = insideMatches({ edgewater: [8, 45, 72], harbor: [20, 55, 74], code: [26, 58, 76] });
  const bytes = buildFile(80, specials, inside);
  // The byte 26 in the middle of window 70, in place of a record's first
  // byte: the data ends behind the record before it.
  const mark = bytes.indexOf(10, 70 * kWindow - 20000) + 1;
  bytes[mark] = 26;
  return bytes;
}

// File A: the matches, then a number too large for a Single (Overflow)
// across the edge of window 85, with matches behind it.
function fileA() {
  const specials = matchSpecials(uncommonSpecials(90), {
    edgewater: [6, 44, 88],
    atEdge: [23, 66],
    code: [14, 52, 89],
    harbor: [],
  });
  specials[85] = { lead: 2, record: `1E39,"Too large"\r\n` };
  return buildFile(90, specials, insideMatches({ edgewater: [10, 70, 87], harbor: [], code: [30, 80, 86] }));
}

function rowOf(screen, text) {
  for (let row = 1; row <= 25; ++row) if (h.rowText(screen, row).includes(text)) return row;
  return 0;
}

function rowsHolding(screen, text) {
  let count = 0;
  for (let row = 1; row <= 25; ++row) if (h.rowText(screen, row).includes(text)) count += 1;
  return count;
}

// The program's worker, where the judges' counts are.
async function programWorker(page) {
  for (const worker of page.workers()) {
    if (await worker.evaluate(() => typeof judges === "object").catch(() => false)) return worker;
  }
  throw new Error("no program worker");
}

// How many of the judges' verdicts the page's reader has used so far.
async function verdictsUsed(page) {
  return (await programWorker(page)).evaluate(() => judges.used);
}

// How many copies of a file the judges have been handed so far.
async function copiesHanded(page) {
  return (await programWorker(page)).evaluate(() => judges.files);
}

async function openWith(judgeCount) {
  const page = await h.openPage(browser, { ...site, url: `${site.url}?judges=${judgeCount}` });
  await atTheMenu(page);
  return page;
}

async function atTheMenu(page) {
  await h.waitForScreen(
    page,
    (s) => h.rowText(s, 2).startsWith(texts.kMenuPrompt) && h.rowText(s, 3).trim() === "",
    "the menu",
  );
}

async function openFile(page, file) {
  const input = await page.$("#data-file");
  await input.uploadFile(file);
  const name = path.basename(file);
  await page.waitForFunction(
    (shown) => {
      const label = document.getElementById("data-name").textContent;
      return label.includes(shown) && /used from the next search/.test(label);
    },
    { timeout: 60000 },
    name,
  );
}

// One search from the menu: "l" and a pattern, or "a" and a code; gives the
// screen once the closing question or the return prompt (an error) shows.
async function search(page, key, typed) {
  await page.keyboard.type(key);
  const prompt = key === "l" ? texts.kLocationPrompt : texts.kAreaCodePrompt;
  await h.waitForScreen(page, (s) => rowOf(s, prompt) > 0, "the prompt");
  await page.keyboard.type(typed);
  await page.keyboard.press("Enter");
  return h.waitForScreen(
    page,
    (s) => rowOf(s, texts.kClosingQuestion) > 0 || rowOf(s, texts.kReturnPrompt) > 0,
    "the search's end",
    60000,
  );
}

async function findAnother(page) {
  await page.keyboard.type("y");
  await atTheMenu(page);
}

async function startAgain(page) {
  await h.typeUntilEnded(page);
  await page.click("#start-again");
  await atTheMenu(page);
}

// The same step on a page with judges (by default pages.judged) and on
// the one without, in turn; the screens each gave, and how many verdicts
// the judged page's reader used meanwhile.
async function onBoth(step, judgedPage = pages.judged) {
  // The page in front: a page behind has its timers held back.
  await judgedPage.bringToFront();
  const usedBefore = await verdictsUsed(judgedPage);
  const judged = await step(judgedPage);
  const used = (await verdictsUsed(judgedPage)) - usedBefore;
  await pages.alone.bringToFront();
  const alone = await step(pages.alone);
  return { judged, alone, used };
}

function screenText(screen) {
  return screen.rows.map((_, i) => h.rowText(screen, i + 1).trimEnd()).join("\n");
}

function sameScreens(result, what) {
  assert.equal(screenText(result.judged), screenText(result.alone), `${what}: the same text with judges as without`);
  assert.deepEqual(result.judged.rows, result.alone.rows, `${what}: the same screen with judges as without`);
}

before(async () => {
  folder = fs.mkdtempSync(path.join(os.tmpdir(), "zonedex-judges-"));
  fs.writeFileSync(path.join(folder, "b.dat"), fileB());
  fs.writeFileSync(path.join(folder, "a.dat"), fileA());
  site = await h.serveSite();
  browser = await h.launchBrowser();
  pages.judged = await openWith(3);
  pages.alone = await openWith(0);
});

after(async () => {
  if (browser) await browser.close();
  if (site) await site.close();
  if (folder) fs.rmSync(folder, { recursive: true, force: true });
});

test("with judges, a file's searches show what the reader alone shows: both searches, two patterns", async () => {
  await onBoth((page) => openFile(page, path.join(folder, "b.dat")));

  const edgewater = await onBoth((page) => search(page, "l", "edgewater"));
  sameScreens(edgewater, "edgewater in b.dat");
  // The six before the byte 26 (at the edges of windows 5, 17, 33, 61,
  // inside 8 and 45), none behind it.
  assert.equal(rowsHolding(edgewater.alone, "Location Found:"), 6);
  assert.equal(rowsHolding(edgewater.alone, "Mid Edgewater 45 (212)"), 1);
  assert.equal(rowsHolding(edgewater.alone, "Old Edgewater Landing 5 (212)"), 1);
  assert.equal(rowsHolding(edgewater.alone, "Edgewater 17 (747)"), 1);
  assert.equal(rowsHolding(edgewater.alone, "Edgewater 61 (747)"), 1);
  assert.equal(rowsHolding(edgewater.alone, "Landing 75"), 0);
  assert.equal(rowsHolding(edgewater.alone, "Edgewater 77"), 0);
  assert.equal(rowsHolding(edgewater.alone, "Edgewater 72"), 0);
  assert.ok(edgewater.used > 0, "the reader used judged windows");
  await onBoth(findAnother);

  const harbor = await onBoth((page) => search(page, "l", "harbor"));
  sameScreens(harbor, "harbor in b.dat");
  // At the edges of windows 12 and 50, inside 20 and 55.
  assert.equal(rowsHolding(harbor.alone, "Location Found:"), 4);
  assert.equal(rowsHolding(harbor.alone, "Safe Harbor 20 (323)"), 1);
  assert.equal(rowsHolding(harbor.alone, "Harbor, Point 50 (323)"), 1);
  assert.ok(harbor.used > 0, "the reader used judged windows");
  await onBoth(findAnother);

  const code = await onBoth((page) => search(page, "a", "747"));
  sameScreens(code, "747 in b.dat");
  // 747.0 (edges of windows 9 and 40), 747 (edges of 17 and 61, inside 26
  // and 58); 747.5 is no match.
  assert.equal(rowsHolding(code.alone, "AC Found:"), 6);
  assert.equal(rowsHolding(code.alone, "Plain code 58"), 1);
  assert.equal(rowsHolding(code.alone, "Seven Forty Seven 40"), 1);
  assert.ok(code.used > 0, "the reader used judged windows");
  await onBoth(findAnother);
  // Held by the program, the file is not kept by the page's file system
  // as well: its node there stands in for the program's copy.
  for (const page of [pages.judged, pages.alone]) {
    const kept = await (await programWorker(page)).evaluate(() => {
      const contents = zonedex.FS.lookupPath("/zonedex/AC.DAT").node.contents;
      return contents ? contents.length : 0;
    });
    assert.equal(kept, 0, "the page's file system keeps no bytes of the held file");
  }
});

test("a new file opened between two searches is judged anew, and an error late in it is the same error", async () => {
  // At the menu after b.dat's searches: a.dat takes its place.
  await onBoth((page) => openFile(page, path.join(folder, "a.dat")));
  const edgewater = await onBoth((page) => search(page, "l", "edgewater"));
  sameScreens(edgewater, "edgewater in a.dat");
  // Edges of windows 6, 23, 44 and 66, inside 10 and 70, before the
  // Overflow at the edge of window 85.
  assert.equal(rowsHolding(edgewater.alone, "Location Found:"), 6);
  assert.equal(rowsHolding(edgewater.alone, "Mid Edgewater 70 (212)"), 1);
  assert.equal(rowsHolding(edgewater.alone, "Edgewater 66 (747)"), 1);
  assert.ok(rowOf(edgewater.alone, "Overflow in module AC") > 0);
  assert.ok(edgewater.used > 0, "the reader used judged windows");
  // Started again on the same file: its copies are kept, the judges' too.
  const handed = await copiesHanded(pages.judged);
  await onBoth(startAgain);

  const code = await onBoth((page) => search(page, "a", "747"));
  sameScreens(code, "747 in a.dat");
  // Edges of windows 14, 52, 23 and 66, inside 30 and 80.
  assert.equal(rowsHolding(code.alone, "AC Found:"), 6);
  assert.equal(rowsHolding(code.alone, "Plain code 80"), 1);
  assert.ok(rowOf(code.alone, "Overflow in module AC") > 0);
  assert.ok(code.used > 0, "the reader used judged windows");
  assert.equal(await copiesHanded(pages.judged), handed, "the judges handed no new copy of the same file");
  await onBoth(startAgain);
});

test("with no memory for the judges' copy, the reader judges every window: the same screens as without judges", async () => {
  const page = await h.openPage(browser, { ...site, url: `${site.url}?judges=3&judges-memory=none` });
  try {
    await atTheMenu(page);
    await onBoth((p) => openFile(p, path.join(folder, "b.dat")), page);
    const harbor = await onBoth((p) => search(p, "l", "harbor"), page);
    sameScreens(harbor, "harbor in b.dat, no memory for the judges");
    assert.equal(rowsHolding(harbor.alone, "Location Found:"), 4);
    assert.ok(rowOf(harbor.judged, texts.kClosingQuestion) > 0);
    await onBoth(findAnother, page);
    const code = await onBoth((p) => search(p, "a", "747"), page);
    sameScreens(code, "747 in b.dat, no memory for the judges");
    assert.equal(harbor.used + code.used, 0, "no verdict used");
    const worker = await programWorker(page);
    assert.equal(await worker.evaluate(() => judges.file), 0, "the judges hold no file");
    assert.equal(await worker.evaluate(() => judges.workers.length), 3, "the judges were started");
    await onBoth(findAnother, page);
    assert.deepEqual(page.pageErrors, []);
  } finally {
    await page.close();
  }
});

test("judge workers that cannot start judge nothing: the reader reads every window as without them", async () => {
  // The site without the judges' program: each judge worker fails as it
  // starts.
  const broken = path.join(folder, "site");
  fs.cpSync(h.kSiteDir, broken, { recursive: true });
  fs.rmSync(path.join(broken, "zonedex-judge.js"));
  const brokenSite = await h.serveSite(broken);
  try {
    const page = await h.openPage(browser, { ...brokenSite, url: `${brokenSite.url}?judges=3` });
    await atTheMenu(page);
    await openFile(page, path.join(folder, "b.dat"));
    const harbor = await search(page, "l", "harbor");
    // As the page without judges shows it: windows 12, 20, 50 and 55.
    assert.equal(rowsHolding(harbor, "Location Found:"), 4);
    assert.equal(rowsHolding(harbor, "Safe Harbor 55 (323)"), 1);
    assert.ok(rowOf(harbor, texts.kClosingQuestion) > 0);
    await findAnother(page);
    const code = await search(page, "a", "747");
    assert.equal(rowsHolding(code, "AC Found:"), 6);
    const worker = await programWorker(page);
    assert.equal(await worker.evaluate(() => judges.used), 0);
    assert.equal(await worker.evaluate(() => judges.workers.length), 0, "the judges that failed are let go");
    // Only the missing program's load is an error.
    assert.deepEqual(
      page.pageErrors.filter((error) => !/zonedex-judge/.test(error) && !/404/.test(error)),
      [],
    );
    await page.close();
  } finally {
    await brokenSite.close();
  }
});

test("the pages raised no error and loaded nothing from elsewhere", () => {
  for (const page of [pages.judged, pages.alone]) {
    assert.deepEqual(page.pageErrors, []);
    assert.deepEqual(page.foreignRequests, []);
  }
});
