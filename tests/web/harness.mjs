// What every browser test shares: a static server of build/web on 127.0.0.1, Debian's Chromium
// (headless, WebGL 2 on SwiftShader) with a fresh profile for each test, and a page whose console the
// test reads: the game's log, `quorvel exit N` when a desktop run would have ended, and every error.
import { spawnSync } from "node:child_process";
import { createServer } from "node:http";
import { mkdtempSync, readFileSync, rmSync, statSync } from "node:fs";
import { tmpdir } from "node:os";
import { extname, join, normalize, resolve, sep } from "node:path";
import puppeteer from "puppeteer-core";

export const root = resolve(import.meta.dirname, "../..");
export const webDir = process.env.QUORVEL_WEB_DIR || join(root, "build/web");

const types = {
  ".html": "text/html; charset=utf-8", ".js": "text/javascript", ".wasm": "application/wasm",
  ".data": "application/octet-stream", ".txt": "text/plain; charset=utf-8", ".json": "application/json",
};

/// Serves `dir` (and `extra`, a map of path → text) on a free loopback port.
export async function serve(dir = webDir, extra = {}) {
  const base = resolve(dir);
  const server = createServer((req, res) => {
    const path = decodeURIComponent(new URL(req.url, "http://x").pathname);
    if (path in extra) {
      res.writeHead(200, { "content-type": "text/plain; charset=utf-8" });
      return res.end(extra[path]);
    }
    const file = normalize(join(base, path === "/" ? "index.html" : path));
    if (!file.startsWith(base + sep)) { res.writeHead(403); return res.end(); }
    try {
      if (!statSync(file).isFile()) throw new Error("not a file");
      res.writeHead(200, { "content-type": types[extname(file)] || "application/octet-stream" });
      res.end(readFileSync(file));
    } catch {
      res.writeHead(404);
      res.end();
    }
  });
  await new Promise((ok) => server.listen(0, "127.0.0.1", ok));
  const url = `http://127.0.0.1:${server.address().port}/`;
  return { url, close: () => new Promise((ok) => server.close(ok)) };
}

function chromiumPath() {
  if (process.env.QUORVEL_CHROMIUM) return process.env.QUORVEL_CHROMIUM;
  const found = spawnSync("sh", ["-c", "command -v chromium || command -v chromium-browser"], { encoding: "utf8" });
  const path = found.stdout.trim();
  if (!path) throw new Error("no chromium on PATH (scripts/web installs Debian's; or set QUORVEL_CHROMIUM)");
  return path;
}

/// A headless Chromium with a fresh profile; `close()` ends it and removes the profile.
export async function launch({ viewport = { width: 1280, height: 720 }, touch = false } = {}) {
  const profile = mkdtempSync(join(tmpdir(), "quorvel-chromium-"));
  const args = [
    `--user-data-dir=${profile}`, "--headless=new", "--no-first-run", "--no-default-browser-check",
    // The machine has no network beyond loopback: no background fetches, updates or sync.
    "--disable-background-networking", "--disable-component-update", "--disable-sync", "--disable-quic",
    // WebGL 2 in software, the same on every machine.
    "--use-angle=swiftshader", "--enable-unsafe-swiftshader", "--ignore-gpu-blocklist",
    // Frames in real time even when the page is not focused.
    "--disable-background-timer-throttling", "--disable-renderer-backgrounding",
    "--disable-backgrounding-occluded-windows", "--autoplay-policy=no-user-gesture-required",
    `--window-size=${viewport.width},${viewport.height}`,
  ];
  // Chromium refuses to start as root with its sandbox on; ordinary users keep it.
  if (process.getuid?.() === 0) args.push("--no-sandbox");
  const browser = await puppeteer.launch({
    executablePath: chromiumPath(), headless: true, args, defaultViewport: null, protocolTimeout: 600000,
  });
  const close = async () => {
    await browser.close().catch(() => {});
    rmSync(profile, { recursive: true, force: true });
  };
  return { browser, close, viewport, touch, profile };
}

/// A page of `session` that records its console. `open(url)` navigates; `exit()` waits for the
/// game's `quorvel exit N` and gives N.
export async function gamePage(session) {
  const page = (await session.browser.pages())[0] || (await session.browser.newPage());
  await page.setViewport({ ...session.viewport, isMobile: session.touch, hasTouch: session.touch, deviceScaleFactor: 1 });
  const lines = [];
  const errors = [];
  let onExit = null;
  let exitCode = null;
  page.on("console", (m) => {
    const text = m.text();
    lines.push(text);
    if (m.type() === "error") errors.push(text);
    const match = /^quorvel exit (-?\d+)$/.exec(text);
    if (match) {
      exitCode = Number(match[1]);
      if (onExit) onExit(exitCode);
    }
  });
  page.on("pageerror", (e) => errors.push(String(e)));
  page.on("requestfailed", (r) => errors.push(`request failed: ${r.url()} ${r.failure()?.errorText}`));
  return {
    page, lines, errors,
    async open(url) {
      exitCode = null;
      lines.length = 0;
      await page.goto(url, { waitUntil: "load" });
    },
    exit(timeoutMs = 240000) {
      if (exitCode !== null) return Promise.resolve(exitCode);
      return new Promise((ok, fail) => {
        const timer = setTimeout(() => fail(new Error(`no "quorvel exit" line in ${timeoutMs} ms; last lines:\n` +
          lines.slice(-20).join("\n"))), timeoutMs);
        onExit = (code) => { clearTimeout(timer); ok(code); };
      });
    },
    /// Waits until a console line matches `re`; gives the line.
    async waitForLine(re, timeoutMs = 120000) {
      const start = Date.now();
      for (;;) {
        const hit = lines.find((l) => re.test(l));
        if (hit) return hit;
        if (Date.now() - start > timeoutMs) throw new Error(`no line matching ${re}; last lines:\n` + lines.slice(-20).join("\n"));
        await new Promise((r) => setTimeout(r, 100));
      }
    },
  };
}

/// The report JSON object that a `&report` race printed.
export function reportOf(lines) {
  const line = lines.filter((l) => l.startsWith("{")).pop();
  if (!line) throw new Error("no report line");
  return JSON.parse(line);
}
