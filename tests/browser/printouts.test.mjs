// Opens every printable page in headless Chromium and checks what the user sees.
// Environment: KELVORA_FIXTURE_WRITER (the templates-write-fixtures program), KELVORA_BROWSER_OUT
// (folder for the pages and screenshots), KELVORA_CHROMIUM (browser binary).
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { pathToFileURL } from 'node:url';

let chromium;
try {
  ({ chromium } = await import('playwright-core'));
} catch (error) {
  throw new Error('playwright-core is missing: run "bash scripts/install-deps.sh" (' + error.message + ')');
}

const writer = process.env.KELVORA_FIXTURE_WRITER;
const outDir = process.env.KELVORA_BROWSER_OUT || path.join(os.tmpdir(), 'kelvora-browser-out');
const chromiumPath = process.env.KELVORA_CHROMIUM || '/usr/bin/chromium';

let context;
let pages;
let userDataDir;

before(async () => {
  assert.ok(writer, 'KELVORA_FIXTURE_WRITER is not set');
  fs.rmSync(path.join(outDir, 'pages'), { recursive: true, force: true });
  fs.mkdirSync(path.join(outDir, 'screenshots'), { recursive: true });
  const manifest = execFileSync(writer, [path.join(outDir, 'pages')], { encoding: 'utf8' }).trim();
  pages = JSON.parse(fs.readFileSync(manifest, 'utf8'));
  userDataDir = fs.mkdtempSync(path.join(os.tmpdir(), 'kelvora-chromium-'));
  context = await chromium.launchPersistentContext(userDataDir, {
    executablePath: chromiumPath,
    headless: true,
    args: [
      '--headless', '--disable-gpu', '--disable-quic', '--no-first-run',
      '--disable-background-networking', '--disable-component-update', '--disable-sync',
    ],
    viewport: { width: 1000, height: 1200 },
  });
  // The printouts open the print dialog on load; count the calls instead of printing.
  await context.addInitScript(() => {
    window.__printCalls = 0;
    window.print = () => { window.__printCalls += 1; };
  });
});

after(async () => {
  if (context) await context.close();
  if (userDataDir) fs.rmSync(userDataDir, { recursive: true, force: true });
});

// Opens one written page; returns the page and the script errors it raised.
async function open(name) {
  assert.ok(pages[name], 'no fixture named ' + name);
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (error) => errors.push(error.message));
  page.on('console', (message) => {
    if (message.type() === 'error') errors.push(message.text());
  });
  await page.goto(pathToFileURL(pages[name]).href, { waitUntil: 'load' });
  return { page, errors };
}

async function screenshot(page, name) {
  await page.screenshot({ path: path.join(outDir, 'screenshots', name + '.png'), fullPage: true });
}

const value = (page, name) => page.evaluate((n) => document.getElementsByName(n)[0].value, name);
const checked = (page, name) => page.evaluate((n) => document.getElementsByName(n)[0].checked, name);
const bodyText = (page) => page.evaluate(() => document.body.innerText);

