// Peak memory of svgpath under node for one call on one input, per input byte, measured as
// bench/memory.py measures tarnel: the growth of the peak resident set over the mark taken
// after the input was built.
//   node bench/peer_memory.js abs|rel '[prefix, unit, size]'
'use strict';
const fs = require('fs');
const { cacheRequire } = require('./peer_common');

function status(field) {
  const line = fs.readFileSync('/proc/self/status', 'utf8').split('\n').find((l) => l.startsWith(field));
  return Number(line.split(/\s+/)[1]) * 1024;
}

const [form, spec] = process.argv.slice(2);
const [prefix, unit, size] = JSON.parse(spec);
const svgpath = cacheRequire('svgpath');
const d = prefix + unit.repeat(Math.floor((size - prefix.length) / unit.length));
const before = status('VmRSS:');
const path = svgpath(d);
const text = (form === 'abs' ? path.abs() : path.rel()).round(4).toString();
const peak = status('VmHWM:');
// The result stays alive until the peak is read, as the Python side keeps its result.
process.stdout.write(`${Math.max(peak - before, 0) / Buffer.byteLength(d)} ${text.length}\n`);
