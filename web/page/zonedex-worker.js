// The program's side of the page: Zonedex (zonedex.js, WebAssembly) runs in
// this worker, so that a long search never holds up the page. The page
// sends the key events typed on its screen, the data files the user opens
// and the order to run; this worker sends back the terminal bytes the
// program writes, and when it has ended. No memory is shared: any static
// web server serves the page as it is.
"use strict";

importScripts("zonedex.js");

const dataPath = "/zonedex/AC.DAT";

// What the program sees of the page (see src/web/page.cpp).
const page = {
  // The judge workers (below).
  judges: null,
  // Key events in the order typed: { bytes, at } or { breakKey: true }.
  keyEvents: [],
  waiter: null,
  // The name of a data file the page is still reading, or null.
  dataPending: false,
  pendingName: null,
  // True from a data file's arrival until the program has taken note of it
  // (it makes its copy of the file while it waits for keys).
  dataArrived: false,
  turnChannel: new MessageChannel(),
  turnResolvers: [],

  write(bytes) {
    postMessage({ type: "screen", bytes }, [bytes.buffer]);
  },

  // The next bytes of the first key event (at most `size`), or the break
  // key, or null when no key event waits.
  takeKeys(size) {
    const event = page.keyEvents[0];
    if (event === undefined) return null;
    if (event.breakKey) {
      page.keyEvents.shift();
      return { breakKey: true };
    }
    const bytes = event.bytes.subarray(event.at, event.at + size);
    event.at += bytes.length;
    const endsEvent = event.at >= event.bytes.length;
    if (endsEvent) page.keyEvents.shift();
    return { bytes, endsEvent };
  },

  // Resolves once a key event waits, or after waitMs (negative: no limit).
  // Until then the worker is idle: no timer runs.
  keysOrTimeout(waitMs) {
    if (page.keyEvents.length > 0) return Promise.resolve();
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

  // One turn of the event loop: the messages that have come are handled
  // first. A message on a channel of its own, not a timer, which the
  // browser would hold back for some milliseconds.
  turn() {
    return new Promise((resolve) => {
      page.turnResolvers.push(resolve);
      page.turnChannel.port2.postMessage(0);
    });
  },

  keyEvent(event) {
    page.keyEvents.push(event);
    page.wake();
  },

  // Ends a wait for keys, if one is under way.
  wake() {
    const waiter = page.waiter;
    if (waiter !== null) {
      page.waiter = null;
      waiter();
    }
  },
};
page.turnChannel.port1.onmessage = () => page.turnResolvers.shift()();

// The judges of the data file's windows (zonedex-judge-worker.js), each in
// a worker of its own: a search's reader takes their verdicts where they
// have come (src/web/held_file.h, OutsideJudges). How many: the page's
// "judges" parameter where it gives one (the tests'), else one processor
// fewer than the machine has, at most six.
const judges = {
  workers: [],
  // The file the judges hold (0: none), its windows' count, and the search
  // they judge for, with the verdicts that have come for it by window.
  file: 0,
  files: 0,
  windows: 0,
  search: 0,
  searches: 0,
  verdicts: new Map(),
  // How many of their verdicts the reader has used (the tests look).
  used: 0,
  // No memory to be had for the judges' copy (the tests' "judges-memory"
  // parameter): as when its allocation fails.
  noMemory: false,
  // The windows up to which the judges were told to judge, and from where.
  toldFrom: 0,
  toldUntil: 0,
  // Whether the judges have been handed the file's copy, and the turns in
  // which it is made.
  handedOver: false,
  copyTurns: new MessageChannel(),
  copyPart: () => {},
  // The window the reader was lent last (-1: none yet).
  readerAt: -1,
  // When the reader last asked for a turn for the verdicts.
  turnAskedAt: 0,

  // How many to start, once the first file worth judging is held: a page
  // that never holds one starts none.
  wanted: 0,
  started: false,

  start() {
    judges.started = true;
    for (let i = 0; i < judges.wanted; i += 1) {
      let worker;
      try {
        worker = new Worker("zonedex-judge-worker.js");
      } catch (error) {
        break;
      }
      worker.onmessage = (event) => judges.arrived(worker, event.data);
      // A judge that cannot start judges nothing: its windows are the
      // reader's, and it is handed no copy.
      worker.onerror = (event) => {
        event.preventDefault();
        judges.lost(worker);
      };
      judges.workers.push(worker);
    }
  },

  // A copy of the windows of the `size` bytes at `data` in the program's
  // memory (heap() gives it as it is now; it may grow meanwhile), with the
  // reader's slack behind them, every n-th window for the n-th judge. In
  // parts (`inParts`: the program waits for keys), the copy is made a part
  // at a time in turns of the worker's event loop, so that the keys typed
  // meanwhile come in, and a search begun before it is handed over has
  // nothing judged; else at once.
  take(heap, data, size, inParts) {
    judges.forget();
    if (!judges.started) judges.start();
    const workers = judges.workers.slice();
    const count = workers.length;
    if (count === 0 || size === 0) return 0;
    const windows = Math.ceil(size / kWindow);
    const parts = [];
    try {
      if (judges.noMemory) throw new RangeError("Array buffer allocation failed");
      for (let k = 0; k < count; k += 1) {
        const held = Math.max(0, Math.ceil((windows - k) / count));
        parts.push(new Uint8Array(held * kWindowBytes));
      }
    } catch (error) {
      // No memory for the copies: the reader judges every window.
      return 0;
    }
    judges.files += 1;
    const file = judges.files;
    judges.file = file;
    judges.handedOver = false;
    judges.windows = windows;
    let window = 0;
    judges.copyPart = () => {
      // Forgotten, or another file in its place: the held copy may be gone.
      if (judges.file !== file) return;
      const bytes = heap();
      for (const end = Math.min(windows, window + kCopyPart); window < end; window += 1) {
        const from = data + window * kWindow;
        // The held copy has the slack behind its last byte.
        const to = Math.min(from + kWindowBytes, data + size + kSlack);
        parts[window % count].set(bytes.subarray(from, to), Math.floor(window / count) * kWindowBytes);
      }
      if (window < windows) {
        if (inParts) judges.copyTurns.port2.postMessage(0);
        else judges.copyPart();
        return;
      }
      judges.handedOver = true;
      workers.forEach((worker, k) => {
        const part = parts[k];
        worker.postMessage(
          { type: "file", file, size, first: k, step: count, count: part.length / kWindowBytes, bytes: part.buffer },
          [part.buffer],
        );
      });
    };
    if (inParts) judges.copyTurns.port2.postMessage(0);
    else judges.copyPart();
    return file;
  },

  forget() {
    if (judges.file === 0) return;
    judges.file = 0;
    judges.handedOver = false;
    judges.search = 0;
    judges.verdicts.clear();
    for (const worker of judges.workers) worker.postMessage({ type: "forget" });
  },

  // Starts the judges on the windows from `from` on for `key`.
  judge(file, key, from) {
    judges.search = 0;
    judges.verdicts.clear();
    if (file === 0 || file !== judges.file || !judges.handedOver) return 0;
    judges.searches += 1;
    judges.search = judges.searches;
    judges.readerAt = from - 1;
    judges.toldFrom = from;
    judges.toldUntil = from + kJudgedAhead;
    for (const worker of judges.workers) {
      worker.postMessage({ type: "search", search: judges.search, file, key, from, until: judges.toldUntil });
    }
    return judges.search;
  },

  lost(worker) {
    judges.workers = judges.workers.filter((other) => other !== worker);
  },

  arrived(worker, message) {
    if (message.type === "failed") judges.lost(worker);
    if (message.type !== "verdicts" || message.search !== judges.search) return;
    const words = message.words;
    for (let at = 0; at + kVerdictHead <= words.length; ) {
      const end = at + kVerdictHead + 3 * words[at + 4];
      // Those of windows the reader has passed come too late.
      if (words[at] > judges.readerAt || judges.readerAt === -1) {
        judges.verdicts.set(words[at], words.subarray(at, end));
      }
      at = end;
    }
  },

  // The verdict on `window` for `search` moved into `heap` at word `at`
  // (at most `most` words): its count of words times two, plus one when
  // the reader should give the worker a turn for those on their way.
  verdict(search, window, heap, at, most) {
    if (search !== judges.search) return 0;
    judges.readerAt = window;
    const words = judges.verdicts.get(window);
    let count = 0;
    if (words !== undefined) {
      judges.verdicts.delete(window);
      if (words.length <= most) {
        heap.set(words, at);
        count = words.length;
      }
    }
    // The judges go on ahead of the reader. Where the reader has caught up
    // with them, it judges the next few windows itself, and they leave
    // those out rather than judge them as well.
    let tell = false;
    if (words === undefined && window + kTakenByReader > judges.toldFrom) {
      judges.toldFrom = window + kTakenByReader;
      tell = true;
    }
    if (window + kJudgedAhead / 2 > judges.toldUntil && judges.toldUntil < judges.windows) {
      judges.toldFrom = Math.max(judges.toldFrom, window + 1);
      judges.toldUntil = window + 1 + kJudgedAhead;
      tell = true;
    }
    if (tell) {
      for (const worker of judges.workers) {
        worker.postMessage({ type: "ahead", search, from: judges.toldFrom, until: judges.toldUntil });
      }
    }
    let wantTurn = 0;
    if (judges.verdicts.size < kFewAhead && window + 1 < judges.windows) {
      const now = performance.now();
      if (now - judges.turnAskedAt >= kTurnEveryMs) {
        judges.turnAskedAt = now;
        wantTurn = 1;
      }
    }
    return count * 2 + wantTurn;
  },
};
// The reader's windows (src/datainput/input_file.h): 64 KiB, with 64 bytes
// of slack behind each; a verdict's words before its places.
const kWindow = 64 * 1024;
const kSlack = 64;
const kWindowBytes = kWindow + kSlack;
const kVerdictHead = 6;
// How far ahead of the reader the judges may go, in windows; how few
// verdicts waiting make the reader ask for a turn, and how often it may.
const kJudgedAhead = 512;
const kFewAhead = 64;
const kTurnEveryMs = 0.25;
// How many windows from one it finds unjudged the reader judges itself.
const kTakenByReader = 8;
// How many windows of the copy for the judges are made in one turn (4 MiB).
const kCopyPart = 64;

function judgeCount() {
  const asked = new URLSearchParams(self.location.search).get("judges");
  if (asked !== null && /^\d+$/.test(asked)) return Math.min(Number(asked), 16);
  // Six, where the machine has them: the workers judge only while a search
  // runs, and share one copy of the file between them. 10,000,000 records,
  // rare: 43 to 46 ms with six, 61 to 62 with four (the native program, with
  // four threads and its reader, 34 to 36).
  return Math.max(0, Math.min((navigator.hardwareConcurrency || 1) - 1, 6));
}

let zonedex = null;
let running = false;
const early = [];

function useData(name, bytes) {
  // A new file in place of the old: a search that has the old one open
  // goes on reading it.
  try {
    zonedex.FS.unlink(dataPath);
  } catch (error) {
    // Not there: nothing to replace.
  }
  // The bytes came over to this worker: the file system keeps them as they
  // are, without a copy, until the program has made its own (it holds the
  // file in its memory, src/web/held_file.h), which the file system's node
  // then reads in their place.
  zonedex.FS.writeFile(dataPath, bytes, { canOwn: true });
  page.dataPending = false;
  page.dataArrived = true;
  page.wake();
  postMessage({ type: "data", name, size: bytes.length });
}

async function run() {
  page.keyEvents.length = 0;
  running = true;
  let exitStatus;
  try {
    exitStatus = await zonedex.ccall("zonedex_run", "number", [], [], { async: true });
  } catch (error) {
    exitStatus = null;
    console.error(error);
  }
  running = false;
  postMessage({ type: "ended", exitStatus });
}

function handle(message) {
  switch (message.type) {
    case "keys":
      if (running) page.keyEvent({ bytes: message.bytes, at: 0 });
      break;
    case "break":
      if (running) page.keyEvent({ breakKey: true });
      break;
    case "data-reading":
      page.dataPending = true;
      break;
    case "data":
      useData(message.name, new Uint8Array(message.buffer));
      break;
    case "data-failed":
      page.dataPending = false;
      break;
    case "run":
      run();
      break;
    default:
      break;
  }
}

onmessage = (event) => {
  if (zonedex === null) early.push(event.data);
  else handle(event.data);
};

judges.copyTurns.port1.onmessage = () => judges.copyPart();
page.judges = judges;
judges.wanted = judgeCount();
judges.noMemory = new URLSearchParams(self.location.search).get("judges-memory") === "none";

createZonedex({
  zonedexPage: page,
  print: (text) => console.log(text),
  printErr: (text) => console.error(text),
}).then(
  (module) => {
    zonedex = module;
    postMessage({ type: "ready" });
    for (const message of early.splice(0)) handle(message);
  },
  (error) => postMessage({ type: "failed", error: String(error) }),
);
