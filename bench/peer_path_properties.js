// svg-path-properties as a measuring peer: parse and total length.
'use strict';
const { cacheRequire, main } = require('./peer_common');

const CASES = {
  path_length: () => {
    const { svgPathProperties } = cacheRequire('svg-path-properties');
    return (d) => [new svgPathProperties(d).getTotalLength()];
  },
};

main(CASES);
