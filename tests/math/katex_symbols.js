// Prints, for every command name read from the file given as the second
// argument (one a line), the characters KaTeX renders for it in MathML:
// "name<TAB>text", or "name<TAB>!error" when KaTeX does not know it.
// The first argument is the folder that holds node_modules/katex.
"use strict";
const fs = require("fs");
const path = require("path");
const katex = require(path.resolve(process.argv[2], "node_modules", "katex"));

function decode(s) {
  return s
    .replace(/&lt;/g, "<")
    .replace(/&gt;/g, ">")
    .replace(/&quot;/g, '"')
    .replace(/&#x([0-9a-fA-F]+);/g, (_, h) => String.fromCodePoint(parseInt(h, 16)))
    .replace(/&amp;/g, "&");
}

const names = fs.readFileSync(process.argv[3], "utf8").split("\n").filter((n) => n.length > 0);
for (const name of names) {
  let out;
  try {
    const html = katex.renderToString("\\" + name, { output: "mathml", throwOnError: true, strict: "ignore" });
    const body = html.replace(/<annotation[^>]*>[\s\S]*?<\/annotation>/g, "");
    out = decode(body.replace(/<[^>]*>/g, ""));
  } catch (e) {
    out = "!error";
  }
  process.stdout.write(name + "\t" + out + "\n");
}
