// Fails when a text of the product is checked by tests only through its own constant: a test that
// compares a reply with kNoFiles still passes when "No files" is reworded, so at least one test
// must spell each such text out. The texts are the string constants of src/ (kName = "…", the
// Linux wording of a platform text) and of the page (NAME = '…', and the string members of an
// exported table, reached as NAME.member); the native tests are those under tests/, the page's
// those of ui/src and ui/e2e. A constant that no test names is not this check's business.
//   node check-spelled-texts.mjs ROOT ALLOWED
// ALLOWED lists the constants that are not texts a person reads, one "NAME: reason" a line; an
// entry that no longer matches a constant in want of spelling fails too, so the list stays true.
import { readdirSync, readFileSync } from 'node:fs';
import { join, relative } from 'node:path';

const [root, allowedFile] = process.argv.slice(2);
if (!root || !allowedFile) {
  console.error('usage: node check-spelled-texts.mjs ROOT ALLOWED');
  process.exit(2);
}

function files(folder, endings, keep = () => true) {
  const found = [];
  const walk = (dir) => {
    let entries;
    try {
      entries = readdirSync(dir, { withFileTypes: true });
    } catch {
      return;
    }
    for (const entry of entries) {
      const path = join(dir, entry.name);
      if (entry.isDirectory()) {
        if (entry.name !== 'node_modules') walk(path);
      } else if (entry.isFile() && endings.some((ending) => entry.name.endsWith(ending)) && keep(path)) {
        found.push(path);
      }
    }
  };
  walk(join(root, folder));
  return found.sort();
}

const read = (path) => readFileSync(path, 'utf8');
const escapeRegExp = (text) => text.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');
const named = (name, corpus) => new RegExp(`(?<![\\w$])${escapeRegExp(name)}(?![\\w$])`).test(corpus);

// C++: one or more adjacent string literals, read as the text they make.
const LITERAL = String.raw`(?:u8)?"(?:[^"\\\n]|\\.)*"`;
const LITERALS = String.raw`((?:${LITERAL}\s*)+)`;
const ESCAPES = { n: '\n', t: '\t', r: '\r', '"': '"', "'": "'", '\\': '\\' };
function cppText(literals) {
  return [...literals.matchAll(new RegExp(LITERAL, 'g'))]
    .map(([literal]) => literal.replace(/^u8/, '').slice(1, -1))
    .join('')
    .replace(/\\(["'\\ntr])/g, (_, c) => ESCAPES[c]);
}
const CONSTANT = new RegExp(String.raw`constexpr[^=;{]*?\b(k[A-Z]\w*)\s*(?:\[\])?\s*=\s*${LITERALS}(?:sv)?\s*;`, 'g');
const WORDING = new RegExp(String.raw`constexpr\s+Wording\s+(k[A-Z]\w*)\s*\{[^}]*?\.linux_desktop\s*=\s*${LITERALS}`, 'g');

// The ways a test's source may spell a text: as is, in a C++ or a JS literal, in JSON.
function spellings(text) {
  const json = JSON.stringify(text).slice(1, -1);
  const c = (t) => t.replace(/\\/g, '\\\\').replace(/"/g, '\\"').replace(/\n/g, '\\n');
  return [text, c(text), json, c(json), text.replace(/'/g, "\\'")];
}

const constants = [];
for (const path of files('src', ['.h', '.cc'])) {
  const source = read(path);
  for (const pattern of [CONSTANT, WORDING]) {
    for (const [, name, literals] of source.matchAll(pattern)) {
      constants.push({ side: 'native', path, name, use: name, text: cppText(literals) });
    }
  }
}

// The page: `const NAME = '…';`, and `export const NAME = { member: '…', … }` (template strings
// of the file's own constants included; members that are functions are not texts).
const JS_STRING = String.raw`'(?:[^'\\\n]|\\.)*'|"(?:[^"\\\n]|\\.)*"|\`[^\`]*\``;
function jsText(literal, known) {
  const body = literal.slice(1, -1);
  if (literal.startsWith('`')) {
    const resolved = body.replace(/\$\{([A-Z][A-Z0-9_]*)\}/g, (whole, name) => known.get(name) ?? whole);
    return resolved.includes('${') ? null : resolved;
  }
  return body.replace(/\\(['"\\])/g, '$1');
}
const isPageTest = (path) => /\.(test|e2e)\.tsx?$/.test(path);
for (const path of files('ui/src', ['.ts', '.tsx'], (p) => !isPageTest(p))) {
  const source = read(path);
  const known = new Map();
  for (const [, name, literal] of source.matchAll(new RegExp(String.raw`^(?:export )?const ([A-Z][A-Z0-9_]*)\s*=\s*(${JS_STRING})\s*;`, 'gm'))) {
    const text = jsText(literal, known);
    if (text === null) continue;
    known.set(name, text);
    constants.push({ side: 'page', path, name, use: name, text });
  }
  for (const [, table, body] of source.matchAll(/^export const ([A-Z][A-Z0-9_]*)\s*(?::[^=\n]*)?=\s*\{\n([\s\S]*?)^\}/gm)) {
    for (const [, member, literal] of body.matchAll(new RegExp(String.raw`^\s+(\w+):\s*(${JS_STRING}),?\s*$`, 'gm'))) {
      const text = jsText(literal, known);
      if (text !== null) constants.push({ side: 'page', path, name: `${table}.${member}`, use: `${table}.${member}`, text });
    }
  }
}

// A test's source with adjacent C++ literals joined, so that a text split over lines is one.
const joined = (source) => source.replace(/"\s*\n\s*"/g, '');
const corpus = {
  native: files('tests', ['.h', '.cc']).map((path) => joined(read(path))).join('\n'),
  page: [...files('ui/src', ['.ts', '.tsx'], isPageTest), ...files('ui/e2e', ['.ts', '.tsx'])].map(read).join('\n'),
};

const allowed = new Map();
for (const line of read(allowedFile).split('\n')) {
  const entry = line.trim();
  if (entry === '' || entry.startsWith('#')) continue;
  const colon = entry.indexOf(':');
  if (colon <= 0 || entry.slice(colon + 1).trim() === '') {
    console.error(`${allowedFile}: "${entry}" is not "NAME: reason"`);
    process.exit(2);
  }
  allowed.set(entry.slice(0, colon).trim(), entry.slice(colon + 1).trim());
}

const unspelled = constants.filter(
  ({ side, use, text }) => named(use, corpus[side]) && !spellings(text).some((form) => corpus[side].includes(form)),
);
const faults = [];
for (const { path, name, text } of unspelled) {
  if (!allowed.has(name)) {
    faults.push(`${relative(root, path)}: ${name} ${JSON.stringify(text)} is checked by tests only through its constant`);
  }
}
for (const name of allowed.keys()) {
  if (!unspelled.some((constant) => constant.name === name)) {
    faults.push(`${relative(root, allowedFile)}: ${name} is allowed but needs it no longer`);
  }
}
if (constants.length === 0) faults.push(`no text constant was found under ${root}`);
if (faults.length > 0) {
  console.log(faults.join('\n'));
  console.log('Spell each text out in a test that reaches it, or allow it with the reason it is not a text.');
  process.exit(1);
}
console.log(`every text that tests check is spelled out in one (${constants.length} constants read)`);
