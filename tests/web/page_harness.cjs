// What the page's tests share: a server for the built folder on 127.0.0.1,
// headless Chromium through puppeteer-core that reaches no other host,
// and the widget's screen read cell by cell.
"use strict";

const fs = require("node:fs");
const http = require("node:http");
const os = require("node:os");
const path = require("node:path");
// puppeteer-core as web/package-lock.json has it.
const puppeteer = require(require.resolve("puppeteer-core", { paths: [path.join(__dirname, "../../web")] }));

const kSiteDir = process.env.ZONEDEX_SITE_DIR || path.join(__dirname, "../../build/web/site");
const kOutputDir = process.env.ZONEDEX_TEST_OUTPUT_DIR || path.join(kSiteDir, "../test-output");

const kTypes = {
  ".html": "text/html; charset=utf-8",
  ".js": "text/javascript",
  ".css": "text/css",
  ".wasm": "application/wasm",
  ".ttf": "font/ttf",
  ".txt": "text/plain; charset=utf-8",
};

// Code page 437 as Unicode code points, row by row (0 and 255 show as
// blanks).
// prettier-ignore
const kCp437 = [
  0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022, 0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,
  0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8, 0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,
  ...Array.from({ length: 0x5F }, (_, i) => 0x20 + i), 0x2302,
  0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
  0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, 0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,
  0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
  0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
  0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
  0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
  0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4, 0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
  0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248, 0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x0020,
];

/// Serves the built folder, and nothing else, on a free port of 127.0.0.1.
async function serveSite(siteDir = kSiteDir) {
  const root = fs.realpathSync(siteDir);
  const server = http.createServer((request, response) => {
    const url = new URL(request.url, "http://127.0.0.1");
    let name = decodeURIComponent(url.pathname);
    if (name.endsWith("/")) name += "index.html";
    const file = path.join(root, path.normalize(name));
    if (!file.startsWith(root + path.sep) || !fs.existsSync(file) || !fs.statSync(file).isFile()) {
      response.writeHead(404);
      response.end();
      return;
    }
    // Files without a known extension are the licences.
    const type = kTypes[path.extname(file)] || "text/plain; charset=utf-8";
    response.writeHead(200, { "Content-Type": type, "Cache-Control": "no-store" });
    fs.createReadStream(file).pipe(response);
  });
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  const origin = `http://127.0.0.1:${server.address().port}`;
  return { origin, url: `${origin}/`, close: () => new Promise((resolve) => server.close(resolve)) };
}

/// The browser: ZONEDEX_CHROMIUM, or chromium / chromium-browser on PATH.
function findChromium() {
  if (process.env.ZONEDEX_CHROMIUM) return process.env.ZONEDEX_CHROMIUM;
  for (const name of ["chromium", "chromium-browser", "google-chrome"]) {
    for (const folder of (process.env.PATH || "").split(path.delimiter)) {
      const candidate = path.join(folder, name);
      if (fs.existsSync(candidate)) return candidate;
    }
  }
  throw new Error("No chromium found on PATH (set ZONEDEX_CHROMIUM)");
}

/// Headless Chromium with its own empty profile, no background traffic and
/// no way out to other hosts; `extraArgs` go on its command line too.
async function launchBrowser(extraArgs = []) {
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), "zonedex-chromium-"));
  const args = [
    "--disable-gpu",
    "--disable-quic",
    "--no-first-run",
    "--disable-background-networking",
    "--disable-component-update",
    "--disable-sync",
    // No host but this machine: nothing is loaded from anywhere else.
    "--host-resolver-rules=MAP * ~NOTFOUND, EXCLUDE 127.0.0.1",
    `--user-data-dir=${profile}`,
    ...extraArgs,
  ];
  // Chromium's sandbox refuses to start as root; users are not root.
  if (process.getuid?.() === 0) args.push("--no-sandbox");
  const browser = await puppeteer.launch({
    executablePath: findChromium(),
    headless: true,
    args,
    userDataDir: profile,
    defaultViewport: { width: 1000, height: 700 },
  });
  const close = browser.close.bind(browser);
  browser.close = async () => {
    await close();
    fs.rmSync(profile, { recursive: true, force: true });
  };
  return browser;
}

/// A page on the served folder; a request to anywhere else is listed in
/// `page.foreignRequests`, and fails: the browser resolves no other host
/// (launchBrowser). The requests are watched, not intercepted: Chromium
/// holds the requests of an intercepted page's worker for ever.
async function openPage(browser, site) {
  const page = await browser.newPage();
  page.foreignRequests = [];
  page.pageErrors = [];
  page.on("request", (request) => {
    const url = request.url();
    if (!(url.startsWith(site.origin + "/") || url.startsWith("data:") || url.startsWith("blob:"))) {
      page.foreignRequests.push(url);
    }
  });
  page.on("pageerror", (error) => page.pageErrors.push(String(error)));
  page.on("console", (message) => {
    if (message.type() === "error") page.pageErrors.push(message.text());
  });
  await page.goto(site.url, { waitUntil: "load" });
  await page.waitForFunction(() => window.zonedexPage && window.zonedexPage.terminal !== null);
  // What the widget did besides its cells: bells, title changes.
  await page.evaluate(() => {
    const seen = { bells: 0, titles: [] };
    window.zonedexSeen = seen;
    window.zonedexPage.terminal.onBell(() => (seen.bells += 1));
    window.zonedexPage.terminal.onTitleChange((title) => seen.titles.push(title));
  });
  return page;
}

