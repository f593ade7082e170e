// Reads every named scenario of the fake chat endpoint through the openai
// package's own streaming client and prints, as one JSON object, what it
// assembled for each: the answer, the reasoning and the tool calls, or the
// status and message of the error it raised.
//   node openai_reader.mjs NPM_DIR PORT NAME...
import { createRequire } from "node:module";
import path from "node:path";

const [npmDir, port, ...names] = process.argv.slice(2);
const require = createRequire(path.join(npmDir, "package.json"));
const OpenAI = require("openai").default ?? require("openai");

const client = new OpenAI({ apiKey: "test-key", baseURL: `http://127.0.0.1:${port}/v1`, maxRetries: 0, timeout: 20000 });
const out = {};
for (const name of names) {
  try {
    // The package parses the event stream and each chunk; the chunks are
    // then joined the way the protocol defines (content and reasoning in
    // order, tool calls by index: id and name set, arguments appended).
    const stream = await client.chat.completions.create({ model: "fake", stream: true,
                                                          messages: [{ role: "user", content: name }] });
    let content = "", reasoning = "";
    const calls = [];
    for await (const chunk of stream) {
      const delta = chunk.choices?.[0]?.delta;
      if (!delta || typeof delta !== "object") continue;
      if (typeof delta.reasoning_content === "string") reasoning += delta.reasoning_content;
      if (typeof delta.content === "string") content += delta.content;
      for (const call of Array.isArray(delta.tool_calls) ? delta.tool_calls : []) {
        const i = Number.isInteger(call.index) && call.index >= 0 ? call.index : 0;
        calls[i] ??= { arguments: "", id: "", name: "" };
        if (typeof call.id === "string" && call.id) calls[i].id = call.id;
        if (typeof call.function?.name === "string" && call.function.name) calls[i].name = call.function.name;
        if (typeof call.function?.arguments === "string") calls[i].arguments += call.function.arguments;
      }
    }
    out[name] = { content, reasoning, tool_calls: calls.filter((c) => c && c.name) };
  } catch (e) {
    out[name] = { error: { status: e.status ?? null, message: e.error?.message ?? null, text: String(e.message) } };
  }
}
console.log(JSON.stringify(out));
