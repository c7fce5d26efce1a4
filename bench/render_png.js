// The renderer of the centerline quality benchmark (bench/bench_center.py).
//   node bench/render_png.js JOBS_JSON
//     JOBS_JSON: [[svg_file, png_file, width], ...]. Renders each SVG with resvg at the given
//     width and writes the PNG; prints a JSON list with, per job, true when it rendered.
'use strict';
const fs = require('fs');
const path = require('path');
const { createRequire } = require('module');

const cacheRequire = createRequire(path.join(__dirname, '.cache', 'center-npm', 'package.json'));
const { Resvg } = cacheRequire('@resvg/resvg-js');

const jobs = JSON.parse(fs.readFileSync(process.argv[2], 'utf8'));
const done = jobs.map(([svgFile, pngFile, width]) => {
  try {
    const image = new Resvg(fs.readFileSync(svgFile), {
      fitTo: { mode: 'width', value: width },
      font: { loadSystemFonts: false },
    }).render();
    fs.writeFileSync(pngFile, image.asPng());
    return true;
  } catch (error) {
    return false;
  }
});
process.stdout.write(JSON.stringify(done) + '\n');
