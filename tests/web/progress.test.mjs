// Saved progress in the browser: the first visit played by an input script (a name, the popup closed,
// car 1 bought, career level 0 raced by the autopilot, the results, back to the menu), then a reload:
// the saved name, car and coins come back from the browser's storage.
import { test } from "node:test";
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { join } from "node:path";
import { root, serve, launch, gamePage } from "./harness.mjs";

const flow = readFileSync(join(root, "tests/acceptance/flows/pointer.txt"), "utf8");
// Read back after the reload: the keys the flow set must hold what it left.
const check = `await ClosePopupAds 30
at +2 press ClosePopupAds
await PanelModeGames 5
at +2 expect NamePlayer Ann Lee
at +0 expect MainIDSkin 1
at +0 expect Skin1 OK
at +0 expect CountRateGame 1
at +2 quit
`;

/** The saved keys, as `quorvel prefs list` prints them in the page. */
async function savedKeys(game, url) {
  await game.open(url + "?command=prefs,list");
  assert.equal(await game.exit(60000), 0, "prefs list");
  const keys = {};
  for (const line of game.lines) {
    const m = /^(\S+)\s+(int|float|string)\s+(.*)$/.exec(line);
    if (m) keys[m[1]] = m[3];
  }
  return keys;
}

test("the first visit's name, car and coins survive a reload", async () => {
  const server = await serve(undefined, { "/flows/first-visit.txt": flow, "/flows/check.txt": check });
  const session = await launch();
  try {
    const game = await gamePage(session);
    await game.open(server.url + "?script=flows/first-visit.txt&seed=7&autopilot&headless");
    assert.equal(await game.exit(300000), 0, "the first-visit flow:\n" + game.lines.slice(-15).join("\n"));
    if (process.env.QUORVEL_WEB_VERBOSE) console.log(game.lines.join("\n"));
    assert.deepEqual(game.errors, [], "console errors");
    const after = await savedKeys(game, server.url);
    assert.equal(after.NamePlayer, "Ann Lee");
    assert.equal(after.MainIDSkin, "1");
    // 2000 to start, 500 for car 1, then the race's reward.
    assert.ok(Number(after.Coin) > 1500, `coins after the race: ${after.Coin}`);

    // A reload is a new program reading the browser's storage: the menu comes up with all of it.
    await game.open(server.url + "?script=flows/check.txt&headless");
    assert.equal(await game.exit(120000), 0, "after the reload:\n" + game.lines.slice(-15).join("\n"));
    const again = await savedKeys(game, server.url);
    assert.equal(again.Coin, after.Coin, "coins after the reload");
  } finally {
    await session.close();
    await server.close();
  }
});
