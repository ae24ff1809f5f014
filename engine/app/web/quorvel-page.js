// The page around the game: reads the address's options into the game's command line, keeps the
// saved progress in the browser's IndexedDB, unlocks sound on the first touch or key, and prints
// `quorvel exit N` when the game ends the way a desktop run would exit.
//
// Options (query parameters): server=ws://HOST:PORT, ads=SETTINGS, script=URL (an input script),
// race=quick,MAP,MODE, race=level,L or race=online (with laps=N) (with autopilot and report), seed=N,
// quality=Q (the graphics level, saved as the settings screen does), headless, touch,
// prefs=NAME (another saved-progress file), command=prefs,list (print the saved keys), and the
// desktop's frames, dt, scene, clock, no-ads.
"use strict";

(function () {
  const query = new URLSearchParams(location.search);
  const notice = document.getElementById("notice");
  const loading = document.getElementById("loading");
  const saveDir = "/save";
  const scriptPath = "/tmp/input-script.txt";

  function showNotice(text) {
    notice.textContent = text;
    notice.style.display = "block";
  }

  // The game's command line, from the address. Values go in as separate arguments, never through a
  // shell or a string that is parsed again.
  function gameArguments() {
    const args = [];
    // command=prefs,list runs one of the game's tools (here: the saved keys) instead of the game.
    const command = query.get("command");
    if (command === "prefs,list") args.push("prefs", "list");
    const race = query.get("race");
    if (race !== null) {
      const parts = race.split(",");
      if (parts[0] === "quick" && parts.length === 3) args.push("race", "--quick", parts[1], parts[2]);
      else if (parts[0] === "level" && parts.length === 2) args.push("race", "--level", parts[1]);
      else if (parts[0] === "online") args.push("race", "--online");
      else args.push("race", "--bad-race-option=" + race); // the game says what is wrong and exits 2
      if (parts[0] === "online" && query.has("laps")) args.push("--laps", query.get("laps"));
      if (query.has("autopilot")) args.push("--autopilot");
      if (query.has("report")) args.push("--report");
    } else if (query.has("autopilot")) {
      args.push("--autopilot");
    }
    if (query.has("headless")) args.push("--headless");
    for (const name of ["seed", "ads", "server", "quality", "frames", "dt", "scene", "clock"]) {
      const v = query.get(name);
      if (v !== null) args.push("--" + name, v);
    }
    if (query.has("no-ads")) args.push("--no-ads");
    const touch = query.has("touch") || (navigator.maxTouchPoints || 0) > 0;
    if (touch) args.push("--touch");
    if (query.has("script")) args.push("--input-script", scriptPath);
    args.push("--prefs", saveDir + "/" + (query.get("prefs") || "prefs") + ".db");
    return args;
  }

  // Saved progress: IndexedDB behind /save. A browser that refuses it (private mode, no quota) keeps
  // progress in memory for this visit, and says so.
  let storeRefused = false;
  let flushing = false;
  let flushAgain = false;
  let failures = 0;
  let onSaved = [];
  // Runs `fn` once every write so far has reached IndexedDB (or the browser refused it).
  function whenSaved(fn) {
    if (!flushing && !flushAgain) fn();
    else onSaved.push(fn);
  }
  function savedAll() {
    const waiting = onSaved;
    onSaved = [];
    for (const fn of waiting) fn();
  }
  function refuse(why) {
    storeRefused = true;
    showNotice("This browser does not keep saved progress: it lasts until the page is closed.");
    console.warn("quorvel: saved progress stays in memory: " + why);
  }
  function flushSaves() {
    if (storeRefused) return;
    if (flushing) { flushAgain = true; return; }
    flushing = true;
    FS.syncfs(false, function (err) {
      flushing = false;
      if (err) {
        // Once more before giving up: a refusal (private mode, no quota) fails again.
        if (++failures >= 2) { refuse(err); return savedAll(); }
        flushAgain = true;
      } else {
        failures = 0;
      }
      if (flushAgain) { flushAgain = false; flushSaves(); }
      else savedAll();
    });
  }

  function mountSaves() {
    FS.mkdirTree(saveDir);
    try {
      if (typeof indexedDB === "undefined" || indexedDB === null) throw new Error("no IndexedDB");
      FS.mount(IDBFS, {}, saveDir);
    } catch (e) {
      return refuse(e);
    }
    Module.addRunDependency("saves");
    FS.syncfs(true, function (err) {
      if (err) refuse(err);
      Module.removeRunDependency("saves");
    });
  }

  function fetchScript() {
    const url = query.get("script");
    if (url === null) return;
    Module.addRunDependency("script");
    fetch(url).then(function (r) {
      if (!r.ok) throw new Error("HTTP " + r.status);
      return r.text();
    }).then(function (text) {
      FS.mkdirTree("/tmp");
      FS.writeFile(scriptPath, text);
    }).catch(function (e) {
      // The game then reports the missing file and exits 2, as on the desktop.
      console.warn("quorvel: cannot load the input script " + url + ": " + e);
    }).finally(function () {
      Module.removeRunDependency("script");
    });
  }

  // Browsers start sound suspended until the player touches or types.
  function unlockSound() {
    const al = typeof AL !== "undefined" ? AL : null;
    if (al && al.contexts) {
      for (const id in al.contexts) {
        const c = al.contexts[id];
        if (c && c.audioCtx && c.audioCtx.state === "suspended") c.audioCtx.resume();
      }
    }
  }
  for (const type of ["pointerdown", "touchstart", "keydown"]) {
    window.addEventListener(type, unlockSound, { capture: true, passive: true });
  }

  // The browser's Back is the game's back key (Escape): the page keeps one history entry of its own to
  // go back from, and puts it back each time.
  history.pushState({ quorvel: true }, "");
  window.addEventListener("popstate", function () {
    history.pushState({ quorvel: true }, "");
    for (const type of ["keydown", "keyup"]) {
      window.dispatchEvent(new KeyboardEvent(type, { key: "Escape", code: "Escape", bubbles: true }));
    }
  });

  // On a phone, the first touch asks for the whole screen in landscape, where the browser allows it
  // (it needs a gesture, and some browsers refuse either: the game then plays in the page as it is).
  let askedScreen = false;
  window.addEventListener("touchend", function () {
    // An automated browser (the tests) keeps the window it was given.
    if (askedScreen || navigator.webdriver || !document.documentElement.requestFullscreen) return;
    askedScreen = true;
    document.documentElement.requestFullscreen({ navigationUI: "hide" }).then(function () {
      if (screen.orientation && screen.orientation.lock) return screen.orientation.lock("landscape");
    }).catch(function () {});
  }, { passive: true });

  // Text from an on-screen keyboard: while the game takes text, a hidden field holds the focus (a
  // phone then shows its keyboard; some browsers only allow that inside a tap, so a tap focuses it
  // again). A hardware keyboard's keys reach the game directly; what on-screen keyboards type
  // (reported with key code 229) is handed over from the field.
  const textEntry = document.getElementById("textentry");
  let takingText = false;
  let virtualKey = false;
  function focusTextEntry() {
    if (takingText && document.activeElement !== textEntry) textEntry.focus({ preventScroll: true });
  }
  window.addEventListener("touchend", focusTextEntry, { passive: true });
  textEntry.addEventListener("keydown", function (e) { virtualKey = e.keyCode === 229 || e.key === "Unidentified"; });
  textEntry.addEventListener("input", function (e) {
    if (virtualKey || e.isComposing || !e.inputType || e.inputType === "insertCompositionText" || e.inputType === "insertReplacementText") {
      if (e.inputType === "deleteContentBackward") Module.ccall("quorvel_erase_text", null, [], []);
      else if (e.data) Module.ccall("quorvel_enter_text", null, ["string"], [e.data]);
    }
    virtualKey = false;
    textEntry.value = "";
  });

  // The game's log: errors as console errors, warnings as warnings, the rest as plain lines.
  function printErr(text) {
    const line = text.replace(/\x1b\[[0-9;]*m/g, "");
    if (/\] \[(error|critical)\] /.test(line)) console.error(line);
    else if (/\] \[warning\] /.test(line)) console.warn(line);
    else console.log(line);
  }

  // The end of a run is announced once its last saves are in IndexedDB: whoever reloads or closes the
  // page on that line finds everything the game acknowledged.
  let exited = false;
  function exitLine(code) {
    if (exited) return;
    exited = true;
    whenSaved(function () {
      console.log("quorvel exit " + code);
      document.title = "Quorvel Racer (exit " + code + ")";
    });
  }

  const canvas = document.getElementById("canvas");
  canvas.addEventListener("webglcontextlost", function (e) {
    e.preventDefault();
    showNotice("The graphics context was lost: reload the page.");
  });

  window.Module = {
    canvas: canvas,
    arguments: gameArguments(),
    preRun: [mountSaves, fetchScript],
    print: function (text) { console.log(text); },
    printErr: printErr,
    onRuntimeInitialized: function () { loading.style.display = "none"; },
    onExit: exitLine,
    // main starts from here, so that a main that returns (a tool, a bad option) is heard too.
    postRun: [function () {
      const code = Module.callMain(Module.arguments);
      // A main that handed its loop to the page has not ended: the loop's end says `quorvel exit`.
      const looping = typeof Browser !== "undefined" && Browser.mainLoop && Browser.mainLoop.func;
      if (typeof code === "number" && !looping) exitLine(code);
    }],
    onAbort: function (what) {
      console.error("quorvel: the game stopped: " + what);
      exitLine(134);
    },
    // Called by the input layer when the game starts and stops taking text.
    quorvelTextInput: function (on) {
      takingText = on;
      if (on) focusTextEntry();
      else if (document.activeElement === textEntry) textEntry.blur();
    },
    // Called by the saved-progress store after each write it acknowledges.
    quorvelFlushSaves: flushSaves,
    quorvelStoreRefused: function () { return storeRefused; },
  };
})();
