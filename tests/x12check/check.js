// Reads claim files and ERA parts with an X12 parser written outside this
// project and checks the envelope: one interchange, matching control
// numbers, SE01 equal to the segments from ST to SE, GE01 and IEA01 equal
// to the transaction sets and groups held. A claim file holds exactly one
// ISA, GS, ST, SE, GE and IEA; with --era a part may hold several groups
// and transaction sets.
// usage: node check.js [--era] FILE...   (exit 0 when every file passes)
'use strict';
const fs = require('fs');
const { X12Parser } = require('node-x12');

let args = process.argv.slice(2);
const era = args[0] === '--era';
if (era) args = args.slice(1);
let failed = 0;
for (const file of args) {
  const fail = (msg) => { console.log(`FAIL ${file}: ${msg}`); failed++; };
  try {
    const text = fs.readFileSync(file, 'latin1');
    const ic = new X12Parser(true).parse(text);
    const isa = ic.header, iea = ic.trailer;
    const v = (seg, n) => seg.valueOf(n).trim();
    const tags = text.split('~').filter((s) => s.trim() !== '').map((s) => s.split('*')[0].trim());
    if (tags.filter((x) => x === 'ISA').length !== 1) { fail(`${tags.filter((x) => x === 'ISA').length} ISA segments`); continue; }
    if (tags[0] !== 'ISA' || tags[tags.length - 1] !== 'IEA') fail(`starts with ${tags[0]}, ends with ${tags[tags.length - 1]}`);
    if (!era) {
      for (const t of ['ISA', 'GS', 'ST', 'SE', 'GE', 'IEA']) {
        const n = tags.filter((x) => x === t).length;
        if (n !== 1) fail(`${n} ${t} segments`);
      }
    }
    if (ic.functionalGroups.length === 0) fail('no functional group');
    let inTx = 0;
    for (const fg of ic.functionalGroups) {
      if (fg.transactions.length === 0) fail('a group without transaction sets');
      for (const tx of fg.transactions) {
        const fromSTtoSE = tx.segments.length + 2;
        inTx += fromSTtoSE;
        if (Number(v(tx.trailer, 1)) !== fromSTtoSE) fail(`SE01 ${v(tx.trailer, 1)} but ${fromSTtoSE} segments`);
        if (v(tx.header, 2) !== v(tx.trailer, 2)) fail(`ST02 ${v(tx.header, 2)} != SE02 ${v(tx.trailer, 2)}`);
      }
      if (v(fg.header, 6) !== v(fg.trailer, 2)) fail(`GS06 ${v(fg.header, 6)} != GE02 ${v(fg.trailer, 2)}`);
      if (Number(v(fg.trailer, 1)) !== fg.transactions.length) fail(`GE01 ${v(fg.trailer, 1)} for ${fg.transactions.length} transaction sets`);
    }
    // Every segment belongs to a transaction set or the envelope.
    const envelope = 2 + 2 * ic.functionalGroups.length;
    if (inTx + envelope !== tags.length) fail(`${tags.length - inTx - envelope} segments outside any transaction set`);
    if (v(isa, 13) !== v(iea, 2)) fail(`ISA13 ${v(isa, 13)} != IEA02 ${v(iea, 2)}`);
    if (Number(v(iea, 1)) !== ic.functionalGroups.length) fail(`IEA01 ${v(iea, 1)} for ${ic.functionalGroups.length} groups`);
  } catch (e) {
    fail(e.message);
  }
}
process.exit(failed ? 1 : 0);
