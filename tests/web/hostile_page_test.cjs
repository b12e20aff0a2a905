// Hostile data on the page, as on a terminal: locations that hold escape
// sequences, an OSC title and every byte from 0 to 255 show as glyphs, and
// change nothing else of the widget (title, screen buffer, modes, cursor);
// and a fatal run-time error shows its report and the return prompt.
"use strict";

const assert = require("node:assert/strict");
const fs = require("node:fs");
const os = require("node:os");
const path = require("node:path");
const { after, before, test } = require("node:test");
const h = require("./page_harness.cjs");

const texts = h.programTexts();
const kCp437 = h.kCp437;

// The codes that the screen model acts on instead of giving them a cell.
const actedOn = (code) => code === 7 || (code >= 9 && code <= 13) || (code >= 28 && code <= 31);

let site;
let browser;
let page;
let folder;

before(async () => {
  assert.equal(kCp437.length, 256);
  folder = fs.mkdtempSync(path.join(os.tmpdir(), "zonedex-hostile-"));
  site = await h.serveSite();
  browser = await h.launchBrowser();
  page = await h.openPage(browser, site);
  await h.waitForScreen(page, (s) => h.rowText(s, 2).startsWith(texts.kMenuPrompt), "the menu");
});

after(async () => {
  if (browser) await browser.close();
  if (site) await site.close();
  if (folder) fs.rmSync(folder, { recursive: true, force: true });
});

// The widget's state besides its cells.
async function widgetState() {
  return page.evaluate(() => {
    const terminal = window.zonedexPage.terminal;
    return {
      documentTitle: document.title,
      titles: window.zonedexSeen.titles,
      buffer: terminal.buffer.active.type,
      modes: terminal.modes,
      cols: terminal.cols,
      rows: terminal.rows,
    };
  });
}

function rowOf(screen, text) {
  for (let row = 1; row <= 25; ++row) if (h.rowText(screen, row).startsWith(text)) return row;
  return 0;
}

// Opens the data, lists every record with a location (an empty search
// text) and returns the screen at the closing question. The program waits
// at the menu.
async function listAll(name, bytes) {
  const file = path.join(folder, name);
  fs.writeFileSync(file, bytes);
  await h.openDataFile(page, file);
  await page.keyboard.type("l");
  await h.waitForScreen(page, (s) => h.rowText(s, 3).startsWith(texts.kLocationPrompt), "the prompt");
  await page.keyboard.press("Enter");
  return h.waitForScreen(page, (s) => rowOf(s, texts.kClosingQuestion) > 0, "the closing question");
}

async function startAgainAtTheMenu() {
  await page.keyboard.type("y");
  await h.waitForScreen(
    page,
    (s) => h.rowText(s, 2).startsWith(texts.kMenuPrompt) && h.rowText(s, 3).trim() === "",
    "the menu after Y",
  );
}

test("escape sequences and an OSC title show as glyphs and change nothing", async () => {
  const before = await widgetState();
  const bellsBefore = await page.evaluate(() => window.zonedexSeen.bells);
  const data = Buffer.from(
    '1,"\x1b[2J"\r\n' +
      '2,"\x1b]0;taken over\x07"\r\n' +
      '3,"\x1bc"\r\n' +
      '4,"\x1b[?1049h\x1b[31m\x1b[H"\r\n' +
      '5,"\x9b2J\x9d0;x"\r\n',
    "latin1",
  );
  const screen = await listAll("escapes.dat", data);
  const shown = [
    [4, "Location Found:"],
    [5, "\u2190[2J (1)"],
    [6, "Location Found:"],
    // The bell takes no cell.
    [7, "\u2190]0;taken over (2)"],
    [8, "Location Found:"],
    [9, "\u2190c (3)"],
    [10, "Location Found:"],
    [11, "\u2190[?1049h\u2190[31m\u2190[H (4)"],
    [12, "Location Found:"],
    [13, "\u00a22J\u00a50;x (5)"],
  ];
  for (const [row, text] of shown) {
    assert.equal(h.rowText(screen, row).trimEnd(), text, `row ${row}`);
  }
  // The rows above the list are as the program drew them.
  assert.equal(h.rowText(screen, 1).slice(0, 75), "\u2500".repeat(50) + ">" + texts.kTitle);
  assert.equal(h.rowText(screen, 2).trimEnd(), texts.kMenuPrompt + "Location");
  assert.equal(h.rowText(screen, 3).trimEnd(), texts.kLocationPrompt.trimEnd());
  assert.equal(rowOf(screen, texts.kClosingQuestion), 15);
  // The location colours: no byte of the data set one.
  assert.deepEqual(h.cellProblems(screen, 11, 1, "\u2190[?1049h\u2190[31m\u2190[H (", 3), []);
  const bells = (await page.evaluate(() => window.zonedexSeen.bells)) - bellsBefore;
  assert.equal(bells, 1, "one code 7, one bell");
  assert.deepEqual(await widgetState(), before);
  await startAgainAtTheMenu();
});

