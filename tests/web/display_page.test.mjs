// The display page in a real Chromium, fed documents through request routing.
import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";
import { inspect, launchBrowser, openFedDisplay, sampleFrames } from "./browser.mjs";

let browser;
before(async () => {
  browser = await launchBrowser();
});
after(async () => {
  await browser?.close();
});

async function withDisplay(viewport, body) {
  const display = await openFedDisplay(browser.context, viewport);
  try {
    await body(display);
  } finally {
    await display.page.close();
  }
}

function near(actual, expected, tolerance, what) {
  assert.ok(Math.abs(actual - expected) <= tolerance, `${what}: ${actual} is not within ${tolerance} of ${expected}`);
}

const RED = "rgb(255, 59, 48)";
const FULL = {
  main: "05:00",
  secondary: "00:12",
  message: {
    text: "PLATEAU",
    color: "#FFFFFF",
    background_enabled: false,
    background_color: "#FF3B30",
    blink: "none",
    scroll_speed: 100,
    vertical_position: 63,
    font_scale: 200,
    scroll_enabled: false,
    scroll_started_at_ms: 1000,
    countdown_font_scale: 100,
    elapsed_font_scale: 100,
    main_font_scale: 100,
    secondary_font_scale: 100,
    timer_color: "#FFFFFF",
    timer_blink: false,
  },
  revision: 7,
};
function withMessage(fields) {
  return { ...FULL, message: { ...FULL.message, ...fields } };
}

describe("stage", () => {
  for (const [width, height, stage] of [
    [1920, 1080, { x: 0, y: 0, width: 1920, height: 1080 }],
    [1920, 1200, { x: 0, y: 60, width: 1920, height: 1080 }],
    [1440, 1080, { x: 0, y: 135, width: 1440, height: 810 }],
  ]) {
    test(`a ${width}x${height} window holds the largest 16:9 stage, centred`, () =>
      withDisplay({ width, height }, async ({ page }) => {
        const { rect } = await inspect(page, "stage");
        for (const key of Object.keys(stage)) near(rect[key], stage[key], 0.5, key);
      }));
  }

  test("before the first answer only --:-- shows, and never OFF LINE", () =>
    withDisplay(undefined, async ({ page, feed }) => {
      await page.waitForTimeout(1500);
      assert.ok(feed.requests.length >= 5, "the page keeps polling");
      assert.equal((await inspect(page, "main")).text, "--:--");
      assert.equal((await inspect(page, "secondary")).display, "none");
      assert.equal((await inspect(page, "message")).display, "none");
      assert.equal((await inspect(page, "offline")).display, "none");
      assert.equal((await inspect(page, "overrunBorder")).display, "none");
      assert.equal(await page.title(), "Kestrova");
      assert.equal(await page.evaluate(() => document.documentElement.lang), "fr");
    }));

  test("polls /state with a time stamp, one at a time about every 75 ms", () =>
    withDisplay(undefined, async ({ page, feed, show }) => {
      await show(FULL);
      const from = feed.requests.length;
      await page.waitForTimeout(1000);
      const recent = feed.requests.slice(from);
      assert.ok(recent.length >= 7 && recent.length <= 14, `${recent.length} polls in one second`);
      for (const { search, at } of recent) {
        const match = /^\?_=(\d+)$/.exec(search);
        assert.ok(match, search);
        near(Number(match[1]), at, 1000, "time stamp");
      }
    }));
});

