// SVGO 4 under node: read and write whole documents with no plugins.
//   node bench/peer_svgo.js DOCS_JSON SECONDS optimize_none   -> timing (see peer_common.js)
//   node bench/peer_svgo.js --failures DOCS_JSON              -> indexes of the documents it refuses
'use strict';
const fs = require('fs');
const { cacheRequire, main } = require('./peer_common');

const CASES = {
  optimize_none: () => {
    const { optimize } = cacheRequire('svgo');
    return (text) => optimize(text, { plugins: [] }).data;
  },
};

if (process.argv[2] === '--failures') {
  const docs = JSON.parse(fs.readFileSync(process.argv[3], 'utf8'));
  const run = CASES.optimize_none();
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
