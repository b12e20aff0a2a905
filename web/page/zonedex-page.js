// The page that shows Zonedex: an 80 x 25 terminal widget (xterm.js, its DOM
// renderer) that draws the bytes the program's renderer writes, and hands
// the bytes it reports for each key to the program, exactly as a terminal
// would. The program itself runs in a worker (zonedex-worker.js): this
// thread only draws, takes keys and reads the data files the user opens,
// so that the page answers at once even while a long search runs. Nothing
// is loaded from anywhere but this folder.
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
  // The cursor blinks this long after the last key or output, then stays
  // shown without blinking, so that an idle page costs nothing.
  const kBlinkForMs = 5000;
  // New lines are looked for this long after the screen began to change,
  // and the line that waits for input once it has stayed still this long.
  const kLinesAfterMs = 100;
  const kQuietAfterMs = 250;
  // The live region keeps this many of the last lines announced.
  const kLinesKept = 50;

  const status = document.getElementById("status");
  const startAgain = document.getElementById("start-again");
  const openData = document.getElementById("open-data");
  const dataFile = document.getElementById("data-file");
  const dataName = document.getElementById("data-name");
  const screen = document.getElementById("screen");
  const screenText = document.getElementById("screen-text");
  const lines = document.getElementById("screen-lines");

  // What the tests and the benchmark see of the page.
  const page = {
    terminal: null,
    worker: null,
    running: false,
    runs: 0,
    exitStatus: null,
    // The data file the next search reads: "shipped", or the user's file
    // (its name), and whether the page is still reading it.
    data: { name: null, reading: false },
  };
  window.zonedexPage = page;

  // -- Announcements: the one live region -------------------------------------

  function announce(text) {
    const line = document.createElement("div");
    line.textContent = text;
    lines.appendChild(line);
    while (lines.childElementCount > kLinesKept) lines.firstElementChild.remove();
  }

  function setStatus(text) {
    status.textContent = text;
    if (text !== "") announce(text);
  }

  // -- The widget -------------------------------------------------------------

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

  // The cursor blinks (when the program asks for it) only for a while
  // after something happened.
  let blinkTimer = null;
  function stirCursor() {
    const terminal = page.terminal;
    if (blinkTimer !== null) clearTimeout(blinkTimer);
    if (!terminal.options.cursorBlink) terminal.options.cursorBlink = true;
    blinkTimer = setTimeout(() => {
      blinkTimer = null;
      terminal.options.cursorBlink = false;
    }, kBlinkForMs);
  }

  // -- The screen as text, and its new lines ----------------------------------

  function screenRows() {
    const buffer = page.terminal.buffer.active;
    const rows = [];
    for (let row = 0; row < page.terminal.rows; ++row) {
      const line = buffer.getLine(buffer.viewportY + row);
      rows.push(line === undefined ? "" : line.translateToString(true));
    }
    return rows;
  }

  // The rows as last announced (or passed over), the row the cursor was on,
  // and whether its text has been announced since the cursor came to it.
  let known = Array(25).fill("");
  let knownCursorRow = 0;
  let cursorRowAnnounced = false;

  // How far rows 1 to 24 have moved up since `known`: the smallest shift
  // under which every row that stayed is unchanged (the cursor's row aside).
  function scrolledBy(rows, cursorRow) {
    for (let shift = 0; shift < 24; ++shift) {
      let same = true;
      for (let row = 0; row + shift < 24 && same; ++row) {
        if (row === cursorRow || row + shift === knownCursorRow) continue;
        same = rows[row] === known[row + shift];
      }
      if (same) return shift;
    }
    return 24;
  }

  // Announces the rows that are new since the last look, top to bottom: the
  // rows the program has finished with (the cursor has left them); and,
  // once the screen has stayed still (`quiet`), the cursor's own row, which
  // then holds a prompt waiting for input. Text typed into a line is
  // announced with its line when Enter ends it; a rule growing character
  // by character, once it is whole.
  function lookForNewLines(quiet) {
    const rows = screenRows().map((row) => row.trimEnd());
    screenText.textContent = rows.join("\n");
    const cursorRow = page.terminal.buffer.active.cursorY;
    const shift = scrolledBy(rows, cursorRow);
    const next = Array(25).fill("");
    for (let row = 0; row < 24; ++row) next[row] = row + shift < 24 ? known[row + shift] : "";
    next[24] = known[24];
    const cursorMoved = cursorRow + shift !== knownCursorRow;
    if (cursorMoved) cursorRowAnnounced = false;
    for (let row = 0; row < rows.length; ++row) {
      if (row === cursorRow) continue;
      if (rows[row] !== "" && rows[row] !== next[row]) announce(rows[row]);
      next[row] = rows[row];
    }
    if (quiet && !cursorRowAnnounced && rows[cursorRow] !== "") {
      if (rows[cursorRow] !== next[cursorRow]) announce(rows[cursorRow]);
      cursorRowAnnounced = true;
      next[cursorRow] = rows[cursorRow];
    }
    known = next;
    knownCursorRow = cursorRow;
  }

  // Looked at every so often while the screen changes, and once more when
  // it has stayed still for a moment.
  let linesTimer = null;
  let quietTimer = null;
  function screenChanged() {
    if (quietTimer !== null) clearTimeout(quietTimer);
    quietTimer = setTimeout(() => {
      quietTimer = null;
      lookForNewLines(true);
    }, kQuietAfterMs);
    if (linesTimer !== null) return;
    linesTimer = setTimeout(() => {
      linesTimer = null;
      lookForNewLines(false);
    }, kLinesAfterMs);
  }

  // -- Fitting the grid to the window -----------------------------------------

  function gridSize() {
    const box = page.terminal.element.querySelector(".xterm-screen").getBoundingClientRect();
    return { width: box.width, height: box.height };
  }

  // The largest font size at which the whole grid fits the window.
  function fit() {
    const terminal = page.terminal;
    const width = document.documentElement.clientWidth;
    const height = window.innerHeight;
    let size = terminal.options.fontSize;
    for (let round = 0; round < 4; ++round) {
      const grid = gridSize();
      const scale = Math.min(width / grid.width, height / grid.height);
      const next = Math.max(4, Math.floor(size * scale * 100) / 100);
      if (Math.abs(next - size) < 0.01) break;
      size = next;
      terminal.options.fontSize = size;
    }
    // Cells are measured in whole device pixels: step down until it fits.
    for (let round = 0; round < 40; ++round) {
      const grid = gridSize();
      if (grid.width <= width && grid.height <= height) break;
      size = Math.floor((size - 0.25) * 100) / 100;
      terminal.options.fontSize = size;
    }
    screen.style.height = `${height}px`;
  }

  let fitPending = false;
  function fitSoon() {
    if (fitPending) return;
    fitPending = true;
    requestAnimationFrame(() => {
      fitPending = false;
      fit();
    });
  }

  // -- Focus ------------------------------------------------------------------

  function focusScreen() {
    page.terminal.focus();
  }

  function showFocus() {
    const focused = document.activeElement === page.terminal.textarea;
    screen.classList.toggle("zonedex-unfocused", !focused && page.running);
  }

  // Keys the page takes before the widget turns them into bytes: the copy
  // and paste keys, Pause (the break key) and the way out to the buttons.
  function pageKey(event) {
    if (event.type !== "keydown") return true;
    const terminal = page.terminal;
    const key = event.key.length === 1 ? event.key.toLowerCase() : event.key;
    if (event.code === "Pause" || key === "Pause" || key === "Cancel") {
      event.preventDefault();
      if (page.running) page.worker.postMessage({ type: "break" });
      return false;
    }
    if (event.ctrlKey && event.shiftKey && !event.altKey && key === "f") {
      // Out of the screen to the page's first button.
      event.preventDefault();
      (startAgain.hidden ? openData : startAgain).focus();
      return false;
    }
    if (event.ctrlKey && event.shiftKey && !event.altKey && key === "c") {
      event.preventDefault();
      if (terminal.hasSelection()) document.execCommand("copy");
      return false;
    }
    if (event.ctrlKey && !event.shiftKey && !event.altKey && key === "c" && terminal.hasSelection()) {
      // The browser copies the selection (the widget's copy handler).
      return false;
    }
    if ((event.ctrlKey && !event.shiftKey && !event.altKey && key === "v") ||
        (event.shiftKey && !event.ctrlKey && !event.altKey && key === "Insert")) {
      // The browser pastes, and the widget reports the text as typed.
      return false;
    }
    return true;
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
    terminal.attachCustomKeyEventHandler(pageKey);
    const encoder = new TextEncoder();
    // The bytes a terminal would send for the key (UTF-8 for text), one
    // message for each key event or paste.
    const send = (bytes) => {
      if (!page.running) return;
      stirCursor();
      page.worker.postMessage({ type: "keys", bytes }, [bytes.buffer]);
    };
    terminal.onData((data) => send(encoder.encode(data)));
    terminal.onBinary((data) => send(Uint8Array.from(data, (c) => c.charCodeAt(0) & 0xff)));
    terminal.onRender(({ start, end }) => {
      markBlinkingCells(terminal, start, end);
      screenChanged();
    });
    terminal.onBell(ringBell);
    terminal.textarea.addEventListener("focus", showFocus);
    terminal.textarea.addEventListener("blur", showFocus);
    return terminal;
  }

  // -- The program ------------------------------------------------------------

  function run() {
    page.running = true;
    page.runs += 1;
    page.exitStatus = null;
    startAgain.hidden = true;
    status.textContent = "";
    // The screen in sight (the button that starts it again lies below).
    window.scrollTo(0, 0);
    focusScreen();
    showFocus();
    page.worker.postMessage({ type: "run" });
  }

  function ended(exitStatus) {
    page.running = false;
    page.exitStatus = exitStatus;
    showFocus();
    if (exitStatus === null) {
      setStatus("Zonedex stopped with an internal error (see the browser's console).");
    } else if (exitStatus === 0) {
      setStatus("Zonedex has ended.");
    } else {
      setStatus(`Zonedex has ended (exit status ${exitStatus}).`);
    }
    startAgain.hidden = false;
    startAgain.focus();
  }

  // -- The user's data file ---------------------------------------------------

  function megabytes(bytes) {
    return `${(bytes / 1e6).toFixed(1)} MB`;
  }

  function showData() {
    const data = page.data;
    if (data.name === null) {
      dataName.textContent = "Data: the shipped AC.DAT.";
    } else if (data.reading) {
      dataName.textContent =
        `Data: reading your ${data.name}, ${Math.floor((100 * data.done) / Math.max(1, data.size))}% ` +
        `of ${megabytes(data.size)}; the next search waits for it.`;
    } else {
      dataName.textContent = `Data: your ${data.name} (${data.size} bytes), used from the next search.`;
    }
  }

  // Reads the file in parts, showing how far it has come, and hands it to
  // the program, which uses it from its next search (a search that begins
  // meanwhile waits for it).
  let reading = 0;
  async function useOwnData(file) {
    const ticket = ++reading;
    const previous = page.data.reading ? { name: null, reading: false } : page.data;
    page.data = { name: file.name, size: file.size, done: 0, reading: true };
    page.worker.postMessage({ type: "data-reading" });
    showData();
    focusScreen();
    try {
      const bytes = new Uint8Array(file.size);
      const reader = file.stream().getReader();
      let shownAt = 0;
      for (;;) {
        const { done, value } = await reader.read();
        if (done) break;
        if (ticket !== reading) return;
        bytes.set(value, page.data.done);
        page.data.done += value.length;
        const now = performance.now();
        if (now - shownAt > 100) {
          shownAt = now;
          showData();
        }
      }
      if (ticket !== reading) return;
      page.worker.postMessage({ type: "data", name: file.name, buffer: bytes.buffer }, [bytes.buffer]);
    } catch (error) {
      if (ticket !== reading) return;
      // The file the program had before stays its data.
      page.worker.postMessage({ type: "data-failed" });
      page.data = previous;
      showData();
      setStatus(`Your ${file.name} could not be read: ${error}`);
    }
  }

  function dataInPlace(name, size) {
    if (page.data.name !== name || !page.data.reading) return;
    page.data = { name, size, done: size, reading: false };
    showData();
    announce(dataName.textContent);
  }

  // -- Start ------------------------------------------------------------------

  function cannotStart(text) {
    setStatus(text);
    document.body.classList.add("zonedex-cannot-start");
  }

  async function start() {
    if (location.protocol === "file:") {
      // A page opened from disk may not start a worker or fetch the
      // program: it must come from a web server.
      cannotStart(
        "Zonedex must be served by a web server; opened from a file, the browser does not let it " +
          "run. In the Zonedex folder, run 'bash tools/web.sh' and open the address it prints.",
      );
      return;
    }
    // The widget measures its cells with the font, so the font comes first.
    await document.fonts.load(`18px ${fontFamily}`, "\u2500A");
    page.terminal = makeTerminal();
    fit();
    window.addEventListener("resize", fitSoon);
    // The page's "judges" and "judges-memory" parameters go to the worker
    // (the tests set how many judge workers it starts, and whether the
    // memory for their copy of a file can be had).
    const asked = new URLSearchParams(location.search);
    const passed = new URLSearchParams();
    for (const name of ["judges", "judges-memory"]) if (asked.has(name)) passed.set(name, asked.get(name));
    const query = passed.toString();
    const worker = new Worker(query === "" ? "zonedex-worker.js" : `zonedex-worker.js?${query}`);
    page.worker = worker;
    worker.onmessage = (event) => {
      const message = event.data;
      switch (message.type) {
        case "screen":
          stirCursor();
          page.terminal.write(message.bytes);
          break;
        case "ready":
          run();
          break;
        case "ended":
          ended(message.exitStatus);
          break;
        case "data":
          dataInPlace(message.name, message.size);
          break;
        case "failed":
          cannotStart(`Zonedex could not start: ${message.error}`);
          break;
        default:
          break;
      }
    };
    worker.onerror = (event) => {
      cannotStart(`Zonedex could not start: ${event.message || "its worker failed"}`);
    };
    startAgain.addEventListener("click", run);
    openData.addEventListener("click", () => dataFile.click());
    dataFile.addEventListener("change", () => {
      if (dataFile.files.length > 0) useOwnData(dataFile.files[0]);
      dataFile.value = "";
    });
    // A click anywhere but on a control gives the keys back to the screen,
    // and so does a key pressed while no control has the focus.
    document.addEventListener("click", (event) => {
      if (event.target.closest("button, a, input") === null && page.running) focusScreen();
    });
    document.addEventListener("keydown", (event) => {
      if (page.running && (document.activeElement === document.body || document.activeElement === null)) {
        event.preventDefault();
        focusScreen();
      }
    });
    window.addEventListener("blur", showFocus);
    window.addEventListener("focus", showFocus);
  }

  start().catch((error) => cannotStart(`Zonedex could not start: ${error}`));
})();