describe('IPZ form', () => {
  it('fills check boxes, selects, inputs and text areas from block C', async () => {
    const { page, errors } = await open('ipz_full');
    assert.deepEqual(errors, []);
    assert.equal(await page.evaluate(() => document.characterSet.toLowerCase()), 'windows-1250');

    const expectedChecks = {
      check1: true, check2: false, check3: true, check5: true, check7: false, check17: true,
      check18: false, check20: true, check21: true, check22: true, check28: true, check35: false,
    };
    for (const [name, state] of Object.entries(expectedChecks)) {
      assert.equal(await checked(page, name), state, name);
    }

    assert.equal(await value(page, 'Lp'), '55.0');
    assert.equal(await value(page, 'score'), '4.2 %');
    assert.equal(await value(page, 'ryzyko1'), '');
    assert.equal(await value(page, 'ryzyko3'), 'umiarkowane');
    // A category that is not among the options is added and shown.
    const ryzyko2 = await page.evaluate(() => {
      const select = document.getElementsByName('ryzyko2')[0];
      return { value: select.value, shown: select.options[select.selectedIndex].text,
               count: select.options.length };
    });
    assert.deepEqual(ryzyko2, { value: 'Brak (Wtórna)', shown: 'Brak (Wtórna)', count: 7 });

    assert.equal(await value(page, 'termin1'), 'Wg kalendarza (Cytologia)');
    assert.equal(await value(page, 'termin5'), '');
    assert.equal(await value(page, 'szczepienie3'), 'Tężec/Błonica/Krztusiec');
    assert.equal(await value(page, 'schemat_szczepienia2'), '2 dawki (rekombinowana)');
    assert.equal(await value(page, 'szczepienie5'), '');
    assert.equal(await value(page, 'sposob'), 'Zalecana dieta śródziemnomorska\n ograniczenie soli.');
    assert.equal(await value(page, 'aktywnosc'), 'Wskazany wysiłek fizyczny 5x w tygodniu 30 min.');
    // The source area is emptied once parsed.
    assert.equal(await value(page, 'dane_ai'), '');
    await screenshot(page, 'ipz_form');
    await page.close();
  });

  it('turns ";" into line breaks and fits the text area to them', async () => {
    const { page } = await open('ipz_full');
    const remarks = await page.evaluate(() => {
      const area = document.getElementsByName('uwagi')[0];
      const probe = document.createElement('textarea');
      probe.style.width = area.style.width;
      area.parentNode.appendChild(probe);
      const single = probe.getBoundingClientRect().height;
      probe.remove();
      return { value: area.value, height: area.getBoundingClientRect().height, single,
               clipped: area.scrollHeight > area.clientHeight + 1 };
    });
    const lines = remarks.value.split('\n');
    assert.equal(lines[0], 'Zalecenia');
    assert.equal(lines[1], ' kontrola za 3 mies.');
    assert.equal(lines.length, 4);
    assert.ok(remarks.height > remarks.single, JSON.stringify(remarks));
    assert.equal(remarks.clipped, false);
    await page.close();
  });

  it('follows the free-text fields with their check boxes', async () => {
    const full = await open('ipz_full');
    assert.equal(await checked(full.page, 'check_sposob'), true);
    assert.equal(await checked(full.page, 'check_aktywnosc'), true);
    assert.equal(await checked(full.page, 'check19'), false);
    assert.equal(await checked(full.page, 'check_inne4'), false);
    await full.page.close();

    const cleared = await open('ipz_cleared_activity');
    assert.deepEqual(cleared.errors, []);
    assert.equal(await value(cleared.page, 'aktywnosc'), '');
    assert.equal(await checked(cleared.page, 'check_aktywnosc'), false);
    assert.equal(await value(cleared.page, 'inne'), 'Stres w pracy');
    assert.equal(await checked(cleared.page, 'check19'), true);
    assert.equal(await checked(cleared.page, 'check35'), true);
    assert.equal(await checked(cleared.page, 'check_sposob'), false);
    // Double quotes are removed before parsing, so a quoted pair still lands.
    assert.equal(await value(cleared.page, 'ryzyko3'), 'niskie');
    assert.equal(await value(cleared.page, 'ryzyko2'), 'wysokie');
    await cleared.page.close();
  });

  it('fills nothing from a block C of 10 characters or fewer', async () => {
    const ten = await open('ipz_ten');
    assert.deepEqual(ten.errors, []);
    assert.equal(await value(ten.page, 'score'), '');
    assert.equal(await value(ten.page, 'dane_ai'), 'score:4.2%');
    assert.equal(await checked(ten.page, 'check_aktywnosc'), true);
    assert.match(await value(ten.page, 'aktywnosc'), /^wskazany wysiłek fizyczny 5x w tygodniu/);
    await ten.page.close();

    const eleven = await open('ipz_eleven');
    assert.equal(await value(eleven.page, 'score'), '4.2 %');
    assert.equal(await value(eleven.page, 'dane_ai'), '');
    await eleven.page.close();
  });

  it('shows quotes and angle brackets in names and the epicrisis intact', async () => {
    const { page } = await open('ipz_full');
    assert.equal(await value(page, 'PACJ_IMIE'), 'Łucja');
    assert.equal(await value(page, 'PACJ_NAZW'), 'Żak "Mała" <b>');
    assert.equal(await value(page, 'PACJ_PESEL'), '85010112345');
    assert.equal(await value(page, 'doc_title'), 'lek. "med."');
    assert.equal(await value(page, 'doc_surname'), 'Nowak-Żmuda <i>');
    assert.equal(await value(page, 'doc_npwz'), '1234567');
    const remarks = await value(page, 'uwagi');
    assert.ok(remarks.includes("Pacjent 'A' <b>x</b> & co"), remarks);
    // Markup in the remarks stayed text: no element was created from it.
    assert.equal(await page.evaluate(() => document.querySelectorAll('b, i').length), 0);
    await page.close();
  });

  it('grows a text area with what the user types, so no line is hidden in print', async () => {
    // With and without a fill run: the growing must not depend on block C.
    for (const [fixture, name] of [['ipz_full', 'uwagi'], ['ipz_ten', 'inne']]) {
      const { page, errors } = await open(fixture);
      await page.click(`textarea[name="${name}"]`);
      await page.keyboard.press('Control+End');
      for (let i = 1; i <= 5; i++) {
        await page.keyboard.press('Enter');
        await page.keyboard.type('dopisana linia ' + i);
      }
      const area = await page.evaluate((n) => {
        const t = document.getElementsByName(n)[0];
        return { value: t.value, client: t.clientHeight, scroll: t.scrollHeight };
      }, name);
      assert.deepEqual(errors, []);
      assert.ok(area.value.endsWith('dopisana linia 5'), fixture + ': ' + area.value);
      assert.ok(area.scroll <= area.client + 1, fixture + ': ' + JSON.stringify(area));
      await page.close();
    }
  });

  it('keeps Polish letters through Windows-1250 and drops "≥"', async () => {
    const { page } = await open('ipz_full');
    const text = await bodyText(page);
    for (const label of ['CZYNNIKI RYZYKA CHORÓB CYWILIZACYJNYCH:', 'Imię i nazwisko:',
                         'ZALECENIA DOTYCZĄCE STWIERDZONYCH CZYNNIKÓW RYZYKA CHORÓB CYWILIZACYJNYCH:',
                         'płeć męska', 'Oznaczenie lekarza/pielęgniarki opracowującego IPZ']) {
      assert.ok(text.includes(label), label);
    }
    const remarks = await value(page, 'uwagi');
    assert.ok(remarks.includes(' LDL  115 mg/dl'), remarks);
    assert.ok(!remarks.includes('≥'));
    assert.match(await value(page, 'ZLEC_DATA_POCZ'), /^\d{4}-\d{2}-\d{2}$/);
    const raw = fs.readFileSync(pages.ipz_full);
    assert.equal(raw.includes(Buffer.from('≥', 'utf8')), false);
    assert.equal(raw.includes(Buffer.from([0xa3, 0x75, 0x63, 0x6a, 0x61])), true);  // "Łucja"
    await page.close();
  });
});

