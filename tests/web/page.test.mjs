// The page itself: it loads with no console error, and draws the menu (a picture with content, not
// one flat colour), in a desktop-sized window.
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
    assert.deepEqual(game.errors, [], "console errors");
  } finally {
    await session.close();
    await server.close();
  }
});