describe("counter lines", () => {
  test("font sizes before fitting follow the stage height and main_font_scale", () =>
    withDisplay(undefined, async ({ page, show }) => {
      // Fitting always measures at least the line's own width (96 % of the
      // stage) against 94 %, so a short text keeps P x 0.94 W / width.
      const fitted = (line, size) => (size * 0.94 * 1920) / line.clientWidth;
      await show(FULL);
      let main = await inspect(page, "main");
      let secondary = await inspect(page, "secondary");
      near(main.fontSize, fitted(main, 324), 0.05, "main at scale 100");
      near(secondary.fontSize, fitted(secondary, 124.2), 0.05, "secondary at scale 100");
      assert.equal(main.color, "rgb(255, 255, 255)");

      // No message: scale 160, white and #d9d9d9.
      await show({ main: "05:00", secondary: "00:12" });
      main = await inspect(page, "main");
      secondary = await inspect(page, "secondary");
      near(main.fontSize, fitted(main, 0.48 * 1080), 0.05, "main at 48 %");
      near(secondary.fontSize, fitted(secondary, 0.184 * 1080), 0.05, "secondary at 18.4 %");
      assert.equal(main.color, "rgb(255, 255, 255)");
      assert.equal(secondary.color, "rgb(217, 217, 217)");
      assert.equal((await inspect(page, "message")).display, "none");

      // Above 160 counts as 160; the counter colour goes to both lines.
      await show(withMessage({ main_font_scale: 500, timer_color: "#FF9500" }));
      main = await inspect(page, "main");
      near(main.fontSize, fitted(main, 0.48 * 1080), 0.05, "scale capped at 160");
      assert.equal(main.color, "rgb(255, 149, 0)");
      assert.equal((await inspect(page, "secondary")).color, "rgb(255, 149, 0)");
    }));

  test("a long overrun text shrinks to 94 % of the stage width, never below 8 px", () =>
    withDisplay(undefined, async ({ page, show }) => {
      await show({ ...FULL, main: "-123:45:67 -123:45:67" });
      const main = await inspect(page, "main");
      assert.ok(main.fontSize < 300, `shrunk to ${main.fontSize}`);
      const textWidth = await page.evaluate(() => {
        const range = document.createRange();
        range.selectNodeContents(document.getElementById("main"));
        return range.getBoundingClientRect().width;
      });
      near(textWidth, 0.94 * 1920, 0.02 * 1920, "rendered text width");

      await show({ ...FULL, main: "8".repeat(3000) });
      assert.equal((await inspect(page, "main")).fontSize, 8);
    }));

  test("an empty or absent secondary line is hidden", () =>
    withDisplay(undefined, async ({ page, show }) => {
      await show({ ...FULL, secondary: "" });
      assert.equal((await inspect(page, "secondary")).display, "none");
      await show(FULL);
      assert.notEqual((await inspect(page, "secondary")).display, "none");
      await show({ main: "01:00" });
      assert.equal((await inspect(page, "secondary")).display, "none");
    }));

  test("timer_blink shows the steady red frame and pulses only the counters every 600 ms", () =>
    withDisplay(undefined, async ({ page, show }) => {
      await show(withMessage({ timer_blink: true, timer_color: "#FF3B30" }));
      const border = await page.evaluate(() => {
        const style = getComputedStyle(document.getElementById("overrunBorder"));
        const rect = document.getElementById("overrunBorder").getBoundingClientRect();
        return { display: style.display, width: style.borderTopWidth, style: style.borderTopStyle,
                 color: style.borderTopColor, rect: [rect.x, rect.y, rect.width, rect.height] };
      });
      assert.deepEqual(border, { display: "block", width: "30px", style: "solid", color: RED, rect: [0, 0, 1920, 1080] });

      const samples = await sampleFrames(page, 700, () => [
        Number(getComputedStyle(document.getElementById("timers")).opacity),
        Number(getComputedStyle(document.getElementById("overrunBorder")).opacity),
      ]);
      assert.ok(samples.length > 10);
      let lowest = 1;
      for (const [timestamp, [opacity, borderOpacity]] of samples) {
        const expected = 0.54 + 0.46 * Math.cos((2 * Math.PI * (timestamp % 600)) / 600);
        near(opacity, expected, 0.01, `counter opacity at ${timestamp}`);
        assert.equal(borderOpacity, 1);
        lowest = Math.min(lowest, opacity);
      }
      assert.ok(lowest < 0.3, `the counters dim to ${lowest}`);

      // Only the value true counts.
      await show(withMessage({ timer_blink: "true" }));
      assert.equal((await inspect(page, "overrunBorder")).display, "none");
      await page.waitForTimeout(50);
      assert.equal((await inspect(page, "timers")).opacity, "1");
    }));
});