describe('other printouts', () => {
  const patientLine = (page) =>
    page.evaluate(() => document.querySelector('.patient').innerText.trim());
  const dots = '.'.repeat(67);

  it('passport page with logo, escaped text, BMI fall-back and print call', async () => {
    const { page, errors } = await open('passport_full');
    assert.deepEqual(errors, []);
    const text = await bodyText(page);
    assert.ok(text.includes('Przychodnia "Zdrowie" & Syn'));
    assert.ok(text.includes('Pacjent: Łucja Żak "Mała" <b>'));
    assert.ok(text.includes('Penicylina <ciężka reakcja>'));
    assert.ok(text.includes('Adres: ' + '.'.repeat(66)));
    assert.ok(text.includes('24.69'));
    assert.ok(text.includes('130 / 85'));
    // The value cell keeps line breaks and runs of spaces.
    const chronic = await page.evaluate(() => document.querySelector('.row-value').innerText);
    assert.equal(chronic, 'Nadciśnienie tętnicze\n  Cukrzyca t. 2 (HbA1c < 7%)');
    const logo = await page.evaluate(() => {
      const img = document.querySelector('.logo-box img.logo-img');
      return img ? { complete: img.complete, width: img.naturalWidth } : null;
    });
    assert.deepEqual(logo, { complete: true, width: 40 });
    assert.equal(await page.evaluate(() => document.querySelectorAll('.row-value *, .patient-name *').length), 0);
    assert.equal(await page.evaluate(() => window.__printCalls), 1);
    await screenshot(page, 'passport');
    await page.close();
  });

  it('empty passport shows "-" everywhere and no logo', async () => {
    const { page, errors } = await open('passport_empty');
    assert.deepEqual(errors, []);
    const cells = await page.evaluate(() =>
      [...document.querySelectorAll('.row-value')].map((cell) => cell.innerText));
    assert.deepEqual(cells, Array(10).fill('-'));
    const measures = await page.evaluate(() =>
      [...document.querySelectorAll('.measure-value')].map((cell) => cell.innerText));
    assert.deepEqual(measures, ['- cm', '- kg', '-', '- cm', '- / -']);
    assert.equal(await page.evaluate(() => document.querySelector('img')), null);
    await screenshot(page, 'passport_empty');
    await page.close();
  });

  it('diagnostic card: patient dots, escaped "<", no empty audit section', async () => {
    const { page, errors } = await open('diagnoses');
    assert.deepEqual(errors, []);
    assert.equal(await patientLine(page), 'Pacjent: ' + dots);
    const sections = await page.evaluate(() =>
      [...document.querySelectorAll('.section')].map((s) => ({
        cls: s.className, header: s.querySelector('.section-header').innerText,
        content: s.querySelector('.section-content').innerText })));
    assert.deepEqual(sections, [
      { cls: 'section section-section', header: 'ROZPOZNANIA (ICD-10)',
        content: 'I10 Nadciśnienie tętnicze\nN18.4 eGFR < 30' },
      { cls: 'section section-section', header: 'ZALECANA FARMAKOTERAPIA',
        content: 'Ramipril 5 mg 1x1\nMetformina <b>500</b>' },
    ]);
    assert.equal(await page.evaluate(() => document.querySelector('.section-content b')), null);
    assert.ok((await bodyText(page)).includes('lek. "med." Anna Nowak-Żmuda <i> (NPWZ: 1234567)'));
    assert.equal(await page.evaluate(() => window.__printCalls), 1);
    await screenshot(page, 'diagnoses');
    await page.close();

    const audit = await open('diagnoses_audit');
    assert.deepEqual(audit.errors, []);
    assert.equal(await patientLine(audit.page), 'Pacjent: Jan Kowalski');
    const only = await audit.page.evaluate(() =>
      [...document.querySelectorAll('.section')].map((s) => s.className));
    assert.deepEqual(only, ['section audit-section']);
    assert.ok((await bodyText(audit.page)).includes('K+ > 5,5 mmol/l'));
    await screenshot(audit.page, 'diagnoses_audit');
    await audit.page.close();
  });

  const simple = [
    { name: 'education', title: 'INDYWIDUALNE ZALECENIA ZDROWOTNE', line: 'Pacjent: Jan Kowalski',
      content: 'Dieta DASH:\n  - sól < 5 g/dzień\n  - warzywa' },
    { name: 'education_schedule', title: 'HARMONOGRAM OPIEKI EDUKACYJNEJ (IPOM)',
      line: 'Pacjent: ' + dots, content: 'Wizyta 1: nadciśnienie <140/90>\nWizyta 2: dieta' },
    { name: 'physio', title: 'ZALECENIA REHABILITACYJNE', line: 'Pacjent: Jan Kowalski',
      content: 'Tydzień 1:\n  ćwiczenia izometryczne < 10 min' },
  ];
  for (const c of simple) {
    it(c.name + ': patient line, escaped "<", content kept as typed', async () => {
      const { page, errors } = await open(c.name);
      assert.deepEqual(errors, []);
      assert.equal(await page.evaluate(() => document.querySelector('h1').innerText), c.title);
      assert.equal(await patientLine(page), c.line);
      assert.equal(await page.evaluate(() => document.querySelector('.content').innerText),
                   c.content);
      assert.equal(await page.evaluate(() => document.querySelector('.content').children.length), 0);
      assert.equal(await page.evaluate(() => window.__printCalls), 1);
      await screenshot(page, c.name);
      await page.close();
    });
  }

  it('physio logistics box shows the rhythms and the next visit', async () => {
    const { page } = await open('physio');
    const entries = await page.evaluate(() =>
      [...document.querySelectorAll('.logistics .entry')].map((e) => e.innerText));
    assert.deepEqual(entries, ['Wizyty: 2x w tygodniu', 'Następna wizyta: 27.12.2026',
                               'Zalecenia domowe: Codziennie']);
    await page.close();
  });

  it('no printout runs off the right edge of the printed sheet', async () => {
    for (const name of Object.keys(pages)) {
      const { page } = await open(name);
      await page.emulateMedia({ media: 'print' });
      const widths = await page.evaluate(() => ({
        content: document.documentElement.scrollWidth,
        sheet: document.documentElement.clientWidth,
      }));
      assert.ok(widths.content <= widths.sheet, name + ': ' + JSON.stringify(widths));
      await page.close();
    }
  });

  it('a 20 KB passport section renders whole', async () => {
    const { page, errors } = await open('passport_long');
    assert.deepEqual(errors, []);
    const text = await page.evaluate(() => document.querySelectorAll('.row-value')[8].innerText);
    // Every line of the fixture's 20 KB text, the last one included.
    const lines = text.split('\n');
    assert.ok(lines.length > 700, String(lines.length));
    assert.ok(lines.every((line) => line === 'Morfologia w normie <OK>'));
    await page.close();
  });
});

