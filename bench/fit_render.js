// Renders documents with resvg and counts inked pixels outside a region: reads one JSON object a
// line on standard input, {"id", "canvases": [{"svg", "width", "region": [x0, y0, x1, y1]}]},
// renders each canvas at the given width and writes {"id", "outside", "room", "failed"} a line:
// the pixels with any alpha outside the region (pixels of the region's rim, one pixel wide, do
// not count), summed over the canvases, and on the first canvas the largest gap between a side
// of the region and the ink inside it, in pixels. Used by fit_render.py.
'use strict';
const path = require('path');
const readline = require('readline');
const modules = path.resolve(process.argv[2]);
const { Resvg } = require(path.join(modules, '@resvg', 'resvg-js'));

// Draws one canvas; returns the inked pixels outside the region and the room left between the
// region and the ink's box (the largest gap on any side, in pixels; null without ink inside).
function inkAround(canvas) {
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
  let outside = 0;
  let inkLeft = Infinity, inkTop = Infinity, inkRight = -Infinity, inkBottom = -Infinity;
  for (let y = 0; y < height; y++) {
    for (let x = 0; x < width; x++) {
      if (pixels[4 * (y * width + x) + 3] === 0) continue;
      if (x >= left && x < right && y >= top && y < bottom) {
        inkLeft = Math.min(inkLeft, x);
        inkTop = Math.min(inkTop, y);
        inkRight = Math.max(inkRight, x + 1);
        inkBottom = Math.max(inkBottom, y + 1);
      } else {
        outside++;
      }
    }
  }
  const room = inkLeft === Infinity ? null
    : Math.max(inkLeft - x0, inkTop - y0, x1 - inkRight, y1 - inkBottom, 0);
  return { outside, room };
}

const lines = readline.createInterface({ input: process.stdin, crlfDelay: Infinity });
lines.on('line', (line) => {
  const job = JSON.parse(line);
  let outside = 0;
  let room = null;
  let failed = null;
  try {
    for (const [i, canvas] of job.canvases.entries()) {
      const found = inkAround(canvas);
      outside += found.outside;
      if (i === 0) room = found.room;
    }
  } catch (error) {
    failed = String(error).slice(0, 200);
  }
  process.stdout.write(JSON.stringify({ id: job.id, outside, room, failed }) + '\n');
});
