// Opens pages in Debian's Chromium, headless, with WebGL drawn by SwiftShader.
import puppeteer from 'puppeteer-core';
import { existsSync } from 'node:fs';

export function chromiumPath() {
  for (const path of [process.env.CHROMIUM, '/usr/bin/chromium', '/usr/bin/chromium-browser'])
    if (path && existsSync(path)) return path;
  throw new Error('Chromium is not installed (apt-get install chromium)');
}

export async function launch() {
  return puppeteer.launch({
    executablePath: chromiumPath(),
    headless: true,
    protocolTimeout: 600000,
    args: ['--no-sandbox', '--use-angle=swiftshader', '--enable-unsafe-swiftshader',
      '--allow-file-access-from-files', '--window-size=1400,900'],
    defaultViewport: { width: Number(process.env.VIEW_W ?? 1400), height: Number(process.env.VIEW_H ?? 900) },
  });
}

// Opens a page from disk; collects console errors and uncaught exceptions,
// and waits until the page says it is ready.
export async function open(browser, file, hash = '') {
  const page = await browser.newPage();
  const errors = [];
  page.on('console', (message) => { if (message.type() === 'error') errors.push(message.text()); });
  page.on('pageerror', (error) => errors.push(String(error)));
  await page.goto(`file://${file}${hash}`);
  await page.waitForFunction(() => window.hulkfall?.ready === true, { timeout: 30000 });
  return { page, errors };
}

// Resolves once the page has drawn two more animation frames: what a change
// asked for is on screen.
export const settle = (page) => page.evaluate(() => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done))));
