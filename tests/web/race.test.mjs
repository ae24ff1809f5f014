// The same seeded race, in the page and in the desktop program: the page runs the real game code on
// WebAssembly, and its report must be the desktop's to the last digit: the ranking, every car's laps and
// lap times, the result. (The two C maths libraries, the desktop's glibc and the page's musl, round
// sinf, cosf and atan2f differently in the last bit for some arguments, and a race compounds one bit
// into seconds; the simulation takes those functions from engine/core/Math.h, which works in double.)
import { test } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { existsSync } from "node:fs";
import { join } from "node:path";
import { root, serve, launch, gamePage, reportOf } from "./harness.mjs";

const native = process.env.QUORVEL_NATIVE || join(root, "build/release/game/quorvel");

// Maps and modes of different rules: a normal race, a time trial, an elimination.
const races = [
  { map: 0, mode: 0, seed: 5 },
  { map: 3, mode: 1, seed: 11 },
  { map: 7, mode: 2, seed: 23 },
];

test("a seeded race reports the same in the browser as on the desktop", { skip: !existsSync(native) && `no ${native}` }, async () => {
  const server = await serve();
  const session = await launch();
  try {
    const game = await gamePage(session);
    for (const { map, mode, seed } of races) {
      const desktop = JSON.parse(execFileSync(native, [
        "race", "--quick", String(map), String(mode), "--autopilot", "--report", "--seed", String(seed),
        "--headless", "--log-level", "error", "--prefs", join(session.profile, `native-${map}.db`),
      ], { encoding: "utf8" }).trim().split("\n").pop());
      await game.open(server.url + `?race=quick,${map},${mode}&autopilot&report&seed=${seed}&headless&prefs=race${map}`);
      assert.equal(await game.exit(180000), 0, `map ${map} mode ${mode}: ` + game.lines.slice(-5).join("\n"));
      const page = reportOf(game.lines);
      const seen = `map ${map} mode ${mode} seed ${seed}\npage:    ${JSON.stringify(page)}\ndesktop: ${JSON.stringify(desktop)}`;
      assert.deepEqual(page, desktop, seen);
    }
    assert.deepEqual(game.errors, [], "console errors");
  } finally {
    await session.close();
    await server.close();
  }
});
