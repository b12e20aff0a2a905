// The page in headless Chromium: the program's screens read cell by cell
// from the widget's buffer (glyph and colour), keys typed through the page
// acting as on a terminal, the user's own data file, the end of the program
// and its start again; and not one request leaves the served folder.
"use strict";

const assert = require("node:assert/strict");
const path = require("node:path");
const { after, before, test } = require("node:test");
const h = require("./page_harness.cjs");

const texts = h.programTexts();
const kRule = "\u2500";

// PC colour numbers, as the program sets them.
const kCyan = 3;
const kMagenta = 5;
const kLightGrey = 7;
const kDarkGrey = 8;
const kLightCyan = 11;
const kLightMagenta = 13;
const kBrightWhite = 15;

// The records of tests/web/data/york.dat whose location holds "york", in
// file order.
const kYorkRecords = [
  ["New York: Manhattan", 212],
  ["New York: Syracuse", 315],
  ["New York: Brooklyn", 347],
  ["New York: Long Island", 516],
  ["New York: Albany", 518],
  ["New York: Rochester", 585],
  ["New York: Binghamton", 607],
  ["New York: Suffolk", 631],
  ["New York: Manhattan", 646],
  ["New York: Buffalo", 716],
  ["Pennsylvania: York, Lancaster", 717],
  ["New York: Midtown", 212],
];

let site;
let browser;
let page;

before(async () => {
  site = await h.serveSite();
  browser = await h.launchBrowser();
  page = await h.openPage(browser, site);
});

after(async () => {
  if (browser) await browser.close();
  if (site) await site.close();
});

function expectCells(screen, row, column, text, colour) {
  const problems = h.cellProblems(screen, row, column, text, colour);
  assert.deepEqual(problems, [], `${JSON.stringify(text)} at row ${row}, column ${column}`);
}

function expectBlank(screen, row, fromColumn = 1) {
  assert.equal(h.rowText(screen, row).slice(fromColumn - 1).trim(), "", `row ${row} blank from column ${fromColumn}`);
}

async function waitForRow(row, column, text, what = JSON.stringify(text)) {
  return h.waitForScreen(page, (screen) => h.rowText(screen, row).startsWith(text, column - 1), what);
}

// The first row (rule, ">" and the title) and the menu prompt on row 2.
function expectTitleAndMenu(screen) {
  expectCells(screen, 1, 1, kRule.repeat(50), kDarkGrey);
  expectCells(screen, 1, 51, ">", kDarkGrey);
  expectCells(screen, 1, 52, texts.kTitle, kBrightWhite);
  expectBlank(screen, 1, 76);
  expectCells(screen, 2, 1, texts.kMenuPrompt, kLightMagenta);
}

test("the title row and the menu, with the cursor hidden while the menu waits", async () => {
  const screen = await waitForRow(2, 1, texts.kMenuPrompt, "the menu");
  expectTitleAndMenu(screen);
  for (let row = 3; row <= 25; ++row) expectBlank(screen, row);
  const cursor = await h.readCursor(page);
  assert.equal(cursor.shown, false, "no cursor while the menu polls for a key");
  assert.equal(await page.title(), "Zonedex");
});

test("the widget shows the 16 colours of the PC text palette on black", async () => {
  // PC colour n, as RGB; the widget's ANSI colour of the same number has
  // bits 0 and 2 swapped.
  const pcPalette = [
    "#000000", "#0000aa", "#00aa00", "#00aaaa", "#aa0000", "#aa00aa", "#aa5500", "#aaaaaa",
    "#555555", "#5555ff", "#55ff55", "#55ffff", "#ff5555", "#ff55ff", "#ffff55", "#ffffff",
  ];
  const ansiNames = ["black", "red", "green", "yellow", "blue", "magenta", "cyan", "white"];
  const theme = await page.evaluate(() => window.zonedexPage.terminal.options.theme);
  pcPalette.forEach((rgb, pc) => {
    const ansi = (pc & 8) | ((pc & 1) << 2) | (pc & 2) | ((pc & 4) >> 2);
    const name = ansi < 8 ? ansiNames[ansi] : `bright${ansiNames[ansi - 8][0].toUpperCase()}${ansiNames[ansi - 8].slice(1)}`;
    assert.equal(theme[name].toLowerCase(), rgb, `PC colour ${pc} (${name})`);
  });
  assert.equal(theme.background.toLowerCase(), "#000000");
  // And as drawn: the title in white, the rule in dark grey, the menu prompt
  // in light magenta, on the black page.
  const drawn = await page.evaluate(() => {
    const rows = document.querySelectorAll(".xterm-rows > div");
    const colourOf = (row, text) =>
      Array.from(rows[row].children).find((span) => span.textContent.includes(text));
    return {
      title: getComputedStyle(colourOf(0, "Zonedex")).color,
      rule: getComputedStyle(colourOf(0, "\u2500")).color,
      menu: getComputedStyle(colourOf(1, "Enter the")).color,
      background: getComputedStyle(document.querySelector(".xterm-viewport")).backgroundColor,
    };
  });
  assert.deepEqual(drawn, {
    title: "rgb(255, 255, 255)",
    rule: "rgb(85, 85, 85)",
    menu: "rgb(255, 85, 255)",
    background: "rgb(0, 0, 0)",
  });
});

