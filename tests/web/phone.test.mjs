// A phone: a landscape viewport of 844×390 with touch, the race's on-screen controls shown, two
// fingers at once on them (the pedal and a steering button, through the browser's own touch events),
// and the race run to its finish in a window.
import { test } from "node:test";
import assert from "node:assert/strict";
import { serve, launch, gamePage, reportOf } from "./harness.mjs";

test("a phone-sized page with touch races to the finish, two fingers on the controls", async () => {
  const server = await serve();
  const session = await launch({ viewport: { width: 844, height: 390 }, touch: true });
  try {
    const game = await gamePage(session);
    const cdp = await game.page.createCDPSession();
    // Frames of the largest fixed delta: the race in a third of the frames, drawn as fast as they can.
    await game.open(server.url + "?race=quick,0,0&autopilot&report&seed=9&dt=0.05&touch");
    await game.waitForLine(/Renderer: /, 60000);
    await new Promise((r) => setTimeout(r, 3000));
    // Thumbs at the lower corners: steering on the left, the pedal on the right.
    const pedal = { x: 780, y: 315 }, steer = { x: 64, y: 325 };
    const touch = (type, points) => cdp.send("Input.dispatchTouchEvent", { type, touchPoints: points });
    await touch("touchStart", [{ ...pedal, id: 1 }]);
    await touch("touchStart", [{ ...pedal, id: 1 }, { ...steer, id: 2 }]);
    for (let i = 0; i < 20; i++) {
      await new Promise((r) => setTimeout(r, 50));
      await touch("touchMove", [{ ...pedal, id: 1 }, { ...steer, id: 2 }]);
    }
    const held = await game.page.screenshot({ type: "png" });
    if (process.env.QUORVEL_WEB_SHOTS) (await import("node:fs")).writeFileSync(process.env.QUORVEL_WEB_SHOTS + "/phone.png", held);
    await touch("touchEnd", []);
    assert.ok(held.length > 10000, "a screenshot while both fingers are down");
    assert.equal(await game.exit(400000), 0, game.lines.slice(-8).join("\n"));
    const report = reportOf(game.lines);
    const player = report.cars.find((c) => !c.bot);
    assert.ok(player && player.laps >= 3, JSON.stringify(report));
    assert.deepEqual(game.errors, [], "console errors");
  } finally {
    await session.close();
    await server.close();
  }
});
