// The page's side of the engine and of the host. Engine.call sends one JSON request to the
// engine built to WebAssembly (engine.js) and returns its answer; every rule the page shows
// is the engine's. Host is what holds the file: the varnel edit server (read, save, build,
// test) or, in the playground, the browser alone (open from disk, download, the address).
"use strict";

var Engine = (function () {
  var module = null;
  function start() {
    return VarnelEngine().then(function (m) { module = m; });
  }
  function call(request) {
    var json = JSON.stringify(request);
    var size = module.lengthBytesUTF8(json) + 1;
    var at = module._malloc(size);
    module.stringToUTF8(json, at, size);
    var answer = module._varnel_request(at);
    module._free(at);
    return JSON.parse(module.UTF8ToString(answer));
  }
  return {start: start, call: call};
})();

// The varnel edit server: its paths are relative to the page, which the token begins.
var ServerHost = {
  server: true,
  post: function (path, body) {
    return fetch(path, {method: "POST", headers: {"Content-Type": "application/json"},
                        body: JSON.stringify(body)}).then(function (r) { return r.json(); });
  },
  project: function () {
    return fetch("api/project").then(function (r) { return r.json(); });
  },
  save: function (name, text) { return this.post("api/save", {text: text}); },
  build: function (what) { return this.post("api/build", {what: what}); },
  saveTest: function (name, csv) { return this.post("api/test", {name: name, csv: csv}); },
  // The online view: a poll of the controller, and a force or release on it.
  online: function () {
    return fetch("api/online").then(function (r) { return r.json(); });
  },
  onlineWrite: function (what, body) { return this.post("api/online/" + what, body); }
};

// The playground: the program travels in the address, compressed (deflate, then base64url).
var PlaygroundHost = {
  server: false,
  download: function (name, text, type) {
    var link = document.createElement("a");
    link.href = URL.createObjectURL(new Blob([text], {type: type}));
    link.download = name;
    document.body.appendChild(link);
    link.click();
    link.remove();
    setTimeout(function () { URL.revokeObjectURL(link.href); }, 1000);
    return Promise.resolve({ok: true, message: "downloaded " + name});
  },
  save: function (name, text) { return this.download(name, text, "text/plain"); },
  saveTest: function (name, csv) {
    return this.download(name, csv, "text/csv").then(function (r) {
      r.output = "Run it with: varnel test PROJECT.ld " + name;
      return r;
    });
  },
  pack: function (text) {
    var stream = new Blob([text]).stream().pipeThrough(new CompressionStream("deflate-raw"));
    return new Response(stream).arrayBuffer().then(function (buffer) {
      var bytes = new Uint8Array(buffer), binary = "";
      for (var i = 0; i < bytes.length; i++) binary += String.fromCharCode(bytes[i]);
      return btoa(binary).replace(/\+/g, "-").replace(/\//g, "_").replace(/=+$/, "");
    });
  },
  unpack: function (packed) {
    var binary = atob(packed.replace(/-/g, "+").replace(/_/g, "/"));
    var bytes = Uint8Array.from(binary, function (c) { return c.charCodeAt(0); });
    var stream = new Blob([bytes]).stream().pipeThrough(new DecompressionStream("deflate-raw"));
    return new Response(stream).text();
  },
  // A name and text in the address: #name=motor.ld&p=PACKED.
  project: function () {
    var hash = new URLSearchParams(location.hash.slice(1));
    var name = hash.get("name") || "project.ld", packed = hash.get("p");
    if (!packed) return Promise.resolve({ok: true, name: name, text: ""});
    return this.unpack(packed).then(function (text) { return {ok: true, name: name, text: text}; },
                                     function () { return {ok: false, error: "the address holds no program"}; });
  },
  remember: function (name, text) {
    return this.pack(text).then(function (packed) {
      history.replaceState(null, "", "#name=" + encodeURIComponent(name) + "&p=" + packed);
    });
  },
  // An example's text from examples.js, whose strings hold the file's bytes.
  example: function (i) {
    var e = window.VARNEL_EXAMPLES[i];
    var bytes = Uint8Array.from(e.text, function (c) { return c.charCodeAt(0); });
    return {name: e.name, text: new TextDecoder().decode(bytes)};
  }
};
