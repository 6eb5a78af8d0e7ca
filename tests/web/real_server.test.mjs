// The page served by the real DisplayServer (tests/network/serve_for_browser).
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import readline from "node:readline";
import { after, before, test } from "node:test";
import { inspect, launchBrowser } from "./browser.mjs";

const SERVER = process.env.KESTROVA_SERVE_FOR_BROWSER;

let browser;
let server;
let lines;

async function nextLine() {
  const { value, done } = await lines.next();
  if (done) throw new Error("the test server ended");
  return value;
}

before(async () => {
  assert.ok(SERVER, "KESTROVA_SERVE_FOR_BROWSER must name the serve_for_browser executable");
  server = spawn(SERVER, [], { stdio: ["pipe", "pipe", "inherit"] });
  lines = readline.createInterface({ input: server.stdout })[Symbol.asyncIterator]();
  browser = await launchBrowser();
});
after(async () => {
  server?.stdin.end();
  server?.kill();
  await browser?.close();
});

async function publish(doc) {
  server.stdin.write(JSON.stringify(doc) + "\n");
  assert.match(await nextLine(), /^published \d+$/);
}

test("the real server: --:-- before the first document, live counters after, OFF LINE once it stops", async () => {
  const port = Number(await nextLine());
  assert.ok(port > 0);
  const page = await browser.context.newPage();
  const polls = [];
  page.on("response", (response) => {
    if (new URL(response.url()).pathname === "/state") polls.push(response.status());
  });
  await page.goto(`http://127.0.0.1:${port}/`);
  for (let waited = 0; polls.length < 5 && waited < 5000; waited += 50) await page.waitForTimeout(50);
  assert.ok(polls.length >= 3 && polls.every((status) => status === 200), `polls: ${polls}`);
  assert.equal((await inspect(page, "main")).text, "--:--");
  assert.equal((await inspect(page, "offline")).display, "none");

  await publish({
    main: "04:59",
    secondary: "00:01",
    message: { text: "ANTENNE DANS 5 MINUTES", color: "#FFFFFF", background_enabled: true,
               background_color: "#FF3B30", blink: "none", scroll_speed: 100, vertical_position: 63,
               font_scale: 200, scroll_enabled: false, scroll_started_at_ms: Date.now(),
               countdown_font_scale: 160, elapsed_font_scale: 160, main_font_scale: 160,
               secondary_font_scale: 160, timer_color: "#FF9500", timer_blink: false },
  });
  await page.waitForFunction(() => document.getElementById("main").textContent === "04:59");
  assert.equal((await inspect(page, "secondary")).text, "00:01");
  assert.equal((await inspect(page, "main")).color, "rgb(255, 149, 0)");
  assert.equal((await inspect(page, "messageText")).text, "ANTENNE DANS 5 MINUTES");

  await publish({ main: "04:58", secondary: "00:02", message: { text: "ÉTÉ 🎬", color: "#FFFFFF", blink: "fast" } });
  await page.waitForFunction(() => document.getElementById("main").textContent === "04:58");
  assert.equal((await inspect(page, "messageText")).text, "ÉTÉ 🎬");

  server.stdin.write("stop\n");
  assert.equal(await nextLine(), "stopped");
  await page.waitForFunction(() => getComputedStyle(document.getElementById("offline")).display === "flex",
                             null, { timeout: 4000 });
  assert.equal((await inspect(page, "main")).text, "04:58", "the last frame stays under OFF LINE");
  await page.close();
});
