// Runs the Khronos glTF validator over the given GLB files; exits 1 when any of them has an error (or, after
// --strict, a warning).
'use strict';
const fs = require('fs');
const path = require('path');
const validator = require('gltf-validator');

async function main(args) {
  const strict = args[0] === '--strict';
  const files = strict ? args.slice(1) : args;
  if (files.length === 0) {
    console.error('usage: node validate.js [--strict] FILE.glb...');
    return 2;
  }
  let failed = 0;
  for (const file of files) {
    let report;
    try {
      report = await validator.validateBytes(new Uint8Array(fs.readFileSync(file)), {
        uri: path.basename(file),
        maxIssues: 0,
      });
    } catch (error) {
      console.error(`${file}: validator could not read it: ${error}`);
      failed++;
      continue;
    }
    const counts = report.issues;
    console.error(`${path.basename(file)}: ${counts.numErrors} errors, ${counts.numWarnings} warnings, ` +
                  `${counts.numInfos} infos, ${counts.numHints} hints`);
    for (const message of counts.messages) {
      if (message.severity <= 1) {
        console.error(`  ${message.severity === 0 ? 'error' : 'warning'} ${message.code} ${message.pointer || ''}: ${message.message}`);
      }
    }
    if (counts.numErrors > 0 || (strict && counts.numWarnings > 0)) failed++;
  }
  return failed > 0 ? 1 : 0;
}

main(process.argv.slice(2)).then((code) => process.exit(code), (error) => {
  console.error(error);
  process.exit(1);
});
