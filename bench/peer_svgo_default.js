// The node side of the optimizer benchmark (bench/optimizer_bench.py).
//   node bench/peer_svgo_default.js optimize LIST_JSON OUT_DIR [REPEAT]
//     LIST_JSON: {"files": [path, ...]}. Optimizes each file with SVGO's default preset (one pass),
//     writes the result as OUT_DIR/<index>.svg (nothing for a failure) and prints
//     {"seconds": time of the optimizing alone, "in": bytes, "out": bytes, "failed": count,
//     "grown": files whose output is longer than their input}.
//     With REPEAT, the corpus is optimized that many times and the fastest run's time is kept.
//   node bench/peer_svgo_default.js render JOBS_JSON [--system-fonts] [--from-file-folder]
//     JOBS_JSON: [[input, output, ...], ...] (null for a missing output). Renders each file at
//     512 px wide with resvg and prints, per job, one count per output: the number of pixels whose
//     channels differ from the input's rendering by more than half the intensity (-1 when the
//     sizes differ or the output does not render), or null when the input itself does not render.
//     --system-fonts draws text with the fonts installed on the system (none by default);
//     --from-file-folder resolves relative references (images) from each file's own folder.
'use strict';
const fs = require('fs');
const path = require('path');
const { createRequire } = require('module');

const cacheRequire = createRequire(path.join(__dirname, '.cache', 'optimizer', 'package.json'));

function optimizeAll(listFile, outDir, repeat = '1') {
  const { optimize } = cacheRequire('svgo');
  const { files } = JSON.parse(fs.readFileSync(listFile, 'utf8'));
  const texts = files.map((file) => fs.readFileSync(file, 'utf8'));
  const outputs = new Array(texts.length).fill(null);
  let failed = 0;
  let seconds = Infinity;
  for (let run = 0; run < Math.max(1, Number(repeat)); run++) {
    failed = 0;
    const start = process.hrtime.bigint();
    for (let i = 0; i < texts.length; i++) {
      try {
        outputs[i] = optimize(texts[i], { multipass: false }).data;
      } catch (error) {
        failed++;
      }
    }
    seconds = Math.min(seconds, Number(process.hrtime.bigint() - start) / 1e9);
  }
  let bytesIn = 0;
  let bytesOut = 0;
  let grown = 0;
  for (let i = 0; i < texts.length; i++) {
    if (outputs[i] === null) continue;
    const sizeIn = Buffer.byteLength(texts[i]);
    const sizeOut = Buffer.byteLength(outputs[i]);
    bytesIn += sizeIn;
    bytesOut += sizeOut;
    if (sizeOut > sizeIn) grown++;
    fs.writeFileSync(path.join(outDir, `${i}.svg`), outputs[i]);
  }
  const result = { seconds, in: bytesIn, out: bytesOut, failed, grown };
  process.stdout.write(JSON.stringify(result) + '\n');
}

const renderFlags = new Set();

// Generic family names go to fonts that Debian's fonts-liberation2 and fonts-dejavu install.
const SYSTEM_FONTS = {
  loadSystemFonts: true,
  defaultFontFamily: 'Liberation Serif',
  serifFamily: 'Liberation Serif',
  sansSerifFamily: 'Liberation Sans',
  monospaceFamily: 'Liberation Mono',
  cursiveFamily: 'DejaVu Serif',
  fantasyFamily: 'DejaVu Sans',
};

function renderFile(file) {
  const { Resvg } = cacheRequire('@resvg/resvg-js');
  try {
    const text = fs.readFileSync(file);
    // The renderer reads relative references from the working folder.
    if (renderFlags.has('--from-file-folder')) process.chdir(path.dirname(path.resolve(file)));
    const image = new Resvg(text, {
      fitTo: { mode: 'width', value: 512 },
      font: renderFlags.has('--system-fonts') ? SYSTEM_FONTS : { loadSystemFonts: false },
    }).render();
    return { width: image.width, height: image.height, pixels: image.pixels };
  } catch (error) {
    return null;
  }
}

// Pixels with any channel off by more than half the intensity; -1 for a size change or a
// failure.
function changedPixels(reference, file) {
  if (file === null) return -1;
  const other = renderFile(file);
  if (other === null || other.width !== reference.width || other.height !== reference.height) {
    return -1;
  }
  let count = 0;
  const a = reference.pixels;
  const b = other.pixels;
  for (let i = 0; i < a.length; i += 4) {
    if (Math.abs(a[i] - b[i]) > 127 || Math.abs(a[i + 1] - b[i + 1]) > 127 ||
        Math.abs(a[i + 2] - b[i + 2]) > 127 || Math.abs(a[i + 3] - b[i + 3]) > 127) {
      count++;
    }
  }
  return count;
}

function renderAll(jobsFile, ...flags) {
  for (const flag of flags) renderFlags.add(flag);
  const jobs = JSON.parse(fs.readFileSync(path.resolve(jobsFile), 'utf8'));
  const results = jobs.map(([input, ...outputs]) => {
    const reference = renderFile(input);
    if (reference === null) return null;
    return outputs.map((output) => changedPixels(reference, output));
  });
  process.stdout.write(JSON.stringify(results) + '\n');
}

const [mode, ...args] = process.argv.slice(2);
if (mode === 'optimize') optimizeAll(...args);
else if (mode === 'render') renderAll(...args);
else throw new Error(`unknown mode ${mode}`);
