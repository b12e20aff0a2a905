// The page that runs Zonedex: an 80 x 25 terminal widget (xterm.js, its DOM
// renderer) that shows the bytes the program's renderer writes and hands
// the bytes it reports for each key to the program's key decoder, exactly
// as a terminal would. Nothing is loaded from anywhere but this folder.
"use strict";

(function () {
  // The program's 16 colours, in the widget's (ANSI) order: the renderer
  // writes PC colour n as ANSI colour n with bits 0 and 2 swapped.
  const theme = {
    background: "#000000",
    foreground: "#aaaaaa",
    cursor: "#aaaaaa",
    cursorAccent: "#000000",
    black: "#000000",
    red: "#aa0000",
    green: "#00aa00",
    yellow: "#aa5500",
    blue: "#0000aa",
    magenta: "#aa00aa",
    cyan: "#00aaaa",
    white: "#aaaaaa",
    brightBlack: "#555555",
    brightRed: "#ff5555",
    brightGreen: "#55ff55",
    brightYellow: "#ffff55",
    brightBlue: "#5555ff",
    brightMagenta: "#ff55ff",
    brightCyan: "#55ffff",
    brightWhite: "#ffffff",
  };
  const fontFamily = '"Zonedex 437", monospace';
  const dataPath = "/zonedex/AC.DAT";

  const status = document.getElementById("status");
  const startAgain = document.getElementById("start-again");
  const openData = document.getElementById("open-data");
  const dataFile = document.getElementById("data-file");
  const dataName = document.getElementById("data-name");
  const screen = document.getElementById("screen");

  // What the program sees of the page (see src/web/page.cpp).
  const page = {
    terminal: null,
    keyBytes: [],
    waiter: null,
    running: false,
    runs: 0,
    exitStatus: null,

    write(bytes) {
      page.terminal.write(bytes);
    },

    takeKeyBytes(size) {
      const count = Math.min(size, page.keyBytes.length);
      return Uint8Array.from(page.keyBytes.splice(0, count));
    },

    // Resolves once key bytes are waiting, or after waitMs (negative: no
    // limit). Until then the page is idle: no timer runs.
    keyBytesOrTimeout(waitMs) {
      if (page.keyBytes.length > 0) return Promise.resolve();
      return new Promise((resolve) => {
        let timer = null;
        const wake = () => {
          if (timer !== null) clearTimeout(timer);
          if (page.waiter === wake) page.waiter = null;
          resolve();
        };
        page.waiter = wake;
        if (waitMs >= 0) timer = setTimeout(wake, waitMs);
      });
    },

    typed(bytes) {
      if (!page.running) return;
      for (const byte of bytes) page.keyBytes.push(byte);
      // The program goes on after the widget has finished with the key.
      const waiter = page.waiter;
      if (waiter !== null) {
        page.waiter = null;
        setTimeout(waiter, 0);
      }
    },
  };
  window.zonedexPage = page;

  // The widget's DOM renderer draws cells with the blink attribute in spans
  // of their own but does not blink them: mark those spans, and the page's
  // style sheet blinks them.
  function markBlinkingCells(terminal, start, end) {
    const rows = terminal.element.querySelector(".xterm-rows");
    if (rows === null) return;
    const buffer = terminal.buffer.active;
    for (let row = start; row <= end; ++row) {
      const rowElement = rows.children[row];
      const line = buffer.getLine(buffer.viewportY + row);
      if (rowElement === undefined || line === undefined) continue;
      let column = 0;
      for (const span of rowElement.children) {
        const cell = line.getCell(column);
        span.classList.toggle("zonedex-blink", cell !== undefined && cell.isBlink() !== 0);
        column += span.textContent.length;
      }
    }
  }

  function ringBell() {
    screen.classList.add("zonedex-bell");
    setTimeout(() => screen.classList.remove("zonedex-bell"), 150);
  }

  function makeTerminal() {
    const terminal = new Terminal({
      cols: 80,
      rows: 25,
      scrollback: 0,
      fontFamily,
      fontSize: 18,
      lineHeight: 1,
      letterSpacing: 0,
      cursorStyle: "underline",
      cursorBlink: true,
      theme,
      // Colours exactly as given, never brightened or adjusted.
      drawBoldTextInBrightColors: false,
      minimumContrastRatio: 1,
      allowProposedApi: false,
    });
    terminal.open(screen);
    const encoder = new TextEncoder();
    // The bytes a terminal would send for the key: UTF-8 for text.
    terminal.onData((data) => page.typed(encoder.encode(data)));
    terminal.onBinary((data) => page.typed(Array.from(data, (c) => c.charCodeAt(0) & 0xff)));
    terminal.onRender(({ start, end }) => markBlinkingCells(terminal, start, end));
    terminal.onBell(ringBell);
    return terminal;
  }

  async function run(zonedex) {
    page.keyBytes.length = 0;
    page.running = true;
    page.runs += 1;
    page.exitStatus = null;
    startAgain.hidden = true;
    status.textContent = "";
    page.terminal.focus();
    let exitStatus;
    try {
      exitStatus = await zonedex.ccall("zonedex_run", "number", [], [], { async: true });
    } catch (error) {
      exitStatus = null;
      console.error(error);
    }
    page.running = false;
    page.exitStatus = exitStatus;
    if (exitStatus === null) {
      status.textContent = "Zonedex stopped with an internal error (see the browser's console).";
    } else if (exitStatus === 0) {
      status.textContent = "Zonedex has ended.";
    } else {
      status.textContent = `Zonedex has ended (exit status ${exitStatus}).`;
    }
    startAgain.hidden = false;
    startAgain.focus();
  }

  async function useOwnData(zonedex, file) {
    const bytes = new Uint8Array(await file.arrayBuffer());
    // A new file in place of the old: a search that has the old one open
    // goes on reading it.
    try {
      zonedex.FS.unlink(dataPath);
    } catch (error) {
      // Not there: nothing to replace.
    }
    zonedex.FS.writeFile(dataPath, bytes);
    dataName.textContent = `Data: your ${file.name} (${bytes.length} bytes), from the next search.`;
    page.terminal.focus();
  }

  async function start() {
    // The widget measures its cells with the font, so the font comes first.
    await document.fonts.load(`18px ${fontFamily}`, "\u2500A");
    page.terminal = makeTerminal();
    const zonedex = await createZonedex({
      zonedexPage: page,
      print: (text) => console.log(text),
      printErr: (text) => console.error(text),
    });
    page.module = zonedex;
    startAgain.addEventListener("click", () => run(zonedex));
    openData.addEventListener("click", () => dataFile.click());
    dataFile.addEventListener("change", () => {
      if (dataFile.files.length > 0) useOwnData(zonedex, dataFile.files[0]);
      dataFile.value = "";
    });
    screen.addEventListener("click", () => page.terminal.focus());
    run(zonedex);
  }

  start().catch((error) => {
    status.textContent = `Zonedex could not start: ${error}`;
    console.error(error);
  });
})();
