// paper.js as an independent measurer of whole SVG documents (headless, items never inserted).
//   node bench/peer_paper_svg.js --lengths FILES_JSON
// prints one JSON array: for each file, the summed length of every path and basic shape (null
// when paper.js fails on it).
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

function main() {
  const files = JSON.parse(fs.readFileSync(process.argv[3], 'utf8'));
  const paper = cacheRequire('paper');
  const { JSDOM } = cacheRequire('jsdom');
  paper.setup(new paper.Size(1, 1));
  paper.settings.insertItems = false;
  const parser = new (new JSDOM('').window.DOMParser)();
  const lengths = files.map((file) => {
    try {
      const doc = parser.parseFromString(fs.readFileSync(file, 'utf8'), 'image/svg+xml');
      const item = paper.project.importSVG(reshape(doc), { expandShapes: true, insert: false });
      let total = 0;
      for (const path of item.getItems({ class: paper.Path })) {
        if (!path.clipMask) total += path.length;
      }
      return total;
    } catch (e) {
      return null;
    }
  });
  process.stdout.write(JSON.stringify(lengths) + '\n');
}

if (process.argv[2] === '--lengths') main();
