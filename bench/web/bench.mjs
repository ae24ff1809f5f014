// Figures of the browser build beside the desktop's (not a test: it asserts nothing). Run after
// scripts/web and a release build:  node bench/web/bench.mjs   (pin it with taskset -c N for one core)
//   - a headless seeded race: simulated seconds per wall second, page (WebAssembly) and desktop;
//   - the download: .wasm + .js + .data + page, gzip-compressed;
//   - navigation to the menu's first frames (the menu's video slot loads in its first frames);
//   - frames per second of a race at 1280×720 (quality level as saved: 3 on a first run), page in
//     headless Chromium on SwiftShader, desktop in a window under Xvfb.
import { execFileSync, spawnSync } from "node:child_process";
import { readFileSync, readdirSync, mkdtempSync } from "node:fs";
import { gzipSync } from "node:zlib";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { root, webDir, serve, launch, gamePage, reportOf } from "../../tests/web/harness.mjs";

const native = join(root, "build/release/game/quorvel");
const tmp = mkdtempSync(join(tmpdir(), "quorvel-webbench-"));
const stamp = (line) => {
  const m = /^\[(\d+):(\d+):(\d+)\.(\d+)\]/.exec(line);
  return m ? ((+m[1] * 60 + +m[2]) * 60 + +m[3]) * 1000 + +m[4] : null;
};

const server = await serve();
const session = await launch();
const game = await gamePage(session);

// 1. Race speed.
const args = ["race", "--quick", "0", "0", "--autopilot", "--report", "--seed", "5", "--headless"];
const nativeWalls = [];
for (let i = 0; i < 3; i++) {
  const r = spawnSync(native, [...args, "--prefs", join(tmp, `n${i}.db`)], { encoding: "utf8" });
  const end = Date.now() % 86400000;
  const begin = stamp(r.stderr.split("\n").find((l) => /Quorvel Racer/.test(l)));
  nativeWalls.push((end - begin) / 1000);
}
const nativeWall = nativeWalls.sort()[1];
const speeds = [];
for (let i = 0; i < 3; i++) {
  await game.open(server.url + `?race=quick,0,0&autopilot&report&seed=5&headless&prefs=b${i}`);
  const start = Date.now();
  await game.waitForLine(/Quorvel Racer/);
  const t0 = Date.now();
  await game.exit(300000);
  speeds.push((Date.now() - t0) / 1000);
  void start;
}
const pageWall = speeds.sort()[1];
const simulated = reportOf(game.lines).result.ResultTime;
console.log(`race (map 0, seed 5, ${simulated.toFixed(1)} s simulated): desktop ${(simulated / nativeWall).toFixed(0)}×, ` +
  `page ${(simulated / pageWall).toFixed(0)}× real time (ratio ${(nativeWall / pageWall).toFixed(2)} of the desktop; ` +
  `wall from main's first line to the end, median of 3: desktop ${nativeWall.toFixed(2)} s, page ${pageWall.toFixed(2)} s)`);

// 2. Download size.
let raw = 0, gz = 0;
for (const f of readdirSync(webDir)) {
  const b = readFileSync(join(webDir, f));
  raw += b.length;
  gz += gzipSync(b, { level: 9 }).length;
}
console.log(`download: ${(raw / 1048576).toFixed(2)} MiB, gzip ${(gz / 1048576).toFixed(2)} MiB`);

// 3. Navigation to the menu's first frames.
const firsts = [];
for (let i = 0; i < 3; i++) {
  const t0 = Date.now();
  await game.open(server.url + `?scene=Menu&prefs=m${i}`);
  await game.waitForLine(/Rewarded video loaded/);
  firsts.push(Date.now() - t0);
}
console.log(`navigation to the menu running: ${firsts.sort((a, b) => a - b)[1]} ms (median of 3)`);

// 4. Frames per second of a race at 1280×720.
const frames = 600;
await game.open(server.url + `?race=quick,0,0&autopilot&frames=${frames}&prefs=fps`);
await game.exit(300000);
const lines = game.lines.filter((l) => stamp(l) !== null);
const first = stamp(lines.find((l) => /Renderer: /.test(l)));
const last = Date.now() % 86400000; // the page's clock is this machine's, in UTC
const pageFps = frames / ((last - first) / 1000);
let desktopFps = NaN;
const x = spawnSync("xvfb-run", ["-a", "-s", "-screen 0 1920x1080x24", native, "race", "--quick", "0", "0", "--autopilot",
  "--frames", String(frames), "--window-size", "1280x720", "--no-audio", "--prefs", join(tmp, "fps.db")], { encoding: "utf8" });
const dl = (x.stderr + x.stdout).split("\n").filter((l) => stamp(l) !== null);
const dFirst = dl.find((l) => /Renderer: /.test(l));
if (dFirst) desktopFps = frames / (((Date.now() % 86400000) - stamp(dFirst)) / 1000);
console.log(`race at 1280x720, ${frames} frames: page ${pageFps.toFixed(1)} fps (SwiftShader), desktop window ${desktopFps.toFixed(1)} fps (Xvfb, Mesa)`);

await session.close();
await server.close();
