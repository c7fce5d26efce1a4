// paper.js as an independent measurer of whole SVG documents (headless, items never inserted).
//   node bench/peer_paper_svg.js --lengths FILES_JSON
// prints one JSON array: for each file, the summed length of every path and basic shape (null
// when paper.js fails on it).
//   node bench/peer_paper_svg.js --time FILES_JSON SECONDS
// prints {"seconds": best pass}: one pass imports every file's (parsed, reshaped) document and
// sums its lengths; reading, XML parsing and reshaping are done once before timing.
//
// tarnel's report measures every path and shape element once, wherever it stands, with the
// transforms of its ancestors, and leaves out `use` instances, text and images. The document is
// reshaped to ask paper.js for exactly that: containers that paper.js would hide or instantiate
// (defs, clipPath, mask, symbol, pattern, marker, nested svg) become plain groups keeping their
// transform; use, text, images and paint servers are removed, and so are paint, style, clip and
// mask references. A rect with one corner radius gets the other as SVG does (paper.js would
// leave it 0).
'use strict';
const fs = require('fs');
const { cacheRequire } = require('./peer_common');

const SVG_NS = 'http://www.w3.org/2000/svg';
const TO_GROUP = new Set(['defs', 'clipPath', 'mask', 'symbol', 'pattern', 'marker', 'svg', 'a',
  'switch']);
const DROP = new Set(['use', 'text', 'image', 'foreignObject', 'style', 'script', 'linearGradient',
  'radialGradient', 'filter']);

function reshape(doc) {
  const root = doc.documentElement;
  const fresh = doc.createElementNS(SVG_NS, 'svg');
  let holder = fresh;
  if (root.hasAttribute('transform')) {
    holder = doc.createElementNS(SVG_NS, 'g');
    holder.setAttribute('transform', root.getAttribute('transform'));
    fresh.appendChild(holder);
  }
  while (root.firstChild) holder.appendChild(root.firstChild);
  for (const element of Array.from(fresh.getElementsByTagName('*'))) {
    const name = element.localName;
    if (DROP.has(name)) {
      element.remove();
      continue;
    }
    for (const attribute of ['clip-path', 'mask', 'filter', 'style', 'fill', 'stroke']) {
      element.removeAttribute(attribute);
    }
    if (name === 'rect') {
      if (element.hasAttribute('rx') && !element.hasAttribute('ry')) {
        element.setAttribute('ry', element.getAttribute('rx'));
      } else if (element.hasAttribute('ry') && !element.hasAttribute('rx')) {
        element.setAttribute('rx', element.getAttribute('ry'));
      }
    }
    if (TO_GROUP.has(name)) {
      const group = doc.createElementNS(SVG_NS, 'g');
      if (element.hasAttribute('transform')) {
        group.setAttribute('transform', element.getAttribute('transform'));
      }
      while (element.firstChild) group.appendChild(element.firstChild);
      element.replaceWith(group);
    }
  }
  return fresh;
}

function loadPaper() {
  const paper = cacheRequire('paper');
  paper.setup(new paper.Size(1, 1));
  paper.settings.insertItems = false;
  return paper;
}

function parseFile(parser, file) {
  return reshape(parser.parseFromString(fs.readFileSync(file, 'utf8'), 'image/svg+xml'));
}

// The summed length of the document's paths, clip masks left out.
function documentLength(paper, root) {
  const item = paper.project.importSVG(root, { expandShapes: true, insert: false });
  let total = 0;
  for (const path of item.getItems({ class: paper.Path })) {
    if (!path.clipMask) total += path.length;
  }
  return total;
}

function main() {
  const [mode, listing, seconds] = process.argv.slice(2);
  const files = JSON.parse(fs.readFileSync(listing, 'utf8'));
  const paper = loadPaper();
  const { JSDOM } = cacheRequire('jsdom');
  const parser = new (new JSDOM('').window.DOMParser)();
  if (mode === '--lengths') {
    const lengths = files.map((file) => {
      try {
        return documentLength(paper, parseFile(parser, file));
      } catch (e) {
        return null;
      }
    });
    process.stdout.write(JSON.stringify(lengths) + '\n');
    return;
  }
  const roots = [];
  for (const file of files) {
    const root = parseFile(parser, file);
    try {
      documentLength(paper, root);
      roots.push(root);
    } catch (e) {
      // Documents paper.js cannot import are left out of the timing.
    }
  }
  let best = Infinity;
  let total = 0;
  for (let pass = 0; pass < 3 || total < Number(seconds); pass++) {
    const start = process.hrtime.bigint();
    for (const root of roots) documentLength(paper, root);
    const elapsed = Number(process.hrtime.bigint() - start) / 1e9;
    best = Math.min(best, elapsed);
    total += elapsed;
  }
  process.stdout.write(JSON.stringify({ seconds: best, files: roots.length }) + '\n');
}

main();
