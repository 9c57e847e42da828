// Runs the command-line program for comparisons: its path comes from
// RUVO_CLI (CTest sets it); without it the comparing tests are skipped.
import { spawnSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';

export const cli = process.env.RUVO_CLI || null;
export const skipWithoutCli = cli ? false : 'RUVO_CLI is not set to the ruvo-oxa program';

// The program's flags for render() options.
export function cliArgs({ extensions = [], format = 'html', width = 0, title, headingIds, ...flags } = {}) {
  const args = ['-t', format];
  for (const e of extensions) args.push('-e', e);
  if (width) args.push('--width', String(width));
  if (title !== undefined) args.push('--title', title);
  if (headingIds) args.push(typeof headingIds === 'string' ? `--heading-ids=${headingIds}` : '--heading-ids');
  const names = { validateUtf8: '--validate-utf8', escapeHtml: '--escape-html', safeHtml: '--safe-html' };
  for (const [k, v] of Object.entries(flags)) if (v) args.push(names[k] ?? `--${k}`);
  return args;
}

// The outputs, as strings, of jobs { args, input } (input: the text to
// convert) or { args, file }. xargs starts the programs, several at a time:
// forking this process, which may hold much memory, costs far more.
export function cliOutputs(jobs) {
  const tmp = mkdtempSync(path.join(os.tmpdir(), 'ruvo-cli-'));
  try {
    const groups = new Map(); // argument count -> NUL-separated command lines
    jobs.forEach((job, i) => {
      let file = job.file;
      if (file === undefined) {
        file = path.join(tmp, `in${i}`);
        writeFileSync(file, job.input);
      }
      const line = [cli, ...job.args, '-o', path.join(tmp, `out${i}`), file];
      if (!groups.has(line.length)) groups.set(line.length, []);
      groups.get(line.length).push(...line);
    });
    for (const [n, items] of groups) {
      const run = spawnSync('xargs', ['-0', '-n', String(n), '-P', String(os.availableParallelism()), 'env'],
        { input: items.join('\0') + '\0', stdio: ['pipe', 'ignore', 'pipe'] });
      if (run.status !== 0) throw new Error(`the program failed: ${run.stderr}`);
    }
    const decoder = new TextDecoder();
    return jobs.map((_, i) => decoder.decode(readFileSync(path.join(tmp, `out${i}`))));
  } finally {
    rmSync(tmp, { recursive: true, force: true });
  }
}
