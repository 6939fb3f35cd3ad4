// Checks .glb and .gltf files with the Khronos glTF validator (installed here by scripts/setup.sh).
//
//   node validate.mjs FILE [FILE...]
//
// For each file one line "FILE: N errors, M warnings", then each error and warning with its code, the JSON
// pointer (or byte offset) it is about and its message; infos and hints are counted by the validator but not
// printed. Files a .gltf names (buffers, images) are read relative to its folder, so a .bin beside it is checked
// too. Exits 1 when a file has an error or cannot be read, 2 on a wrong command line, 0 otherwise.
import { readFile } from 'node:fs/promises';
import path from 'node:path';
import process from 'node:process';

import validator from 'gltf-validator';

const SeverityNames = ['error', 'warning'];

// Reads a resource the glTF names by a relative URI, from the folder of the file that names it.
function ResourceReader(folder) {
    return async (uri) => {
        const bytes = await readFile(path.resolve(folder, decodeURIComponent(uri)));
        return new Uint8Array(bytes.buffer, bytes.byteOffset, bytes.byteLength);
    };
}

function FormatOf(file) {
    const ext = path.extname(file).toLowerCase();
    if (ext === '.glb') return 'glb';
    if (ext === '.gltf') return 'gltf';
    return undefined; // the validator tells them apart by their first bytes
}

// Validates one file and prints its report; returns true when it has no error.
async function ValidateFile(file) {
    let bytes;
    try {
        bytes = new Uint8Array(await readFile(file));
    } catch (e) {
        console.log(`${file}: cannot be read: ${e.message}`);
        return false;
    }
    let report;
    try {
        report = await validator.validateBytes(bytes, {
            uri: path.basename(file),
            format: FormatOf(file),
            externalResourceFunction: ResourceReader(path.dirname(path.resolve(file))),
            maxIssues: 1000,
            ignoredIssues: [],
            writeTimestamp: false,
        });
    } catch (e) {
        console.log(`${file}: the validator failed: ${e && e.message ? e.message : e}`);
        return false;
    }
    const issues = report.issues;
    console.log(`${file}: ${issues.numErrors} errors, ${issues.numWarnings} warnings`);
    for (const m of issues.messages) {
        if (m.severity > 1) continue;
        const where = m.pointer !== undefined ? m.pointer : m.offset !== undefined ? `byte ${m.offset}` : '-';
        console.log(`  ${SeverityNames[m.severity]} ${m.code} at ${where}: ${m.message}`);
    }
    if (issues.truncated) console.log('  (more issues than maxIssues: the list is cut short)');
    return issues.numErrors === 0;
}

const files = process.argv.slice(2);
if (files.length === 0) {
    console.error('usage: node validate.mjs FILE [FILE...]');
    process.exit(2);
}
let ok = true;
for (const file of files) {
    if (!(await ValidateFile(file))) ok = false;
}
process.exit(ok ? 0 : 1);