describe('history tab printout', () => {
  it('the tab\'s "📄 HTML" page: patient, clinic, escaping, nothing off the sheet', async () => {
    const tabWriter = process.env.KELVORA_PASSPORT_TAB_WRITER;
    assert.ok(tabWriter, 'KELVORA_PASSPORT_TAB_WRITER is not set');
    const file = execFileSync(tabWriter, [], { encoding: 'utf8' }).trim();
    assert.ok(path.basename(file).endsWith('.html'), file);
    // Owner-only: the page holds patient data.
    assert.equal(fs.statSync(file).mode & 0o077, 0);
    const page = await context.newPage();
    const errors = [];
    page.on('pageerror', (error) => errors.push(error.message));
    await page.goto(pathToFileURL(file).href, { waitUntil: 'load' });
    assert.deepEqual(errors, []);
    const text = await bodyText(page);
    assert.ok(text.includes('Pacjent: Łucja Żak <b>'), text);
    assert.ok(text.includes('85010112345'));
    assert.ok(text.includes('Przychodnia "Zdrowie" & Syn'));
    assert.ok(text.includes('ul. Długa 1, Lublin'));
    assert.ok(text.includes('Tel: 81 123 45 67'));
    assert.ok(text.includes('NPWZ: 1234567'));
    assert.ok(text.includes('24.69'), 'computed BMI');
    const chronic = await page.evaluate(() => document.querySelector('.row-value').innerText);
    assert.equal(chronic, 'I10 Nadciśnienie tętnicze\nE11 Cukrzyca t. 2 (HbA1c < 7%)');
    assert.equal(await page.evaluate(() => document.querySelectorAll('.row-value *').length), 0);
    // On an A4 sheet (21 cm less 1.5 cm margins each side) nothing runs past the right edge.
    await page.emulateMedia({ media: 'print' });
    await page.setViewportSize({ width: 680, height: 1000 });
    const widths = await page.evaluate(() => ({
      scroll: document.documentElement.scrollWidth, client: document.documentElement.clientWidth }));
    assert.ok(widths.scroll <= widths.client, JSON.stringify(widths));
    assert.equal(await page.evaluate(() => window.__printCalls), 1);
    await screenshot(page, 'passport_tab');
    fs.rmSync(file, { force: true });
    await page.close();
  });
});

