// svgpath as the comparison peer: each case does the same work as the tarnel case of the same
// name (parse, convert, round to 4 decimals, write text).
'use strict';
const { cacheRequire, main } = require('./peer_common');

const CASES = {
  path_to_absolute: () => {
    const svgpath = cacheRequire('svgpath');
    return (d) => svgpath(d).abs().round(4).toString();
  },
  path_to_relative: () => {
    const svgpath = cacheRequire('svgpath');
    return (d) => svgpath(d).rel().round(4).toString();
  },
  // Keeps arcs as arcs under the matrix; tarnel writes them as cubics.
  transform_path: () => {
    const svgpath = cacheRequire('svgpath');
    return (d) => svgpath(d).matrix([0.8, 0.6, -0.6, 0.8, 12.5, -3.25]).abs().round(4).toString();
  },
  // Converts only arcs; tarnel also turns lines and quadratics into cubics.
  path_to_cubics: () => {
    const svgpath = cacheRequire('svgpath');
    return (d) => svgpath(d).unarc().abs().round(4).toString();
  },
};

main(CASES);