test("the user's own AC.DAT is used from the next search", async () => {
  await h.openDataFile(page, path.join(__dirname, "data/york.dat"));
  const name = await page.$eval("#data-name", (element) => element.textContent);
  assert.match(name, /york\.dat/);
});

test("L, typed text, Escape, Left, Del, Ins and Enter edit the line as on a terminal", async () => {
  await page.keyboard.type("L");
  let screen = await waitForRow(3, 1, texts.kLocationPrompt, "the location prompt");
  expectCells(screen, 2, 42, "Location", kMagenta);
  expectCells(screen, 3, 1, texts.kLocationPrompt, kCyan);
  let cursor = await h.readCursor(page);
  assert.deepEqual(
    [cursor.row, cursor.column, cursor.shown, cursor.style],
    [3, 40, true, "underline"],
    "the overwrite cursor right behind the prompt",
  );

  // A lone Escape (no sequence follows it) empties the line.
  await page.keyboard.type("zz");
  await waitForRow(3, 40, "zz");
  await page.keyboard.press("Escape");
  screen = await h.waitForScreen(page, (s) => h.rowText(s, 3).slice(39).trim() === "", "the line emptied by Escape");
  cursor = await h.readCursor(page);
  assert.deepEqual([cursor.row, cursor.column], [3, 40]);

  // yrkx, Left onto the x, Del it; Left twice onto the r, Ins, o: york,
  // with the cursor behind the inserted o.
  await page.keyboard.type("yrkx");
  await waitForRow(3, 40, "yrkx");
  await page.keyboard.press("ArrowLeft");
  await page.keyboard.press("Delete");
  screen = await h.waitForScreen(page, (s) => h.rowText(s, 3).slice(39, 43) === "yrk ", "yrk after Del");
  await page.keyboard.press("ArrowLeft");
  await page.keyboard.press("ArrowLeft");
  await page.keyboard.press("Insert");
  await page.waitForFunction(() => window.zonedexPage.terminal.options.cursorStyle === "block");
  await page.keyboard.type("o");
  screen = await waitForRow(3, 40, "york");
  expectCells(screen, 3, 40, "york", kCyan);
  expectBlank(screen, 3, 44);
  await page.waitForFunction(() => window.zonedexPage.terminal.buffer.active.cursorX === 41);
  cursor = await h.readCursor(page);
  assert.deepEqual(
    [cursor.row, cursor.column, cursor.shown, cursor.style],
    [3, 42, true, "block"],
    "the insert cursor on the r",
  );

  // Twelve matches take 24 rows: with the rule and the question the window
  // scrolls five rows, and row 25 stays blank.
  await page.keyboard.press("Enter");
  screen = await waitForRow(24, 1, texts.kClosingQuestion, "the closing question on row 24");
  const shown = kYorkRecords.slice(1);
  shown.forEach(([location, code], i) => {
    const row = 1 + 2 * i;
    expectCells(screen, row, 1, "Location Found:", kLightCyan);
    expectBlank(screen, row, 16);
    expectCells(screen, row + 1, 1, `${location} (`, kCyan);
    expectCells(screen, row + 1, location.length + 3, String(code), kLightCyan);
    expectCells(screen, row + 1, location.length + 6, ")", kCyan);
    expectBlank(screen, row + 1, location.length + 7);
  });
  expectCells(screen, 23, 1, kRule.repeat(79), kDarkGrey);
  expectBlank(screen, 23, 80);
  expectCells(screen, 24, 1, texts.kClosingQuestion, kLightGrey);
  expectBlank(screen, 25);
  cursor = await h.readCursor(page);
  assert.deepEqual([cursor.row, cursor.column, cursor.shown], [24, 22, false]);
});

