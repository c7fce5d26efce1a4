// Shared timing loop of the node peers. A peer script calls main(CASES), where CASES maps a case
// name to a factory that returns a function of one path-data string.
//   node bench/peer_X.js PATHS_JSON SECONDS CASE...
// prints one JSON object: case name -> {"seconds": best time of one pass over all paths}.
'use strict';
const fs = require('fs');
const path = require('path');
const { createRequire } = require('module');

// Loads a package from bench/.cache/node_modules.
const cacheRequire = createRequire(path.join(__dirname, '.cache', 'package.json'));

// Passes over the whole list until `seconds` have gone by (at least 3); the best pass counts.
function measure(run, paths, seconds) {
  let sink = 0;
  for (const d of paths) sink += run(d).length;  // warm-up, and the JIT sees real data
  let best = Infinity;
  let total = 0;
  for (let pass = 0; pass < 3 || total < seconds; pass++) {
    const start = process.hrtime.bigint();
    for (const d of paths) sink += run(d).length;
    const elapsed = Number(process.hrtime.bigint() - start) / 1e9;
    best = Math.min(best, elapsed);
    total += elapsed;
  }
  return { seconds: best, sink };
}

function main(cases) {
  const [pathsFile, seconds, ...names] = process.argv.slice(2);
  const paths = JSON.parse(fs.readFileSync(pathsFile, 'utf8'));
  const results = {};
  for (const name of names) {
    if (!(name in cases)) throw new Error(`unknown case ${name}`);
    const { seconds: best } = measure(cases[name](), paths, Number(seconds));
    results[name] = { seconds: best };
  }
  process.stdout.write(JSON.stringify(results) + '\n');
}

module.exports = { cacheRequire, main };
