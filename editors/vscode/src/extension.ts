// The Varnel extension for VS Code: it starts `varnel lsp` for ladder project files (.ld), so
// that diagnostics, hover, definition, references, rename, completion, symbols, folding,
// formatting and quick fixes come from the same core as `varnel check` and `varnel fmt`; it
// shows the ladder that `varnel draw` draws in a view beside the text, drawn again on each
// save; and it runs the project's stimulus files with `varnel test`.
import { execFile } from 'child_process';
import * as crypto from 'crypto';
import * as fs from 'fs';
import * as os from 'os';
import * as path from 'path';
import * as vscode from 'vscode';
import { LanguageClient, LanguageClientOptions, ServerOptions } from 'vscode-languageclient/node';

let client: LanguageClient | undefined;
const ladders = new Map<string, vscode.WebviewPanel>();

function varnelPath(): string {
  return vscode.workspace.getConfiguration('varnel').get<string>('path', 'varnel');
}

function run(args: string[], cwd: string): Promise<{ status: number; stdout: string; stderr: string }> {
  return new Promise((resolve) => {
    execFile(varnelPath(), args, { cwd, maxBuffer: 256 * 1024 * 1024 }, (error, stdout, stderr) => {
      const status = error ? (typeof error.code === 'number' ? error.code : -1) : 0;
      resolve({ status, stdout, stderr: stderr || (error && typeof error.code !== 'number' ? error.message : '') });
    });
  });
}

// The page of `varnel draw` as the view shows it: nothing may come from outside, and only
// the page's own scripts run (a nonce on each).
function viewHtml(page: string): string {
  const nonce = crypto.randomBytes(16).toString('base64');
  const policy = `<meta http-equiv="Content-Security-Policy" content="default-src 'none'; ` +
    `style-src 'unsafe-inline'; img-src data:; script-src 'nonce-${nonce}';">`;
  return page.replace(/<head>/i, `<head>${policy}`).replace(/<script>/g, `<script nonce="${nonce}">`);
}

function errorHtml(text: string): string {
  const escaped = text.replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;');
  return `<!DOCTYPE html><html><head><meta http-equiv="Content-Security-Policy" content="default-src 'none';">` +
    `</head><body><pre>${escaped}</pre></body></html>`;
}

async function drawLadder(panel: vscode.WebviewPanel, file: string): Promise<void> {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'varnel-draw-'));
  const page = path.join(dir, 'ladder.html');
  try {
    const result = await run(['draw', file, '-o', page], path.dirname(file));
    panel.webview.html = result.status === 0 ? viewHtml(fs.readFileSync(page, 'utf8'))
                                             : errorHtml(result.stderr || 'varnel draw failed');
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
}

async function showLadder(): Promise<void> {
  const editor = vscode.window.activeTextEditor;
  if (!editor || editor.document.languageId !== 'ladder') {
    vscode.window.showInformationMessage('Open a ladder project file (.ld) first.');
    return;
  }
  const file = editor.document.uri.fsPath;
  let panel = ladders.get(file);
  if (panel) {
    panel.reveal(vscode.ViewColumn.Beside);
  } else {
    panel = vscode.window.createWebviewPanel('varnel.ladder', `Ladder: ${path.basename(file)}`,
      { viewColumn: vscode.ViewColumn.Beside, preserveFocus: true }, { enableScripts: true, localResourceRoots: [] });
    ladders.set(file, panel);
    panel.onDidDispose(() => ladders.delete(file));
  }
  if (editor.document.isDirty) await editor.document.save();
  await drawLadder(panel, file);
}

// The stimulus files of a project: NAME.csv and NAME_*.csv beside NAME.ld, but not the
// CSV file that another project of the folder is named after.
function stimulusFiles(project: string): string[] {
  const dir = path.dirname(project);
  const stem = path.basename(project, '.ld');
  return fs.readdirSync(dir).filter((f) => {
    if (!f.endsWith('.csv')) return false;
    const base = f.slice(0, -4);
    if (base !== stem && !base.startsWith(stem + '_')) return false;
    return base === stem || !fs.existsSync(path.join(dir, base + '.ld'));
  }).sort().map((f) => path.join(dir, f));
}

let testOutput: vscode.OutputChannel | undefined;

async function runTests(): Promise<void> {
  const editor = vscode.window.activeTextEditor;
  if (!editor || editor.document.languageId !== 'ladder') {
    vscode.window.showInformationMessage('Open a ladder project file (.ld) first.');
    return;
  }
  if (editor.document.isDirty) await editor.document.save();
  const project = editor.document.uri.fsPath;
  const stimuli = stimulusFiles(project);
  if (stimuli.length === 0) {
    vscode.window.showInformationMessage(`No stimulus file beside ${path.basename(project)} (NAME.csv or NAME_*.csv).`);
    return;
  }
  testOutput = testOutput || vscode.window.createOutputChannel('Varnel tests');
  testOutput.clear();
  testOutput.appendLine(`varnel test ${path.basename(project)} ${stimuli.map((s) => path.basename(s)).join(' ')}`);
  const result = await run(['test', project, ...stimuli], path.dirname(project));
  testOutput.append(result.stderr);
  testOutput.append(result.stdout);
  testOutput.show(true);
  const summary = result.stdout.trim().split('\n').pop() || '';
  if (result.status === 0) vscode.window.showInformationMessage(`Varnel tests: ${summary}`);
  else vscode.window.showErrorMessage(`Varnel tests failed: ${summary || 'see the output'}`);
}

export async function activate(context: vscode.ExtensionContext): Promise<void> {
  const serverOptions: ServerOptions = { command: varnelPath(), args: ['lsp'] };
  const clientOptions: LanguageClientOptions = {
    documentSelector: [{ scheme: 'file', language: 'ladder' }],
    initializationOptions: { lintFlags: vscode.workspace.getConfiguration('varnel').get<string[]>('lintFlags', []) },
  };
  client = new LanguageClient('varnel', 'Varnel', serverOptions, clientOptions);
  context.subscriptions.push(
    vscode.commands.registerCommand('varnel.showLadder', showLadder),
    vscode.commands.registerCommand('varnel.runTests', runTests),
    vscode.workspace.onDidSaveTextDocument((document) => {
      const panel = ladders.get(document.uri.fsPath);
      if (panel) void drawLadder(panel, document.uri.fsPath);
    }),
  );
  await client.start();
}

export async function deactivate(): Promise<void> {
  if (client) await client.stop();
}