describe('education tab printouts', () => {
  const patientLine = (page) =>
    page.evaluate(() => document.querySelector('.patient').innerText.trim());
  it('the tab\'s two "🖨️ DRUKUJ" pages: header, patient, content as typed, one sheet wide',
     async () => {
    const tabWriter = process.env.KELVORA_EDUCATION_TAB_WRITER;
    assert.ok(tabWriter, 'KELVORA_EDUCATION_TAB_WRITER is not set');
    const files = execFileSync(tabWriter, [], { encoding: 'utf8' }).trim().split('\n');
    assert.equal(files.length, 2, files.join(', '));
    const cases = [
      { file: files[0], title: 'INDYWIDUALNE ZALECENIA ZDROWOTNE', heading: 'TREŚĆ PORADY EDUKACYJNEJ',
        content: 'DIETA DASH\n- sól < 5 g/dzień\n- warzywa & owoce\n\nRUCH\n- 30 min   dziennie',
        shot: 'education_tab_materials' },
      { file: files[1], title: 'HARMONOGRAM OPIEKI EDUKACYJNEJ (IPOM)', heading: null,
        content: 'WIZYTA 1: Bezpieczeństwo <RR>\n- Cel: pomiar\n- Zakres: technika\n\n' +
                 'WIZYTA 2: Podsumowanie\n- Cel: teach-back\n- Zakres: plan',
        shot: 'education_tab_schedule' },
    ];
    for (const c of cases) {
      assert.ok(path.basename(c.file).endsWith('.html'), c.file);
      // Owner-only: the page holds patient data.
      assert.equal(fs.statSync(c.file).mode & 0o077, 0);
      const page = await context.newPage();
      const errors = [];
      page.on('pageerror', (error) => errors.push(error.message));
      await page.goto(pathToFileURL(c.file).href, { waitUntil: 'load' });
      assert.deepEqual(errors, []);
      assert.equal(await page.evaluate(() => document.querySelector('h1').innerText), c.title);
      assert.equal(await patientLine(page), 'Pacjent: Łucja Żak <b>, PESEL: 85010112345');
      const text = await bodyText(page);
      assert.ok(text.includes('lek. Anna Nowak & "Syn" (NPWZ: 1234567)'), text);
      assert.ok(text.includes('Pieczątka i podpis pielęgniarki/lekarza'));
      if (c.heading) assert.ok(text.includes(c.heading));
      assert.equal(await page.evaluate(() => document.querySelector('.content').innerText),
                   c.content);
      assert.equal(await page.evaluate(() => document.querySelector('.content').children.length), 0);
      await page.emulateMedia({ media: 'print' });
      await page.setViewportSize({ width: 680, height: 1000 });
      const widths = await page.evaluate(() => ({
        scroll: document.documentElement.scrollWidth, client: document.documentElement.clientWidth }));
      assert.ok(widths.scroll <= widths.client, JSON.stringify(widths));
      assert.equal(await page.evaluate(() => window.__printCalls), 1);
      await screenshot(page, c.shot);
      fs.rmSync(c.file, { force: true });
      await page.close();
    }
  });
});

