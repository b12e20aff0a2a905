// The font shipped with the page has every glyph of code page 437, and its
// licence lies beside it.
"use strict";

const assert = require("node:assert/strict");
const { execFileSync } = require("node:child_process");
const fs = require("node:fs");
const path = require("node:path");
const { test } = require("node:test");
const h = require("./page_harness.cjs");

// The code points of a font, from fontconfig's charset ranges ("20-7e a0-17f ...").
function codePointsOf(fontFile) {
  const charset = execFileSync("fc-query", ["--format=%{charset}", fontFile], { encoding: "utf8" });
  const ranges = charset
    .trim()
    .split(/\s+/)
    .map((part) => part.split("-").map((hex) => parseInt(hex, 16)))
    .map(([first, last]) => [first, last === undefined ? first : last]);
  return (codePoint) => ranges.some(([first, last]) => first <= codePoint && codePoint <= last);
}

test("the page's font covers all 256 glyphs of code page 437", () => {
  const font = path.join(h.kSiteDir, "fonts/DejaVuSansMono.ttf");
  const has = codePointsOf(font);
  const missing = h.kCp437
    .map((codePoint, code) => ({ code, codePoint }))
    .filter(({ codePoint }) => !has(codePoint))
    .map(({ code, codePoint }) => `${code}: U+${codePoint.toString(16).toUpperCase().padStart(4, "0")}`);
  assert.deepEqual(missing, []);
  const licence = fs.readFileSync(path.join(h.kSiteDir, "fonts/LICENSE-DejaVu.txt"), "utf8");
  assert.match(licence, /Bitstream Vera/);
  const css = fs.readFileSync(path.join(h.kSiteDir, "zonedex-page.css"), "utf8");
  assert.match(css, /url\("fonts\/DejaVuSansMono\.ttf"\)/);
});
