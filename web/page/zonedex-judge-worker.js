// A judge of the data file's windows (zonedex-judge.js, WebAssembly: the
// reader's window judges alone), started by the program's worker
// (zonedex-worker.js). It holds a copy of some of the file's windows, each
// with the reader's slack behind it, and judges them for the search it is
// told of, from the front, never further than the program's worker allows;
// the verdicts go back in batches, as words (src/web/verdict_words.h),
// tagged with the search they are for.
"use strict";

importScripts("zonedex-judge.js");

// The windows held: numbers first, first + step, ... each windowBytes long
// in the judge's memory at `at`.
let held = null;
// The search judged: its number, the next of the held windows to judge
// (their index), and the first window not to judge yet.
let search = null;
let judge = null;
let words = 0;
let windowBytes = 0;
let mostWords = 0;
const early = [];
// A turn of this worker's event loop between two batches, on a channel of
// its own (a timer would be held back), so that the orders that come
// meanwhile are taken.
const turns = new MessageChannel();
let turnAsked = false;

// How long one batch of judging runs before its verdicts are sent.
const kBatchMs = 0.5;
// How many of its windows a judge runs through once it holds them.
const kWarmUpWindows = 48;

function forget() {
  if (held !== null) judge._free(held.at);
  held = null;
  search = null;
}

function takeFile(message) {
  forget();
  const bytes = new Uint8Array(message.bytes);
  const at = bytes.length > 0 ? judge._malloc(bytes.length) : 0;
  if (at === 0) return;
  judge.HEAPU8.set(bytes, at);
  held = { file: message.file, first: message.first, step: message.step, count: message.count, at, size: message.size };
  warmUp();
}

// The judges' code is compiled fully only once it has run for a while: it
// runs now, on the first windows held, for both searches' judges, rather
// than during the first search.
function warmUp() {
  for (const text of ["Cxxxx", "PWARM UP"]) {
    const key = new TextEncoder().encode(text);
    if (!makeJudge(key)) continue;
    for (let i = 0; i < Math.min(held.count, kWarmUpWindows); i += 1) {
      judge._zonedex_judge_window(0, held.at + i * windowBytes, 64 * 1024, words);
    }
  }
}

// The judge for `key`, fitted (a pattern's) to the first window held.
function makeJudge(key) {
  const at = judge._malloc(Math.max(1, key.length));
  judge.HEAPU8.set(key, at);
  const made = judge._zonedex_judge_for(at, key.length, held.at, Math.min(windowBytes, 64 * 1024));
  judge._free(at);
  return made !== 0;
}

function startSearch(message) {
  search = null;
  if (held === null || held.file !== message.file || held.count === 0) return;
  // The first window held is the sample a pattern's look for places is
  // fitted to, as the search fits its own to its first window.
  if (!makeJudge(message.key)) return;
  search = { id: message.search, next: 0, from: message.from, until: message.until, batches: 0 };
  workSoon();
}

function moveOn(message) {
  if (search === null || search.id !== message.search) return;
  search.from = Math.max(search.from, message.from);
  search.until = Math.max(search.until, message.until);
  workSoon();
}

function workSoon() {
  if (turnAsked) return;
  turnAsked = true;
  turns.port2.postMessage(0);
}

// Judges the held windows from the front (those the reader has passed are
// left out) for one batch, and sends their verdicts.
function work() {
  turnAsked = false;
  if (search === null) return;
  const started = performance.now();
  const out = [];
  let outWords = 0;
  const windowSize = 64 * 1024;
  while (search.next < held.count) {
    const window = held.first + search.next * held.step;
    if (window < search.from) {
      search.next += 1;
      continue;
    }
    if (window >= search.until) break;
    const offset = window * windowSize;
    const size = Math.min(windowSize, held.size - offset);
    const count = judge._zonedex_judge_window(window, held.at + search.next * windowBytes, size, words);
    out.push(judge.HEAPU32.slice(words >>> 2, (words >>> 2) + count));
    outWords += count;
    search.next += 1;
    // The first verdict goes at once: the reader is waiting for it.
    if (search.batches === 0 || performance.now() - started >= kBatchMs) break;
  }
  search.batches += 1;
  if (out.length > 0) {
    const batch = new Uint32Array(outWords);
    let at = 0;
    for (const verdict of out) {
      batch.set(verdict, at);
      at += verdict.length;
    }
    postMessage({ type: "verdicts", search: search.id, words: batch }, [batch.buffer]);
  }
  if (search.next < held.count && held.first + search.next * held.step < search.until) workSoon();
}
turns.port1.onmessage = work;

function handle(message) {
  switch (message.type) {
    case "file":
      takeFile(message);
      break;
    case "forget":
      forget();
      break;
    case "search":
      startSearch(message);
      break;
    case "ahead":
      moveOn(message);
      break;
    default:
      break;
  }
}

onmessage = (event) => {
  if (judge === null) early.push(event.data);
  else handle(event.data);
};

createZonedexJudge().then(
  (module) => {
    judge = module;
    windowBytes = judge._zonedex_judge_window_bytes();
    mostWords = judge._zonedex_judge_most_words();
    words = judge._malloc(mostWords * 4);
    for (const message of early.splice(0)) handle(message);
  },
  (error) => postMessage({ type: "failed", error: String(error) }),
);
