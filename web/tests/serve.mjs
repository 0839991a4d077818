// A static server for the built site, on 127.0.0.1 only, as a web server in front of the game
// would be set up: the gzip copy of a file is sent when the browser accepts it, every response
// carries its type, and the service worker is never cached by HTTP. It counts the bytes it sends
// per path (the tests and the measurements read them).
//
//   node serve.mjs SITE [PORT]     serves until stopped (PORT 0 or none: a free port); prints the
//                                  address on its first line
//   import { serveSite } from "./serve.mjs"; const server = await serveSite(dir);
import { createServer } from "node:http";
import { readFile, stat } from "node:fs/promises";
import { extname, join, normalize, resolve, sep } from "node:path";
import { fileURLToPath } from "node:url";

const TYPES = {
  ".html": "text/html; charset=utf-8",
  ".js": "text/javascript; charset=utf-8",
  ".mjs": "text/javascript; charset=utf-8",
  ".wasm": "application/wasm",
  ".webmanifest": "application/manifest+json",
  ".json": "application/json",
  ".png": "image/png",
  ".b64": "text/plain; charset=us-ascii",
  ".txt": "text/plain; charset=utf-8",
};

async function isFile(path) {
  try {
    return (await stat(path)).isFile();
  } catch {
    return false;
  }
}

export async function serveSite(root, port = 0) {
  const base = resolve(root);
  const sent = new Map();  // path -> bytes on the wire
  const server = createServer(async (req, res) => {
    try {
      const url = new URL(req.url, "http://127.0.0.1");
      let path = decodeURIComponent(url.pathname);
      if (path.endsWith("/")) path += "index.html";
      const file = normalize(join(base, path));
      if (file !== base && !file.startsWith(base + sep)) {
        res.writeHead(403).end();
        return;
      }
      if (!(await isFile(file))) {
        res.writeHead(404, { "Content-Type": "text/plain" }).end("not found");
        return;
      }
      const headers = {
        "Content-Type": TYPES[extname(file)] || "application/octet-stream",
        "Cache-Control": path.endsWith("sw.js") ? "no-cache" : "no-cache",
        "Vary": "Accept-Encoding",
      };
      let body;
      if (/\bgzip\b/.test(req.headers["accept-encoding"] || "") && (await isFile(file + ".gz"))) {
        body = await readFile(file + ".gz");
        headers["Content-Encoding"] = "gzip";
      } else {
        body = await readFile(file);
      }
      headers["Content-Length"] = body.length;
      res.writeHead(200, headers);
      res.end(req.method === "HEAD" ? undefined : body);
      if (req.method !== "HEAD") sent.set(path, (sent.get(path) || 0) + body.length);
    } catch (e) {
      res.writeHead(500).end(String(e));
    }
  });
  await new Promise((ok, fail) => {
    server.once("error", fail);
    server.listen(port, "127.0.0.1", ok);
  });
  const address = `http://127.0.0.1:${server.address().port}/`;
  return {
    url: address,
    sent,
    resetCounts: () => sent.clear(),
    close: () => new Promise((ok) => { server.closeAllConnections?.(); server.close(ok); }),
  };
}

if (process.argv[1] && resolve(process.argv[1]) === fileURLToPath(import.meta.url)) {
  const [root, port] = process.argv.slice(2);
  if (!root) {
    console.error("usage: node serve.mjs SITE [PORT]");
    process.exit(2);
  }
  const server = await serveSite(root, Number(port || 0));
  console.log(`serving ${resolve(root)} at ${server.url} (Ctrl+C stops)`);
}
