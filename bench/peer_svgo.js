// SVGO 4 under node: read and write whole documents with no plugins, or with one plugin.
//   node bench/peer_svgo.js DOCS_JSON SECONDS CASE        -> timing (see peer_common.js)
//   node bench/peer_svgo.js --failures DOCS_JSON [CASE]   -> indexes of the documents it refuses
// CASE is optimize_none, or plugin:NAME for SVGO's plugin of that name alone.
'use strict';
const fs = require('fs');
const { cacheRequire, main } = require('./peer_common');

function optimizeWith(plugins) {
  return () => {
    const { optimize } = cacheRequire('svgo');
    return (text) => optimize(text, { plugins }).data;
  };
}

// The named cases, and plugin:NAME for any plugin name.
const CASES = new Proxy({ optimize_none: optimizeWith([]) }, {
  has: (cases, name) => name in cases || name.startsWith('plugin:'),
  get: (cases, name) => cases[name] || optimizeWith([name.slice('plugin:'.length)]),
});

if (process.argv[2] === '--failures') {
  const docs = JSON.parse(fs.readFileSync(process.argv[3], 'utf8'));
  const run = CASES[process.argv[4] || 'optimize_none']();
  const failed = [];
  docs.forEach((doc, index) => {
    try {
      run(doc);
    } catch (error) {
      failed.push(index);
    }
  });
  process.stdout.write(JSON.stringify(failed) + '\n');
} else {
  main(CASES);
}
