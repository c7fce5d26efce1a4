// Renders documents with resvg and counts inked pixels outside a region: reads one JSON object a
// line on standard input, {"id", "canvases": [{"svg", "width", "region": [x0, y0, x1, y1]}]},
// renders each canvas at the given width and writes {"id", "outside", "failed"} a line: the
// pixels with any alpha outside the region (pixels of the region's rim, one pixel wide, do not
// count), summed over the canvases. Used by fit_render.py.
'use strict';
const path = require('path');
const readline = require('readline');
const modules = path.resolve(process.argv[2]);
const { Resvg } = require(path.join(modules, '@resvg', 'resvg-js'));

function outsideInk(canvas) {
  // Loading the system fonts for every document costs more than rendering it: only text needs them.
  const font = { loadSystemFonts: canvas.svg.includes('<text') };
  const image = new Resvg(canvas.svg, { fitTo: { mode: 'width', value: canvas.width }, font }).render();
  const { width, height } = image;
  const pixels = image.pixels;
  const [x0, y0, x1, y1] = canvas.region;
  const left = Math.floor(x0) - 1;
  const top = Math.floor(y0) - 1;
  const right = Math.ceil(x1) + 1;
  const bottom = Math.ceil(y1) + 1;
  let count = 0;
  for (let y = 0; y < height; y++) {
    for (let x = 0; x < width; x++) {
      if (x >= left && x < right && y >= top && y < bottom) continue;
      if (pixels[4 * (y * width + x) + 3] !== 0) count++;
    }
  }
  return count;
}

const lines = readline.createInterface({ input: process.stdin, crlfDelay: Infinity });
lines.on('line', (line) => {
  const job = JSON.parse(line);
  let outside = 0;
  let failed = null;
  try {
    for (const canvas of job.canvases) outside += outsideInk(canvas);
  } catch (error) {
    failed = String(error).slice(0, 200);
  }
  process.stdout.write(JSON.stringify({ id: job.id, outside, failed }) + '\n');
});