test("every byte that takes a cell shows its code page 437 glyph", async () => {
  const before = await widgetState();
  // Every byte a quoted location can hold, but those the screen model acts
  // on, 26 (the end of the data) and 34 (the quote); the NUL is dropped on
  // the way.
  const codes = [];
  for (let code = 1; code <= 255; ++code) {
    if (!actedOn(code) && code !== 26 && code !== 34) codes.push(code);
  }
  const data = Buffer.concat([Buffer.from('7,"\0', "latin1"), Buffer.from(codes), Buffer.from('"\r\n')]);
  const screen = await listAll("every-byte.dat", data);
  const problems = [];
  codes.forEach((code, i) => {
    const row = 5 + Math.floor(i / 80);
    const column = 1 + (i % 80);
    const glyph = screen.rows[row - 1][column - 1].glyph;
    const expected = String.fromCodePoint(kCp437[code]);
    if (glyph !== expected) {
      problems.push(`code ${code} at row ${row}, column ${column}: ${JSON.stringify(glyph)}, not ${JSON.stringify(expected)}`);
    }
  });
  assert.deepEqual(problems, []);
  const end = 5 + Math.floor(codes.length / 80);
  assert.equal(h.rowText(screen, end).slice(codes.length % 80).trimEnd(), " (7)");
  assert.deepEqual(await widgetState(), before);
  await startAgainAtTheMenu();
});

test("control codes in a location act on the screen model only", async () => {
  const before = await widgetState();
  const bellsBefore = await page.evaluate(() => window.zonedexSeen.bells);
  // Every byte from 0 to 255 but 26 and 34: the form feed clears the
  // screen, the line ends and cursor moves move the cursor, the bell rings
  // once; the widget sees none of them.
  const codes = [];
  for (let code = 0; code <= 255; ++code) if (code !== 26 && code !== 34) codes.push(code);
  const data = Buffer.concat([Buffer.from('9,"', "latin1"), Buffer.from(codes), Buffer.from('"\r\n')]);
  const screen = await listAll("control-codes.dat", data);
  assert.ok(rowOf(screen, texts.kClosingQuestion) > 0);
  const bells = (await page.evaluate(() => window.zonedexSeen.bells)) - bellsBefore;
  assert.equal(bells, 1);
  assert.deepEqual(await widgetState(), before);
  for (const row of screen.rows) {
    for (const cell of row) {
      const code = cell.glyph.codePointAt(0);
      assert.ok(code >= 0x20 && !(code >= 0x7f && code <= 0x9f), `a control code shown: ${code}`);
    }
  }
  await startAgainAtTheMenu();
});

test("a fatal error shows its report and the return prompt, and the page says the program ended", async () => {
  // A number too large for a Single: error 6, Overflow, while the search
  // reads the file.
  const file = path.join(folder, "overflow.dat");
  fs.writeFileSync(file, '1E39,"Too large"\r\n');
  await h.openDataFile(page, file);
  await page.keyboard.type("a");
  await h.waitForScreen(page, (s) => h.rowText(s, 3).startsWith(texts.kAreaCodePrompt), "the prompt");
  await page.keyboard.type("212");
  await page.keyboard.press("Enter");
  // Row 4 stays empty: the report begins with a line end.
  let screen = await h.waitForScreen(page, (s) => h.rowText(s, 7).startsWith(texts.kReturnPrompt), "the return prompt");
  assert.equal(h.rowText(screen, 3).trimEnd(), texts.kAreaCodePrompt + "212");
  assert.equal(h.rowText(screen, 4).trim(), "");
  assert.match(h.rowText(screen, 5).trimEnd(), /^Overflow in module AC {7}at address [0-9A-F]{4}:[0-9A-F]{4}$/);
  assert.equal(h.rowText(screen, 6).trim(), "");
  assert.equal(h.rowText(screen, 7).trimEnd(), texts.kReturnPrompt);
  assert.equal(await page.evaluate(() => window.zonedexPage.exitStatus), null, "still waiting for the key");

  // Keys typed during the pause before the wait are discarded, so a key is
  // typed until one is taken.
  assert.equal(await h.typeUntilEnded(page), 255);
  screen = await h.readScreen(page);
  assert.equal(h.rowText(screen, 7).trimEnd(), texts.kReturnPrompt);
  const cursor = await h.readCursor(page);
  assert.deepEqual([cursor.row, cursor.column], [8, 1]);
  assert.equal(
    await page.$eval("#status", (element) => element.textContent),
    "Zonedex has ended (exit status 255).",
  );
  assert.deepEqual(page.foreignRequests, []);
  assert.deepEqual(page.pageErrors, []);
});

test("blinking cells blink on the page", async () => {
  // The colour byte of a foreground of 16 to 31 has bit 7 set, which the
  // renderer sends as SGR 5; the widget keeps the attribute and the page
  // blinks the cells. The program has ended, so the widget is free.
  await page.evaluate(
    () => new Promise((resolve) => window.zonedexPage.terminal.write("\x1b[12;1H\x1b[0;40;5;93mBLINK\x1b[0;40;37m steady", resolve)),
  );
  await page.waitForFunction(() => document.querySelector(".xterm-rows .zonedex-blink") !== null);
  const shown = await page.evaluate(() => {
    const span = document.querySelector(".xterm-rows .zonedex-blink");
    const style = getComputedStyle(span);
    return { text: span.textContent, animation: style.animationName, blinking: document.querySelectorAll(".xterm-rows .zonedex-blink").length };
  });
  assert.deepEqual(shown, { text: "BLINK", animation: "zonedex-blink", blinking: 1 });
});
