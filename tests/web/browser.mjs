// Shared set-up of the browser tests: Debian's Chromium driven by
// playwright-core, with a fresh profile, and the display page served either
// by request routing (documents fed by the test) or by the real server.
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { chromium } from "playwright-core";

const HERE = path.dirname(fileURLToPath(import.meta.url));
export const PAGE_FILE =
  process.env.KESTROVA_DISPLAY_PAGE ?? path.resolve(HERE, "../../src/common/web/display.html");
export const ORIGIN = "http://kestrova.test";

export async function launchBrowser() {
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), "kestrova-chromium-"));
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: process.env.KESTROVA_CHROMIUM ?? "/usr/bin/chromium",
    headless: true,
    viewport: { width: 1920, height: 1080 },
    args: [
      "--no-sandbox",
      "--disable-gpu",
      "--disable-background-networking",
      "--disable-component-update",
      "--disable-sync",
      "--no-first-run",
    ],
  });
  return {
    context,
    async close() {
      await context.close();
      fs.rmSync(profile, { recursive: true, force: true });
    },
  };
}

// Opens the page with /state answered by the test: `feed.doc` is served as
// JSON; with `feed.failing` (or before any document) the poll fails.
export async function openFedDisplay(context, viewport = { width: 1920, height: 1080 }) {
  const page = await context.newPage();
  await page.setViewportSize(viewport);
  const feed = { doc: null, failing: false, served: 0, requests: [] };
  await page.route(`${ORIGIN}/**`, async (route) => {
    const url = new URL(route.request().url());
    if (url.pathname === "/") {
      return route.fulfill({ status: 200, contentType: "text/html; charset=utf-8", body: fs.readFileSync(PAGE_FILE) });
    }
    if (url.pathname === "/state") {
      feed.requests.push({ search: url.search, at: Date.now() });
      if (feed.failing || feed.doc === null) return route.fulfill({ status: 503, body: "" });
      feed.served += 1;
      return route.fulfill({ status: 200, contentType: "application/json", body: JSON.stringify(feed.doc) });
    }
    return route.fulfill({ status: 404, body: "" });
  });
  await page.goto(`${ORIGIN}/`);

  // Serves `doc` from now on and returns once the page has rendered it: polls
  // are sequential, so a second answer means the first one was drawn.
  async function show(doc) {
    feed.doc = doc;
    feed.failing = false;
    const target = feed.served + 2;
    const deadline = Date.now() + 5000;
    while (feed.served < target) {
      if (Date.now() > deadline) throw new Error("the page stopped polling");
      await page.waitForTimeout(10);
    }
  }
  return { page, feed, show };
}

// Geometry and computed style of one element, as the browser laid it out.
export function inspect(page, id) {
  return page.evaluate((elementId) => {
    const element = document.getElementById(elementId);
    const style = getComputedStyle(element);
    const rect = element.getBoundingClientRect();
    return {
      rect: { x: rect.x, y: rect.y, width: rect.width, height: rect.height },
      display: style.display,
      fontSize: parseFloat(style.fontSize),
      color: style.color,
      backgroundColor: style.backgroundColor,
      opacity: style.opacity,
      transform: style.transform,
      text: element.textContent,
      hidden: element.hidden,
      className: element.className,
      clientWidth: element.clientWidth,
      scrollWidth: element.scrollWidth,
    };
  }, id);
}

// Samples, on each display frame for `ms` milliseconds, the frame time stamp
// and a value read after the page's own frame work.
export function sampleFrames(page, ms, probe) {
  return page.evaluate(
    ({ duration, probeSource }) =>
      new Promise((resolve) => {
        const read = new Function(`return (${probeSource})();`);
        const samples = [];
        let start = null;
        function frame(timestamp) {
          if (start === null) start = timestamp;
          samples.push([timestamp, read()]);
          if (timestamp - start < duration) requestAnimationFrame(frame);
          else resolve(samples);
        }
        requestAnimationFrame(frame);
      }),
    { duration: ms, probeSource: probe.toString() },
  );
}
