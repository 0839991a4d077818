// The page's side of the browser build, run before the game's main (the build puts it at the head
// of vorna-korvel.js). It mounts the persistent folder /vk (IndexedDB) and reads it back, fetches
// the table blobs the game will extract from when its resources are not in place yet, writes /vk
// back to IndexedDB soon after every change and when the page is hidden or left, tells the
// canvas about a changed pixel ratio, and leaves touches the browser made uncancelable alone.
Module.canvas = document.getElementById("canvas");
Module.print = function (text) { console.log(text); };
Module.printErr = function (text) { console.warn(text); };
Module.vkDrawnFrames = 0;

(function () {
  var persistTimer = null, persisting = false, persistAgain = false, fetchedTables = false;

  // The pixel height the game's frame will have, and the picture set the game picks for it.
  function pictureSet() {
    var canvas = Module.canvas;
    var h = Math.round((canvas.clientHeight || window.innerHeight) * (window.devicePixelRatio || 1));
    return h > 768 ? "res2048" : h > 320 ? "res1024" : "res480";
  }

  function exists(path) {
    try { FS.stat(path); return true; } catch (e) { return false; }
  }

  function readText(path) {
    try { return FS.readFile(path, { encoding: "utf8" }); } catch (e) { return null; }
  }

  var keptWaiters = [];
  function persistNow() {
    if (persistTimer !== null) { clearTimeout(persistTimer); persistTimer = null; }
    if (persisting) { persistAgain = true; return; }
    persisting = true;
    FS.syncfs(false, function (err) {
      persisting = false;
      if (err) console.warn("the game's files could not be kept: " + err);
      if (persistAgain) { persistAgain = false; persistNow(); return; }
      if (persistTimer === null) keptWaiters.splice(0).forEach(function (done) { done(); });
    });
  }
  // Resolves once every change so far is in IndexedDB.
  Module.vkKept = function () {
    if (!persisting && persistTimer === null) return Promise.resolve();
    return new Promise(function (done) { keptWaiters.push(done); });
  };
  // After the current frame: a transaction's writes all land in one sync.
  Module.vkPersist = function () {
    if (persistTimer === null) persistTimer = setTimeout(persistNow, 0);
  };

  // Every change under /vk is written back soon.
  function watchWrites() {
    ["write", "unlink", "rename", "truncate", "ftruncate", "rmdir", "mkdir"].forEach(function (name) {
      var original = FS[name];
      FS[name] = function (first) {
        var result = original.apply(this, arguments);
        var path = typeof first === "string" ? first : first && first.path;
        if (typeof first === "number") path = "/vk/";  // ftruncate takes a descriptor
        if (path && String(path).indexOf("/vk/") === 0) Module.vkPersist();
        return result;
      };
    });
  }

  function fetchTables() {
    var set = pictureSet();
    var marker = "/vk/cache/Resources/" + set + "/dot.png";
    if (exists(marker) && readText("/vk/cache/Resources/.site") === vkSiteVersion) return;
    fetchedTables = true;
    [set + ".b64", "snds.b64", "fonts.b64"].forEach(function (file) {
      var dep = "vk-table-" + file;
      addRunDependency(dep);
      fetch(file).then(function (response) {
        if (!response.ok) throw new Error(file + ": " + response.status);
        // Kept with this version's files, for a visit without network before the resources
        // are stored (the service worker keeps the rest; on a first visit it is not there yet).
        if (window.caches) {
          var copy = response.clone();
          caches.open("vorna-korvel-" + vkSiteVersion).then(function (cache) {
            return cache.put(file, copy);
          }).catch(function () {});
        }
        return response.arrayBuffer();
      }).then(function (buffer) {
        FS.writeFile("/vk-tables/" + file, new Uint8Array(buffer));
      }).catch(function (e) {
        console.warn("table not fetched ahead: " + e);
      }).then(function () { removeRunDependency(dep); });
    });
  }

  // A table the game asks for that was not fetched ahead (a repair, a changed bucket).
  Module.vkFetchTableNow = function (file) {
    try {
      var request = new XMLHttpRequest();
      request.open("GET", file, false);
      request.send();
      if (request.status !== 200) return 0;
      FS.writeFile("/vk-tables/" + file, request.responseText);
      return 1;
    } catch (e) {
      console.warn("table " + file + " not fetched: " + e);
      return 0;
    }
  };

  // The menu is on screen: the extraction, if any, is done. Its files are this version's.
  Module.vkFirstMenuFrame = function () {
    if (fetchedTables) {
      try { FS.writeFile("/vk/cache/Resources/.site", vkSiteVersion); } catch (e) {}
    }
    Module.vkPersist();
    Module.vkMenuShown = performance.now();
  };

  Module.preRun = (Module.preRun || []).concat(function () {
    FS.mkdir("/vk");
    FS.mkdir("/vk-tables");
    FS.mount(IDBFS, {}, "/vk");
    addRunDependency("vk-idbfs");
    FS.syncfs(true, function (err) {
      if (err) console.warn("the game's kept files could not be read: " + err);
      watchWrites();
      fetchTables();
      removeRunDependency("vk-idbfs");
    });
  });

  // Hidden or left: the last changes are kept now (a phone may end the tab without warning).
  document.addEventListener("visibilitychange", function () {
    if (document.visibilityState === "hidden" && Module.calledRun) persistNow();
  });
  window.addEventListener("pagehide", function () { if (Module.calledRun) persistNow(); });

  // A changed pixel ratio (another screen, zoom) sizes the canvas again as a resize does.
  function watchPixelRatio() {
    if (!window.matchMedia) return;
    var query = window.matchMedia("(resolution: " + (window.devicePixelRatio || 1) + "dppx)");
    var onChange = function () {
      window.dispatchEvent(new Event("resize"));
      watchPixelRatio();
    };
    if (query.addEventListener) query.addEventListener("change", onChange, { once: true });
  }
  watchPixelRatio();
  window.addEventListener("orientationchange", function () {
    setTimeout(function () { window.dispatchEvent(new Event("resize")); }, 100);
  });

  // The canvas's touch handlers ask the browser to cancel every touch they take (no scrolling, no
  // emulated mouse). A touch the browser has already made uncancelable (Chromium may, now and then,
  // on a busy page) cannot be cancelled: the touch still reaches the game, but asking writes an
  // error in the console. Such a touch is not asked.
  if (window.TouchEvent) {
    TouchEvent.prototype.preventDefault = function () {
      if (this.cancelable) Event.prototype.preventDefault.call(this);
    };
  }
})();
