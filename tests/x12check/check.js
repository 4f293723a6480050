// Reads claim files with an X12 parser written outside this project and
// checks the envelope: one ISA, GS, ST, SE, GE and IEA, matching control
// numbers, and SE01 equal to the segments from ST to SE.
// usage: node check.js FILE...   (exit 0 when every file passes)
'use strict';
const fs = require('fs');
const { X12Parser } = require('node-x12');

let failed = 0;
for (const file of process.argv.slice(2)) {
  const fail = (msg) => { console.log(`FAIL ${file}: ${msg}`); failed++; };
  try {
    const text = fs.readFileSync(file, 'latin1');
    const ic = new X12Parser(true).parse(text);
    const isa = ic.header, iea = ic.trailer;
    if (ic.functionalGroups.length !== 1) { fail(`${ic.functionalGroups.length} functional groups`); continue; }
    const fg = ic.functionalGroups[0];
    if (fg.transactions.length !== 1) { fail(`${fg.transactions.length} transactions`); continue; }
    const tx = fg.transactions[0];
    const v = (seg, n) => seg.valueOf(n).trim();
    const tags = text.split('~').filter((s) => s.trim() !== '').map((s) => s.split('*')[0].trim());
    for (const t of ['ISA', 'GS', 'ST', 'SE', 'GE', 'IEA']) {
      const n = tags.filter((x) => x === t).length;
      if (n !== 1) fail(`${n} ${t} segments`);
    }
    const fromSTtoSE = tx.segments.length + 2;
    if (Number(v(tx.trailer, 1)) !== fromSTtoSE) fail(`SE01 ${v(tx.trailer, 1)} but ${fromSTtoSE} segments`);
    if (v(isa, 13) !== v(iea, 2)) fail(`ISA13 ${v(isa, 13)} != IEA02 ${v(iea, 2)}`);
    if (v(fg.header, 6) !== v(fg.trailer, 2)) fail(`GS06 ${v(fg.header, 6)} != GE02 ${v(fg.trailer, 2)}`);
    if (v(tx.header, 2) !== v(tx.trailer, 2)) fail(`ST02 ${v(tx.header, 2)} != SE02 ${v(tx.trailer, 2)}`);
    if (Number(v(fg.trailer, 1)) !== 1) fail(`GE01 ${v(fg.trailer, 1)}`);
    if (Number(v(iea, 1)) !== 1) fail(`IEA01 ${v(iea, 1)}`);
  } catch (e) {
    fail(e.message);
  }
}
process.exit(failed ? 1 : 0);