describe("message band", () => {
  test("the fallback console's reduced document falls back to 80 %, 5 %, no band and no scrolling", () =>
    withDisplay(undefined, async ({ page, show }) => {
      await show({ main: "05:00", secondary: "", message: { text: "RÉGIE", color: "#FFD60A", blink: "none" } });
      const band = await inspect(page, "message");
      assert.equal(band.display, "block");
      near(band.rect.y + band.rect.height / 2, 0.8 * 1080, 1, "band centre");
      near(band.fontSize, 0.05 * 1080, 0.01, "band font size");
      assert.equal(band.backgroundColor, "rgba(0, 0, 0, 0)");
      assert.equal(band.color, "rgb(255, 214, 10)");
      const text = await inspect(page, "messageText");
      assert.equal(text.text, "RÉGIE");
      assert.equal(text.transform, "none");
      assert.equal(text.className, "");
    }));

  test("band colours, and only background_enabled true draws the band", () =>
    withDisplay(undefined, async ({ page, show }) => {
      for (const [fields, background, color] of [
        [{ color: "#FF3B30", background_enabled: true, background_color: "#FFFFFF" }, "rgb(255, 255, 255)", RED],
        [{ background_enabled: true, background_color: undefined }, RED, "rgb(255, 255, 255)"],
        [{ background_enabled: "true" }, "rgba(0, 0, 0, 0)", "rgb(255, 255, 255)"],
        [{ color: undefined, background_enabled: false }, "rgba(0, 0, 0, 0)", "rgb(255, 255, 255)"],
      ]) {
        await show(withMessage(fields));
        const band = await inspect(page, "message");
        assert.equal(band.backgroundColor, background, JSON.stringify(fields));
        assert.equal(band.color, color, JSON.stringify(fields));
      }
      await show(withMessage({ text: "" }));
      assert.equal((await inspect(page, "message")).display, "none");
    }));

  test("vertical position 0 and 100 put the band's edges on the stage's edges, others its centre", () =>
    withDisplay({ width: 1920, height: 1200 }, async ({ page, show }) => {
      const top = 60;
      await show(withMessage({ vertical_position: 0 }));
      near((await inspect(page, "message")).rect.y, top, 0.5, "top edge");
      await show(withMessage({ vertical_position: 100 }));
      const bottom = (await inspect(page, "message")).rect;
      near(bottom.y + bottom.height, top + 1080, 0.5, "bottom edge");
      await show(withMessage({ vertical_position: 63, font_scale: 300 }));
      const middle = await inspect(page, "message");
      near(middle.rect.y + middle.rect.height / 2, top + 0.63 * 1080, 0.5, "centre");
      near(middle.fontSize, 1080 * 0.05 * 3, 0.01, "font size at scale 300");
    }));

  test("blink classes use the named animations at 1400 and 600 ms, not restarted by later polls", () =>
    withDisplay(undefined, async ({ page, show }) => {
      const animation = () =>
        page.evaluate(() => {
          const element = document.getElementById("messageText");
          const style = getComputedStyle(element);
          return { className: element.className, name: style.animationName, duration: style.animationDuration,
                   easing: style.animationTimingFunction, count: style.animationIterationCount,
                   startTime: element.getAnimations()[0]?.startTime ?? null };
        });
      await show(withMessage({ blink: "slow" }));
      const slow = await animation();
      assert.deepEqual({ ...slow, startTime: undefined }, { className: "blink-slow", name: "messageBlinkSlow",
        duration: "1.4s", easing: "ease-in-out", count: "infinite", startTime: undefined });
      await show(withMessage({ blink: "slow" }));
      assert.equal((await animation()).startTime, slow.startTime, "the same blink goes on");

      await show(withMessage({ blink: "fast" }));
      assert.deepEqual({ ...(await animation()), startTime: undefined }, { className: "blink-fast",
        name: "messageBlinkFast", duration: "0.6s", easing: "ease-in-out", count: "infinite", startTime: undefined });

      await show(withMessage({ blink: "none" }));
      const none = await animation();
      assert.equal(none.className, "");
      assert.equal(none.name, "none");
      assert.equal((await inspect(page, "messageText")).opacity, "1");

      const keyframes = await page.evaluate(() => {
        const found = {};
        for (const sheet of document.styleSheets) {
          for (const rule of sheet.cssRules) {
            if (rule.type === CSSRule.KEYFRAMES_RULE) {
              found[rule.name] = [...rule.cssRules].map((frame) => `${frame.keyText} ${frame.style.opacity}`);
            }
          }
        }
        return found;
      });
      assert.deepEqual(keyframes, { messageBlinkSlow: ["0%, 100% 1", "50% 0.08"], messageBlinkFast: ["0%, 100% 1", "50% 0.08"] });
    }));

  test("scrolling runs at the document's speed; a speed change keeps the position, a new start restarts it", () =>
    withDisplay(undefined, async ({ page, show }) => {
      const offset = () =>
        new DOMMatrixReadOnly(getComputedStyle(document.getElementById("messageText")).transform).m41;
      const speedOf = (samples) => {
        let travelled = 0;
        let time = 0;
        for (let i = 1; i < samples.length; i++) {
          const step = samples[i][0] - samples[i - 1][0];
          if (step <= 0 || step > 50) continue;
          travelled += samples[i - 1][1] - samples[i][1];
          time += step;
        }
        return (travelled / time) * 1000;
      };

      await show(withMessage({ text: "MESSAGE QUI DÉFILE", scroll_enabled: true, scroll_speed: 100, blink: "slow" }));
      let samples = await sampleFrames(page, 1200, offset);
      assert.ok(samples[0][1] > 1920 - 200 && samples[0][1] <= 1920, `starts at the right edge: ${samples[0][1]}`);
      near(speedOf(samples), 192, 192 * 0.1, "speed 100: a tenth of the width per second");
      assert.equal((await inspect(page, "messageText")).className, "blink-slow", "blinks while scrolling");
      const band = await inspect(page, "message");
      assert.equal(band.display, "block");

      const before = samples.at(-1)[1];
      await show(withMessage({ text: "MESSAGE QUI DÉFILE", scroll_enabled: true, scroll_speed: 300, blink: "slow" }));
      samples = await sampleFrames(page, 400, offset);
      assert.ok(samples[0][1] < before, `kept its place: ${samples[0][1]} after ${before}`);
      near(speedOf(samples), 576, 576 * 0.1, "speed 300");

      await show(withMessage({ text: "MESSAGE QUI DÉFILE", scroll_enabled: true, scroll_speed: 300,
                               scroll_started_at_ms: 2000 }));
      samples = await sampleFrames(page, 100, offset);
      assert.ok(samples[0][1] > 1920 - 200, `restarted from the right edge: ${samples[0][1]}`);

      // "scroll_enabled" other than true: centred, wrapped and still.
      await show(withMessage({ text: "MESSAGE QUI DÉFILE", scroll_enabled: 1 }));
      const still = await inspect(page, "messageText");
      assert.equal(still.transform, "none");
      assert.equal(still.display, "block");
    }));

  test("a message wider than the stage re-enters from the right once it has left", () =>
    withDisplay({ width: 640, height: 360 }, async ({ page, show }) => {
      await show(withMessage({ text: "COURT", scroll_enabled: true, scroll_speed: 300 }));
      // 300 % moves 192 px/s on a 640 px stage: the short text leaves and wraps within 4 s.
      const samples = await sampleFrames(page, 4000, () =>
        new DOMMatrixReadOnly(getComputedStyle(document.getElementById("messageText")).transform).m41);
      const jumps = samples.filter((s, i) => i > 0 && s[1] > samples[i - 1][1] + 100);
      assert.ok(jumps.length >= 1, "wrapped around");
      for (const jump of jumps) near(jump[1], 640, 5, "re-enters at the right edge");
      assert.ok(Math.min(...samples.map((s) => s[1])) < 0);
    }));
});