describe('physiotherapy tab printout', () => {
  it('the tab\'s "🖨️ DRUKUJ" sheet: plan as typed, logistics, empty patient line, print dialog', async () => {
    const tabWriter = process.env.KELVORA_PHYSIO_TAB_WRITER;
    assert.ok(tabWriter, 'KELVORA_PHYSIO_TAB_WRITER is not set');
    const file = execFileSync(tabWriter, [], { encoding: 'utf8' }).trim();
    assert.ok(path.basename(file).endsWith('.html'), file);
    // Owner-only: the page holds patient data.
    assert.equal(fs.statSync(file).mode & 0o077, 0);
    const page = await context.newPage();
    const errors = [];
    page.on('pageerror', (error) => errors.push(error.message));
    await page.goto(pathToFileURL(file).href, { waitUntil: 'load' });
    assert.deepEqual(errors, []);
    assert.equal(await page.title(), 'Plan Rehabilitacji');
    assert.equal(await page.evaluate(() => document.documentElement.lang), 'pl');
    // The plan trimmed, with its "<", "&", line breaks and runs of blanks as typed, no markup.
    assert.equal(await page.evaluate(() => document.querySelector('.content').innerText),
                 'PLAN PO ARTROSKOPII KOLANA\n\n- FAZA 1: obciążenie < 50% masy ciała\n' +
                 '    izometria   3 x 10\n- <b>nie pogrubiać</b> & nie skracać');
    assert.equal(await page.evaluate(() => document.querySelector('.content').children.length), 0);
    const entries = await page.evaluate(() =>
      [...document.querySelectorAll('.logistics .entry')].map((e) => e.innerText));
    assert.deepEqual(entries, ['Wizyty: 2x w tygodniu', 'Następna wizyta: 28.12.2026',
                               'Zalecenia domowe: Rano & wieczorem']);
    const text = await bodyText(page);
    // An empty patient header leaves 67 dots to be filled in by hand.
    assert.ok(text.includes('Pacjent: ' + '.'.repeat(67)), text);
    assert.ok(!text.includes('.'.repeat(68)));
    assert.ok(text.includes('mgr Ewa Lis "Fizjo"'), text);
    assert.ok(text.includes('(NPWZ: 7654321)'), text);
    await page.emulateMedia({ media: 'print' });
    await page.setViewportSize({ width: 680, height: 1000 });
    const widths = await page.evaluate(() => ({
      scroll: document.documentElement.scrollWidth, client: document.documentElement.clientWidth }));
    assert.ok(widths.scroll <= widths.client, JSON.stringify(widths));
    assert.equal(await page.evaluate(() => window.__printCalls), 1);
    await screenshot(page, 'physio_tab');
    fs.rmSync(file, { force: true });
    await page.close();
  });
});

