// paper.js as a measuring peer (headless: a 1x1 project, items never inserted).
//   node bench/peer_paper.js PATHS_JSON SECONDS CASE...   timing, as every peer script
//   node bench/peer_paper.js --lengths PATHS_JSON          prints the total length of each path
//                                                          as one JSON array (agreement check)
'use strict';
const fs = require('fs');
const { cacheRequire, main } = require('./peer_common');

function loadPaper() {
  const paper = cacheRequire('paper');
  paper.setup(new paper.Size(1, 1));
  paper.settings.insertItems = false;  // keeps the project from growing on every call
  return paper;
}

const CASES = {
  // Parse and total length (all subpaths).
  path_length: () => {
    const paper = loadPaper();
    return (d) => [paper.PathItem.create(d).length];
  },
  // Parse and exact (fill) bounds.
  path_bbox_json: () => {
    const paper = loadPaper();
    return (d) => {
      const b = paper.PathItem.create(d).bounds;
      return [b.x, b.y, b.width, b.height];
    };
  },
};

if (process.argv[2] === '--lengths') {
  const paths = JSON.parse(fs.readFileSync(process.argv[3], 'utf8'));
  const paper = loadPaper();
  process.stdout.write(JSON.stringify(paths.map((d) => paper.PathItem.create(d).length)) + '\n');
} else {
  main(CASES);
}