/// The widget's 25 x 80 cells: glyph, PC colour number (0-15) and blink,
/// and its cursor.
async function readScreen(page) {
  return page.evaluate(() => {
    const terminal = window.zonedexPage.terminal;
    const buffer = terminal.buffer.active;
    const rows = [];
    for (let row = 0; row < terminal.rows; ++row) {
      const line = buffer.getLine(buffer.viewportY + row);
      const cells = [];
      for (let column = 0; column < terminal.cols; ++column) {
        const cell = line.getCell(column);
        const ansi = cell.isFgDefault() ? -1 : cell.getFgColor();
        cells.push({
          glyph: cell.getChars() || " ",
          // ANSI colours keep red in bit 0, PC ones blue: swap bits 0 and 2.
          colour: ansi < 0 ? -1 : (ansi & 8) | ((ansi & 1) << 2) | (ansi & 2) | ((ansi & 4) >> 2),
          rgb: cell.isFgRGB(),
          background: cell.isBgDefault() ? -1 : cell.getBgColor(),
          blink: cell.isBlink() !== 0,
        });
      }
      rows.push(cells);
    }
    return { rows, cursorRow: buffer.cursorY + 1, cursorColumn: buffer.cursorX + 1 };
  });
}

/// The text of a row (1-based), as shown.
function rowText(screen, row) {
  return screen.rows[row - 1].map((cell) => cell.glyph).join("");
}

/// At the return prompt: types a key until the program takes one and ends
/// (keys typed during the prompt's pause before its wait are discarded),
/// and returns the exit status, or null when it never ended.
async function typeUntilEnded(page) {
  for (let tries = 0; tries < 100; ++tries) {
    await page.keyboard.type("x");
    if (await page.evaluate(() => window.zonedexPage.exitStatus !== null)) break;
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
  return page.evaluate(() => window.zonedexPage.exitStatus);
}

/// Waits until the widget's screen satisfies `condition` (given the screen),
/// and returns that screen; fails with the last screen after `timeoutMs`.
async function waitForScreen(page, condition, what, timeoutMs = 20000) {
  const deadline = Date.now() + timeoutMs;
  let screen;
  for (;;) {
    screen = await readScreen(page);
    if (condition(screen)) return screen;
    if (Date.now() > deadline) {
      const shown = screen.rows.map((_, i) => rowText(screen, i + 1).trimEnd()).join("\n");
      throw new Error(`The screen never showed ${what}; it shows:\n${shown}`);
    }
    await new Promise((resolve) => setTimeout(resolve, 20));
  }
}

/// The program's own texts, as the native tests have them
/// (tests/support/program_texts.h): kTitle, kMenuPrompt, ...
function programTexts() {
  const header = fs.readFileSync(path.join(__dirname, "../support/program_texts.h"), "utf8");
  const texts = {};
  for (const match of header.matchAll(/std::string (k\w+) = "((?:[^"\\]|\\.)*)";/g)) {
    texts[match[1]] = JSON.parse(`"${match[2]}"`);
  }
  return texts;
}

/// The problems with `text` shown from (row, column) in `colour` (a PC
/// colour number, or undefined for any), each naming its cell.
function cellProblems(screen, row, column, text, colour) {
  const problems = [];
  const glyphs = Array.from(text);
  glyphs.forEach((glyph, i) => {
    const cell = screen.rows[row - 1][column - 1 + i];
    const where = `row ${row}, column ${column + i}`;
    if (cell === undefined) {
      problems.push(`${where}: outside the screen`);
      return;
    }
    if (cell.glyph !== glyph) problems.push(`${where}: ${JSON.stringify(cell.glyph)}, not ${JSON.stringify(glyph)}`);
    if (colour !== undefined && cell.colour !== colour) {
      problems.push(`${where}: colour ${cell.colour}, not ${colour}`);
    }
    if (cell.background !== 0) problems.push(`${where}: background ${cell.background}, not black`);
  });
  return problems;
}

/// The widget's cursor: where it is, its shape, and whether it is drawn.
async function readCursor(page) {
  return page.evaluate(() => {
    const terminal = window.zonedexPage.terminal;
    const drawn = terminal.element.querySelector(".xterm-rows .xterm-cursor");
    return {
      row: terminal.buffer.active.cursorY + 1,
      column: terminal.buffer.active.cursorX + 1,
      style: terminal.options.cursorStyle,
      blink: terminal.options.cursorBlink,
      shown: drawn !== null,
    };
  });
}

/// Opens a data file through the page's button (its file input).
async function openDataFile(page, file) {
  const input = await page.$("#data-file");
  await input.uploadFile(file);
  await page.waitForFunction(() => document.getElementById("data-name").textContent.includes("your"));
}

/// Saves a screenshot of the page into the test output folder.
async function saveScreenshot(page, name) {
  fs.mkdirSync(kOutputDir, { recursive: true });
  const file = path.join(kOutputDir, name);
  await page.screenshot({ path: file });
  return file;
}

module.exports = {
  kCp437,
  kSiteDir,
  kOutputDir,
  serveSite,
  launchBrowser,
  openPage,
  readScreen,
  rowText,
  waitForScreen,
  typeUntilEnded,
  programTexts,
  cellProblems,
  readCursor,
  openDataFile,
  saveScreenshot,
};