describe('IPZ tab printout', () => {
  it('the tab\'s "📄 GENERUJ IPZ (HTML)" page: block C, patient, staff and remarks filled', async () => {
    const tabWriter = process.env.KELVORA_IPZ_TAB_WRITER;
    assert.ok(tabWriter, 'KELVORA_IPZ_TAB_WRITER is not set');
    const file = execFileSync(tabWriter, [], { encoding: 'utf8' }).trim();
    assert.ok(path.basename(file).endsWith('.html'), file);
    // Owner-only: the page holds patient data.
    assert.equal(fs.statSync(file).mode & 0o077, 0);
    const page = await context.newPage();
    const errors = [];
    page.on('pageerror', (error) => errors.push(error.message));
    await page.goto(pathToFileURL(file).href, { waitUntil: 'load' });
    assert.deepEqual(errors, []);
    assert.equal(await page.evaluate(() => document.characterSet.toLowerCase()), 'windows-1250');
    assert.equal(await value(page, 'PACJ_IMIE'), 'Ewa');
    assert.equal(await value(page, 'PACJ_NAZW'), 'Nowak "Mała"');
    assert.equal(await value(page, 'PACJ_PESEL'), '70010112345');
    assert.equal(await value(page, 'doc_title'), 'lek.');
    assert.equal(await value(page, 'doc_surname'), 'Lis');
    assert.equal(await value(page, 'doc_npwz'), '1234567');
    // A woman of 55 with the panel's values: cervical screening, no "male sex" factor, SCORE2.
    assert.equal(await checked(page, 'check31'), true);
    assert.equal(await checked(page, 'check18'), false);
    assert.equal(await checked(page, 'check21'), true);
    assert.match(await value(page, 'score'), /^\d+(\.\d+)? ?%$/);
    assert.equal(await value(page, 'termin1'), 'Wg kalendarza (Cytologia)');
    // The edited epicrisis: quotes made single, each line on its own line, the tag as text.
    assert.deepEqual((await value(page, 'uwagi')).split('\n'),
                     ["Pacjentka 'A' w stanie dobrym <b>", ' Kontrola za pół roku.']);
    assert.equal(await value(page, 'dane_ai'), '');
    await screenshot(page, 'ipz_tab');
    fs.rmSync(file, { force: true });
    await page.close();
  });
});
