// Reads each address as a browser does (the WHATWG URL parser of Node) and
// reports where the log's form of it shows what the browser takes for the
// user part, query, fragment or path, or leaves out the host it reads.
//   node loggable_reference.js CASES.json   (a list of [address, logged])
// Prints one "differs:" line for each fault, then "read N".
"use strict";
const fs = require("fs");

const cases = JSON.parse(fs.readFileSync(process.argv[2], "utf8"));
let read = 0;
const differs = (address, logged, why) => console.log(`differs: ${JSON.stringify(address)} logged as ${JSON.stringify(logged)}: ${why}`);

function decoded(text) {
  try {
    return decodeURIComponent(text);
  } catch {
    return text;
  }
}

for (const [address, logged] of cases) {
  const trimmed = address.replace(/^[\u0000-\u0020]+/, "");
  // A drive ("C:\...") or a share ("\\server\...") is a file the system opens, not a browser.
  if (/^[A-Za-z]:/.test(trimmed) || trimmed.startsWith("\\")) continue;
  let url = null;
  try {
    url = new URL(address);
  } catch {
    // A link on a page: "//host/x" takes the page's scheme. Without a user
    // part it is as much a share's path ("//server/share/x"), which stays whole.
    if (trimmed.startsWith("//")) {
      try {
        url = new URL(address, "https://page.example/");
      } catch {}
      if (url && !url.username && !url.password) url = null;
    }
  }
  if (!url) continue;
  ++read;
  // Parameters after the host ("host;jsessionid=…") are cut as a path is.
  const host = url.host.split(";")[0].toLowerCase();
  if (host && !logged.toLowerCase().includes(host)) differs(address, logged, `the host ${host} is not named`);
  for (const [part, text] of [["user name", url.username], ["password", url.password]])
    for (const form of new Set([text, decoded(text)]))
      if (form && logged.includes(form)) differs(address, logged, `the ${part} ${form} shows`);
  for (const [part, text] of [["query", url.search], ["fragment", url.hash]])
    for (const form of new Set([text.slice(1), decoded(text.slice(1))]))
      if (form && logged.includes(form)) differs(address, logged, `the ${part} ${form} shows`);
  // A file's path stays whole in the log, as a path on the disk does.
  if (url.protocol !== "file:" && url.host && url.pathname.length > 1 && logged.includes(url.pathname))
    differs(address, logged, `the path ${url.pathname} shows`);
}
console.log(`read ${read}`);
