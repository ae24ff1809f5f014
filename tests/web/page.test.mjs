// The page itself: it loads with no console error, draws the menu (a picture with content, not one
// flat colour) in a desktop-sized window, and follows the page's size and pixel ratio.
import { test } from "node:test";
import assert from "node:assert/strict";
import { serve, launch, gamePage } from "./harness.mjs";
import { PNG } from "./png.mjs";

test("the page loads with no console error and draws the menu", async () => {
  const server = await serve();
  const session = await launch();
  try {
    const game = await gamePage(session);
    await game.open(server.url + "?scene=Menu&seed=1");
    // The menu's rewarded video loads once the menu is up and running frames.
    await game.waitForLine(/Rewarded video loaded/, 60000);
    await new Promise((r) => setTimeout(r, 1500));
    const shot = PNG.decode(await game.page.screenshot({ type: "png" }));
    const stats = shot.stats();
    assert.ok(stats.distinctColours > 200, `the menu has ${stats.distinctColours} colours: drawn nothing?`);
    assert.ok(stats.meanLuma > 10, `the menu is black (mean brightness ${stats.meanLuma})`);
    // The canvas follows the page: a new size and pixel ratio give a drawing buffer of size × ratio.
    await game.page.setViewport({ width: 900, height: 500, deviceScaleFactor: 2 });
    await new Promise((r) => setTimeout(r, 1500));
    const canvas = await game.page.evaluate(() => {
      const c = document.getElementById("canvas");
      return [c.width, c.height];
    });
    assert.deepEqual(canvas, [1800, 1000], "drawing buffer after the page became 900×500 at ratio 2");
    assert.deepEqual(game.errors, [], "console errors");
  } finally {
    await session.close();
    await server.close();
  }
});

test("the browser's Back is the game's back key: it closes the menu's popup", async () => {
  const script = `await OnSubmit 20
at +2 press inputField
at +2 type Bo Bee
at +2 press OnSubmit
await ClosePopupAds 10
# Nothing here closes the popup: the test goes Back in the browser's history.
await PanelModeGames 20
at +2 quit
`;
  const server = await serve(undefined, { "/flows/back.txt": script });
  const session = await launch();
  try {
    const game = await gamePage(session);
    await game.open(server.url + "?script=flows/back.txt&seed=2");
    await game.waitForLine(/Rewarded video loaded/, 60000);
    await new Promise((r) => setTimeout(r, 5000));
    await game.page.evaluate(() => history.back());
    assert.equal(await game.exit(60000), 0, game.lines.slice(-6).join("\n"));
  } finally {
    await session.close();
    await server.close();
  }
});

test("a name typed on a phone's on-screen keyboard reaches the name entry", async () => {
  // The field holds 120 frames for the keyboard's text, then the script submits it.
  // The last letters are Devanagari: drawn by the fallback face, as on the desktop.
  const script = `await OnSubmit 20
at +2 press inputField
at +120 press OnSubmit
at +3 expect NamePlayer Zoë नम
at +2 quit
`;
  const server = await serve(undefined, { "/flows/keyboard.txt": script });
  const session = await launch({ viewport: { width: 844, height: 390 }, touch: true });
  try {
    const game = await gamePage(session);
    await game.open(server.url + "?script=flows/keyboard.txt&seed=2&touch");
    // Taking text focuses the page's hidden field: that is what shows a phone's keyboard.
    await game.page.waitForFunction(() => document.activeElement?.id === "textentry", { timeout: 60000 });
    // What an on-screen keyboard sends: key code 229, then the field's input event; a key at a time,
    // frames apart, as fingers type.
    const type = (inputType, data) => game.page.evaluate((inputType, data) => {
      const field = document.getElementById("textentry");
      const down = new KeyboardEvent("keydown", { key: "Unidentified", bubbles: true });
      Object.defineProperty(down, "keyCode", { get: () => 229 });
      field.dispatchEvent(down);
      if (data) field.value += data;
      field.dispatchEvent(new InputEvent("input", { inputType, data, bubbles: true }));
    }, inputType, data);
    for (const [inputType, data] of [["insertText", "Zoë X"], ["deleteContentBackward", null], ["insertText", "नम"]]) {
      await type(inputType, data);
      await new Promise((r) => setTimeout(r, 300));
    }
    assert.equal(await game.exit(60000), 0, game.lines.slice(-6).join("\n"));
  } finally {
    await session.close();
    await server.close();
  }
});
