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
  // are, without a copy.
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
