// Parses an X12 file with the streaming parser x12-parser (parse only: every
// segment is produced and counted, nothing is kept) and prints the count.
// Usage: node parse.js FILE
'use strict';
const { createReadStream } = require('node:fs');
const { X12parser } = require('x12-parser');

const parser = new X12parser();
let segments = 0;
const fail = (err) => {
  console.error(err);
  process.exit(1);
};
parser.on('error', fail);
const input = createReadStream(process.argv[2]);
input.on('error', fail);
input.pipe(parser)
  .on('data', () => { segments += 1; })
  .on('end', () => { console.log(segments); });