describe("connection loss", () => {
  test("OFF LINE shows 1200 ms after the last answer, above everything, and the next answer hides it", () =>
    withDisplay(undefined, async ({ page, feed, show }) => {
      await show(withMessage({ timer_blink: true }));
      feed.failing = true;
      const lastAnswer = Date.now();
      await page.waitForTimeout(900);
      assert.equal((await inspect(page, "offline")).display, "none");
      await page.waitForFunction(() => getComputedStyle(document.getElementById("offline")).display === "flex",
                                 null, { polling: 10, timeout: 3000 });
      const shownAfter = Date.now() - lastAnswer;
      assert.ok(shownAfter >= 1150 && shownAfter < 1700, `shown after ${shownAfter} ms`);
      const offline = await inspect(page, "offline");
      assert.equal(offline.text, "OFF LINE");
      assert.equal(offline.color, RED);
      near(offline.fontSize, 0.08 * 1080, 0.01, "8 % of the window height");
      assert.equal(await page.evaluate(() => document.elementFromPoint(960, 540).id), "offline");
      assert.equal(await page.evaluate(() => document.elementFromPoint(10, 10).id), "offline");
      assert.ok(feed.requests.length > 0);

      const polled = feed.requests.length;
      await show(withMessage({}));
      assert.ok(feed.requests.length > polled, "kept polling through the outage");
      assert.equal((await inspect(page, "offline")).display, "none");
    }));
});
