// Online in the browser: the page and the desktop program meet in one room of one quorvel-rooms, the
// page over WebSocket, the desktop over UDP, and both race it to the end. And with no server set, the
// page's online race says so at once instead of searching.
import { test } from "node:test";
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { existsSync, mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { root, serve, launch, gamePage, reportOf } from "./harness.mjs";

const bin = process.env.QUORVEL_NATIVE_DIR || join(root, "build/release");
const native = join(bin, "game/quorvel");
const rooms = join(bin, "server/quorvel-rooms");
const missing = !existsSync(native) || !existsSync(rooms) ? `no native build in ${bin}` : false;

/** Starts quorvel-rooms on free loopback ports; gives its UDP and WebSocket ports. */
function startRooms() {
  const proc = spawn(rooms, ["--listen", "127.0.0.1:0", "--listen-ws", "127.0.0.1:0", "--exempt-loopback"],
                     { stdio: ["ignore", "pipe", "inherit"] });
  return new Promise((ok, fail) => {
    let out = "";
    const timer = setTimeout(() => fail(new Error("quorvel-rooms printed no ports: " + out)), 20000);
    proc.stdout.on("data", (d) => {
      out += d;
      const udp = /listening on \S*:(\d+)/.exec(out), ws = /websocket on \S*:(\d+)/.exec(out);
      if (udp && ws) { clearTimeout(timer); ok({ proc, udp: Number(udp[1]), ws: Number(ws[1]) }); }
    });
    proc.on("exit", (code) => fail(new Error(`quorvel-rooms exited ${code}: ${out}`)));
  });
}

test("a browser and a desktop player race each other on one room server", { skip: missing }, async () => {
  const server = await serve();
  const session = await launch();
  const server_ = await startRooms();
  const dir = mkdtempSync(join(tmpdir(), "quorvel-online-"));
  try {
    const desktop = spawn(native, [
      "race", "--online", "--laps", "1", "--autopilot", "--report", "--headless", "--seed", "3",
      "--server", `127.0.0.1:${server_.udp}`, "--prefs", join(dir, "desktop.db"), "--log-level", "error",
    ], { stdio: ["ignore", "pipe", "inherit"] });
    let desktopOut = "";
    desktop.stdout.on("data", (d) => (desktopOut += d));
    const desktopDone = new Promise((ok) => desktop.on("exit", (code) => ok(code)));

    const game = await gamePage(session);
    await game.open(server.url + `?race=online&laps=1&autopilot&report&headless&seed=4&server=ws://127.0.0.1:${server_.ws}`);
    assert.equal(await game.exit(300000), 0, "the page's race: " + game.lines.slice(-8).join("\n"));
    assert.equal(await desktopDone, 0, "the desktop's race: " + desktopOut);
    const page = reportOf(game.lines);
    const other = JSON.parse(desktopOut.trim().split("\n").pop());
    // Both saw the same race: the same two racers, a winner who finished the lap, the same order.
    const seen = `page: ${JSON.stringify(page)}\ndesktop: ${JSON.stringify(other)}`;
    assert.equal(page.cars.length, 2, seen);
    assert.deepEqual(page.cars.map((c) => c.name).sort(), other.cars.map((c) => c.name).sort(), seen);
    assert.equal(page.ranking[0], other.ranking[0], seen);
    for (const r of [page, other]) assert.ok(r.cars.some((c) => c.laps >= 1), seen);
  } finally {
    server_.proc.kill("SIGKILL");
    rmSync(dir, { recursive: true, force: true });
    await session.close();
    await server.close();
  }
});

test("with no room server set, the page's online race says so instead of searching", async () => {
  const server = await serve();
  const session = await launch();
  try {
    const game = await gamePage(session);
    await game.open(server.url + "?race=online&autopilot&report&headless&frames=300");
    await game.exit(60000);
    assert.ok(game.lines.some((l) => /no room server is set/.test(l)), game.lines.slice(-8).join("\n"));
  } finally {
    await session.close();
    await server.close();
  }
});