test("Y starts the program again; an area-code search lists every record of the code", async () => {
  await page.keyboard.type("y");
  let screen = await h.waitForScreen(
    page,
    (s) => h.rowText(s, 2).startsWith(texts.kMenuPrompt) && h.rowText(s, 24).trim() === "",
    "the title again",
  );
  expectTitleAndMenu(screen);
  for (let row = 3; row <= 25; ++row) expectBlank(screen, row);

  await page.keyboard.type("a");
  await waitForRow(3, 1, texts.kAreaCodePrompt);
  await page.keyboard.type("212");
  await waitForRow(3, 28, "212");
  await page.keyboard.press("Enter");
  screen = await waitForRow(9, 1, texts.kClosingQuestion, "the closing question on row 9");
  expectTitleAndMenu(screen);
  expectCells(screen, 2, 42, "Area Code", kMagenta);
  expectCells(screen, 3, 1, texts.kAreaCodePrompt, kMagenta);
  expectCells(screen, 3, 28, "212", kLightMagenta);
  expectCells(screen, 4, 1, "AC Found:", kCyan);
  expectCells(screen, 5, 1, "New York: Manhattan", kLightCyan);
  expectCells(screen, 6, 1, "AC Found:", kCyan);
  expectCells(screen, 7, 1, "New York: Midtown", kLightCyan);
  expectCells(screen, 8, 1, kRule.repeat(79), kDarkGrey);
  expectCells(screen, 9, 1, texts.kClosingQuestion, kLightGrey);
  const file = await h.saveScreenshot(page, "area-code-search.png");
  console.log(`screenshot: ${file}`);
});

test("N ends the program: the screen stays, the page says so and starts it again", async () => {
  assert.equal(await page.$eval("#start-again", (button) => button.hidden), true);
  await page.keyboard.type("n");
  await page.waitForFunction(() => window.zonedexPage.exitStatus !== null);
  assert.equal(await page.evaluate(() => window.zonedexPage.exitStatus), 0);
  let screen = await h.readScreen(page);
  expectCells(screen, 9, 1, texts.kClosingQuestion, kLightGrey);
  expectCells(screen, 9, 22, "No", kBrightWhite);
  expectCells(screen, 5, 1, "New York: Manhattan", kLightCyan);
  assert.equal(await page.$eval("#status", (element) => element.textContent), "Zonedex has ended.");
  assert.equal(await page.$eval("#start-again", (button) => button.hidden), false);

  // Keys typed now go nowhere; the button starts a new run.
  await page.keyboard.type("l");
  await page.click("#start-again");
  screen = await h.waitForScreen(
    page,
    (s) => h.rowText(s, 2).startsWith(texts.kMenuPrompt) && h.rowText(s, 9).trim() === "",
    "the title of the new run",
  );
  expectTitleAndMenu(screen);
  expectBlank(screen, 3);
  assert.equal(await page.$eval("#status", (element) => element.textContent), "");
  assert.equal(await page.evaluate(() => window.zonedexPage.runs), 2);
});

test("Ctrl-C in the line editor is the break: *Break*, the return prompt, exit status 0", async () => {
  await page.keyboard.type("l");
  await waitForRow(3, 1, texts.kLocationPrompt);
  await page.keyboard.type("abc");
  await waitForRow(3, 40, "abc");
  await page.keyboard.down("Control");
  await page.keyboard.press("c");
  await page.keyboard.up("Control");
  // "*Break*" right behind the text, no line end before it; the prompt's
  // own line end puts it on the next row.
  const screen = await waitForRow(4, 1, texts.kReturnPrompt, "the return prompt");
  assert.equal(h.rowText(screen, 3).trimEnd(), `${texts.kLocationPrompt}abc*Break*`);
  expectBlank(screen, 5);
  // Keys typed during the pause before the wait are discarded, so a key is
  // typed until one is taken.
  assert.equal(await h.typeUntilEnded(page), 0);
  const cursor = await h.readCursor(page);
  assert.deepEqual([cursor.row, cursor.column], [5, 1]);
});

test("nothing was loaded from outside the served folder, and the page raised no error", async () => {
  assert.deepEqual(page.foreignRequests, []);
  assert.deepEqual(page.pageErrors, []);
});
